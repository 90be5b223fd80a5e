import { beforeEach, describe, expect, it, vi } from "vitest";
import { createChannel, currentWindowLabel, invoke, listen, once } from "../bridge";
import { type FakeShell, installFakeShell, settle } from "./fakeShell";

vi.mock("../errorReporting", () => ({ reportError: vi.fn() }));

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell("quick-capture");
});

describe("invoke", () => {
  it("sends the arguments as JSON and resolves with the shell's data", async () => {
    await expect(invoke("window|get_all_windows")).resolves.toEqual(["main", "quick-capture"]);
    expect(shell.calls).toEqual([{ label: "quick-capture", cmd: "window|get_all_windows", args: {} }]);
  });

  it.each([
    ["window|minimize", { label: "main" }, "Command window|minimize not allowed by ACL"],
    ["window|no_such_thing", {}, "Command no_such_thing not found"],
    ["window|show", { label: "pinned-note-9" }, "window not found: pinned-note-9"],
  ])("turns the shell's refusal of %s into an Error with its exact text", async (cmd, args, text) => {
    const failure = invoke(cmd, args);
    await expect(failure).rejects.toBeInstanceOf(Error);
    await expect(failure).rejects.toThrow(new Error(text));
  });

  it("knows the label of its own window", () => {
    expect(currentWindowLabel()).toBe("quick-capture");
  });

  it("fails plainly in a page without the bridge", () => {
    Object.defineProperty(window, "__JOTSPARK_BRIDGE__", { value: undefined, configurable: true });
    expect(() => currentWindowLabel()).toThrow("The native bridge is not available in this page");
  });
});

describe("listen", () => {
  it("passes deliveries of its own event only, until cancelled", async () => {
    const seen = vi.fn();
    const unlisten = await listen("NoteDeleted", seen);
    await invoke("event|emit", { event: "NoteDeleted", payload: { id: 1 } });
    await invoke("event|emit", { event: "LogOut" });
    await settle();
    expect(seen.mock.calls).toEqual([[{ event: "NoteDeleted", id: expect.any(Number), payload: { id: 1 } }]]);

    await unlisten();
    await invoke("event|emit", { event: "NoteDeleted", payload: { id: 2 } });
    await settle();
    expect(seen).toHaveBeenCalledTimes(1);
    expect(shell.callsOf("event|unlisten")).toEqual([{ event: "NoteDeleted", eventId: seen.mock.calls[0][0].id }]);
  });

  it("binds to one window when asked, and to any window by default", async () => {
    const bound = vi.fn();
    const any = vi.fn();
    await listen("WindowBlurred", bound, { kind: "WebviewWindow", label: "quick-capture" });
    await listen("WindowBlurred", any);
    shell.emitFromShell("WindowBlurred", "main");
    await settle();
    expect(bound).not.toHaveBeenCalled();
    expect(any).toHaveBeenCalledTimes(1);
    expect(shell.callsOf("event|listen").map((args) => args.target)).toEqual([
      { kind: "WebviewWindow", label: "quick-capture" },
      { kind: "Any" },
    ]);
  });

  it("rejects when the shell refuses the subscription", async () => {
    shell.handle("event|listen", () => {
      throw "listener refused";
    });
    await expect(listen("LogOut", vi.fn())).rejects.toThrow("listener refused");
  });
});

describe("once", () => {
  it("runs the callback for the first delivery only and cancels its subscription", async () => {
    const seen = vi.fn();
    await once("WindowBlurred", seen, { kind: "WebviewWindow", label: "quick-capture" });
    shell.emitFromShell("WindowBlurred", "quick-capture");
    shell.emitFromShell("WindowBlurred", "quick-capture");
    await settle();
    await settle();
    expect(seen).toHaveBeenCalledTimes(1);
    expect(shell.callsOf("event|unlisten")).toHaveLength(1);
  });
});

describe("createChannel", () => {
  type Kept = ReturnType<FakeShell["channel"]>;
  let kept: Kept | undefined;
  beforeEach(() => {
    kept = undefined;
    shell.handle("updater|download", (args, caller) => {
      kept = shell.channel(caller, args, "onEvent");
      kept.send({ event: "Started", data: { contentLength: 10 } });
      kept.send({ event: "Finished" });
      return null;
    });
  });

  it("hands the page's callback every message the command sends back, in order", async () => {
    const seen = vi.fn();
    await invoke("updater|download", { onEvent: createChannel(seen) });
    await settle();
    expect(seen.mock.calls).toEqual([[{ event: "Started", data: { contentLength: 10 } }], [{ event: "Finished" }]]);
    expect(shell.callsOf("updater|download")).toEqual([{ onEvent: { __JOTSPARK_CHANNEL__: expect.any(Number) } }]);
  });

  it("keeps each channel's messages to its own callback", async () => {
    const first = vi.fn();
    const second = vi.fn();
    await invoke("updater|download", { onEvent: createChannel(first) });
    const firstChannel = kept;
    await invoke("updater|download", { onEvent: createChannel(second) });
    firstChannel?.send("only to the first");
    await settle();
    expect(first.mock.calls.map(([message]) => message)).toEqual([
      { event: "Started", data: { contentLength: 10 } },
      { event: "Finished" },
      "only to the first",
    ]);
    expect(second).toHaveBeenCalledTimes(2);
  });

  it("ends when its page goes", async () => {
    const seen = vi.fn();
    await invoke("updater|download", { onEvent: createChannel(seen) });
    await settle();
    shell.detach("quick-capture");
    kept?.send({ event: "Progress" });
    await settle();
    expect(kept?.isOpen()).toBe(false);
    expect(seen).toHaveBeenCalledTimes(2);
  });

  it("is refused where the command expects one and gets something else", async () => {
    await expect(invoke("updater|download", { onEvent: { id: 1 } })).rejects.toThrow(
      "invalid args: `onEvent` must be a channel",
    );
  });
});
