import { renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { reportError } from "../errorReporting";
import {
  integrationsUpdatedEvent,
  logoutEvent,
  noteDeletedEvent,
  noteUpdatedEvent,
  userDataUpdatedEvent,
} from "../events/windowEvents";
import { type FakeShell, installFakeShell, settle } from "./fakeShell";

vi.mock("../errorReporting", () => ({ reportError: vi.fn() }));

const doc = { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "hi" }] }] };

let shell: FakeShell;
beforeEach(() => {
  vi.mocked(reportError).mockClear();
  shell = installFakeShell();
});

// Emits typed loosely, to send payloads of the wrong type on purpose.
type AnyEmit = (payload?: any) => Promise<void> | undefined;

describe("emit", () => {
  it.each([
    { name: "UserDataUpdated", emit: userDataUpdatedEvent.emit, payload: undefined, sent: { event: "UserDataUpdated" } },
    { name: "LogOut", emit: logoutEvent.emit, payload: undefined, sent: { event: "LogOut" } },
    { name: "IntegrationsUpdated", emit: integrationsUpdatedEvent.emit, payload: undefined, sent: { event: "IntegrationsUpdated" } },
    {
      name: "NoteUpdated with a whole document, its title and an extra key",
      emit: noteUpdatedEvent.emit,
      payload: { id: 3, content: doc, title: "Errands", user_id: "u" },
      sent: { event: "NoteUpdated", payload: { id: 3, content: doc, title: "Errands" } },
    },
    {
      name: "NoteUpdated without a title",
      emit: noteUpdatedEvent.emit,
      payload: { id: 3, content: doc },
      sent: { event: "NoteUpdated", payload: { id: 3, content: doc } },
    },
    {
      name: "NoteDeleted with an extra key",
      emit: noteDeletedEvent.emit,
      payload: { id: 5, user_id: "u" },
      sent: { event: "NoteDeleted", payload: { id: 5 } },
    },
  ])("broadcasts $name as validated", async ({ emit, payload, sent }) => {
    await (emit as AnyEmit)(payload);
    expect(shell.callsOf("event|emit")).toEqual([sent]);
    expect(reportError).not.toHaveBeenCalled();
  });

  it.each([
    { name: "UserDataUpdated with a payload", emit: userDataUpdatedEvent.emit, payload: { id: 1 } },
    { name: "NoteUpdated with a text id", emit: noteUpdatedEvent.emit, payload: { id: "3", content: {} } },
    { name: "NoteUpdated with a NaN id", emit: noteUpdatedEvent.emit, payload: { id: Number.NaN, content: {} } },
    { name: "NoteUpdated with null content", emit: noteUpdatedEvent.emit, payload: { id: 3, content: null } },
    { name: "NoteUpdated with list content", emit: noteUpdatedEvent.emit, payload: { id: 3, content: [] } },
    { name: "NoteUpdated without content", emit: noteUpdatedEvent.emit, payload: { id: 3 } },
    { name: "NoteUpdated with a title not text", emit: noteUpdatedEvent.emit, payload: { id: 3, content: doc, title: 4 } },
    { name: "NoteDeleted with a text id", emit: noteDeletedEvent.emit, payload: { id: "5" } },
    { name: "NoteDeleted without payload", emit: noteDeletedEvent.emit, payload: undefined },
  ])("refuses $name: reported, nothing sent", ({ emit, payload }) => {
    expect((emit as AnyEmit)(payload)).toBeUndefined();
    expect(shell.calls).toEqual([]);
    expect(reportError).toHaveBeenCalledTimes(1);
  });

  it("reports a failed broadcast and still settles", async () => {
    shell.handle("event|emit", () => {
      throw "broadcast failed";
    });
    await expect(logoutEvent.emit()).resolves.toBeUndefined();
    expect(reportError).toHaveBeenCalledWith(new Error("broadcast failed"));
  });
});

describe("useListen", () => {
  async function deliver(event: string, payload: unknown) {
    shell.broadcast(event, payload);
    await settle();
  }

  it.each([
    { name: "UserDataUpdated with null (no payload)", event: userDataUpdatedEvent, payload: null, passed: undefined },
    {
      name: "NoteUpdated with extra keys",
      event: noteUpdatedEvent,
      payload: { id: 7, content: doc, x: 1 },
      passed: { id: 7, content: doc },
    },
    { name: "NoteDeleted", event: noteDeletedEvent, payload: { id: 2 }, passed: { id: 2 } },
  ])("passes $name on, validated", async ({ event, payload, passed }) => {
    const callback = vi.fn();
    renderHook(() => event.useListen(callback));
    await settle();
    await deliver(event.name, payload);
    expect(callback).toHaveBeenCalledWith({ event: event.name, id: expect.any(Number), payload: passed });
    expect(reportError).not.toHaveBeenCalled();
  });

  it.each([
    { name: "UserDataUpdated with an object", event: userDataUpdatedEvent, payload: {} },
    { name: "NoteUpdated with a text id", event: noteUpdatedEvent, payload: { id: "7", content: {} } },
    { name: "NoteUpdated with null", event: noteUpdatedEvent, payload: null },
    { name: "NoteDeleted with an array", event: noteDeletedEvent, payload: [2] },
  ])("reports $name and does not call back", async ({ event, payload }) => {
    const callback = vi.fn();
    renderHook(() => event.useListen(callback));
    await settle();
    await deliver(event.name, payload);
    expect(callback).not.toHaveBeenCalled();
    expect(reportError).toHaveBeenCalledTimes(1);
  });

  it("reaches a listener in the sending page, and no listener of another event", async () => {
    const deleted = vi.fn();
    const loggedOut = vi.fn();
    renderHook(() => noteDeletedEvent.useListen(deleted));
    renderHook(() => logoutEvent.useListen(loggedOut));
    await settle();
    await noteDeletedEvent.emit({ id: 4 });
    await settle();
    expect(deleted).toHaveBeenCalledTimes(1);
    expect(loggedOut).not.toHaveBeenCalled();
  });

  it("cancels on unmount and resubscribes for a new callback", async () => {
    const first = vi.fn();
    const second = vi.fn();
    const view = renderHook(({ callback }) => logoutEvent.useListen(callback), { initialProps: { callback: first } });
    await settle();
    view.rerender({ callback: second });
    await settle();
    await deliver("LogOut", null);
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);

    view.unmount();
    await settle();
    await deliver("LogOut", null);
    expect(second).toHaveBeenCalledTimes(1);
    expect(shell.callsOf("event|listen")).toHaveLength(2);
    expect(shell.callsOf("event|unlisten")).toHaveLength(2);
  });

  it("reports a refused subscription", async () => {
    shell.handle("event|listen", () => {
      throw "listen refused";
    });
    const view = renderHook(() => logoutEvent.useListen(vi.fn()));
    await settle();
    view.unmount();
    await settle();
    expect(reportError).toHaveBeenCalledWith(new Error("listen refused"));
    expect(shell.callsOf("event|unlisten")).toEqual([]);
  });

  it("reports a failed cancellation", async () => {
    shell.handle("event|unlisten", () => {
      throw "unlisten failed";
    });
    const view = renderHook(() => logoutEvent.useListen(vi.fn()));
    await settle();
    view.unmount();
    await settle();
    expect(reportError).toHaveBeenCalledWith(new Error("unlisten failed"));
  });
});
