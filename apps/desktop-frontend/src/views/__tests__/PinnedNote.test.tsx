import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterAll, beforeEach, describe, expect, it, vi } from "vitest";
import { loadApp } from "../../__tests__/support/appUnderTest";
import { pageEditor } from "../../__tests__/support/editorInput";
import { type FakeShell, installFakeShell, settle } from "../../lib/__tests__/fakeShell";
import { db } from "../../lib/db";
import { reportError } from "../../lib/errorReporting";

vi.mock("../../lib/env", async () => ({ env: (await import("../../__tests__/support/testEnv")).testEnv }));
vi.mock("../../lib/errorReporting", () => ({ reportError: vi.fn(), setReportUser: vi.fn(), forgetReportUser: vi.fn() }));

const app = await loadApp();
const { noteBackgroundOpacity } = await import("../PinnedNote");

let shell: FakeShell;
let userId: string;

const docOf = (text: string) =>
  JSON.stringify({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text }] }] });

// A pinned-note window of a new note, once it shows the note's text `shows`.
async function pinned(content = docOf("pinned text"), shows = "pinned text", title = "Pinned title") {
  const id = await db.notes.add({ user_id: userId, created_at: new Date(), title, content });
  shell = installFakeShell(`pinned-note-${id}`, ["main", "quick-capture", `pinned-note-${id}`], { seeThrough: true });
  await app.showPage(`/pinned-note/${id}`);
  await waitFor(() => expect(pageEditor()?.getText().trim()).toBe(shows));
  return id;
}

const closes = () => shell.callsOf("window|close");
const background = () => document.querySelector("[data-theme] > div") as HTMLElement;

beforeEach(async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  await app.reset();
  await db.notes.clear();
  vi.mocked(reportError).mockClear();
  userId = await app.signIn();
});

afterAll(() => app.close());

describe("background opacity", () => {
  it.each([
    { stored: null, drawn: 50 },
    { stored: undefined, drawn: 50 },
    { stored: 0, drawn: 0 },
    { stored: 100, drawn: 100 },
    { stored: 35, drawn: 35 },
    { stored: 37, drawn: 35 },
    { stored: -20, drawn: 0 },
    { stored: 250, drawn: 100 },
  ])("a stored $stored is drawn at $drawn %", ({ stored, drawn }) => {
    expect(noteBackgroundOpacity(stored)).toBe(drawn);
  });

  it("follows the settings row, 50 % without a value, and the root paints no background of its own", async () => {
    app.standIn.state.tables.user_data.find((row) => row.user_id === userId)!.note_background_opacity = null;
    await pinned();
    await waitFor(() => expect(background().className).toContain("bg-base-100/50"));
    expect(document.querySelector("[data-theme]")!.className).not.toContain("bg-base-100");

    app.standIn.state.tables.user_data.find((row) => row.user_id === userId)!.note_background_opacity = 0;
    act(() => shell.emitFromShell("UserDataUpdated", "main"));
    await waitFor(() => expect(background().className).toContain("bg-base-100/0"));
  });
});

describe("following the note", () => {
  it("shows the note read-only with its title, and follows an edit of this note only", async () => {
    const id = await pinned();
    expect(pageEditor()!.isEditable).toBe(false);
    expect(screen.getByText("Pinned title")).toBeDefined();
    expect(screen.queryByRole("button", { name: "Bold" })).toBeNull();

    const other = await db.notes.add({ user_id: userId, created_at: new Date(), title: "", content: "{}" });
    await db.notes.update(id, { content: docOf("edited"), title: "New title" });
    act(() => shell.emitFromShell("NoteUpdated", "quick-capture", { id: other, content: {} }));
    await settle();
    expect(pageEditor()!.getText()).toBe("pinned text");

    act(() => shell.emitFromShell("NoteUpdated", "quick-capture", { id, content: {} }));
    await waitFor(() => expect(pageEditor()!.getText()).toBe("edited"));
    expect(screen.getByText("New title")).toBeDefined();
  });

  it("shows the document and title an update carries without reading the store", async () => {
    const id = await pinned();
    const read = vi.spyOn(db.notes, "get");
    const carried = JSON.parse(docOf("carried edit"));
    act(() => shell.emitFromShell("NoteUpdated", "quick-capture", { id, content: carried, title: "Carried title" }));
    await waitFor(() => expect(pageEditor()!.getText()).toBe("carried edit"));
    expect(screen.getByText("Carried title")).toBeDefined();

    // Without a title it keeps the one shown.
    act(() => shell.emitFromShell("NoteUpdated", "quick-capture", { id, content: JSON.parse(docOf("second edit")) }));
    await waitFor(() => expect(pageEditor()!.getText()).toBe("second edit"));
    expect(screen.getByText("Carried title")).toBeDefined();
    expect(read).not.toHaveBeenCalled();
    read.mockRestore();
  });

  it("leaves a checkbox and the note unchanged when clicked", async () => {
    const tasks = JSON.stringify({
      type: "doc",
      content: [{ type: "taskList", content: [{ type: "taskItem", attrs: { checked: false }, content: [{ type: "paragraph", content: [{ type: "text", text: "milk" }] }] }] }],
    });
    const id = await pinned(tasks, "milk");
    const box = document.querySelector("input[type=checkbox]") as HTMLInputElement;
    fireEvent.click(box);
    expect(box.checked).toBe(false);
    await settle();
    expect((await db.notes.get(id))?.content).toBe(tasks);
  });

  it("starts moving the window when a button is pressed on the title strip", async () => {
    const id = await pinned();
    fireEvent.mouseDown(screen.getByText("Pinned title"));
    expect(shell.callsOf("window|start_dragging")).toEqual([{ label: `pinned-note-${id}` }]);
  });
});

describe("closing", () => {
  it.each([
    { why: "its x is clicked", act: () => fireEvent.click(screen.getByRole("button", { name: "Close" })) },
    { why: "the note is deleted or sent", act: (id: number) => shell.emitFromShell("NoteDeleted", "quick-capture", { id }) },
    { why: "the user signs out", act: () => shell.emitFromShell("LogOut", "main") },
  ])("closes its window when $why", async ({ act: close }) => {
    const id = await pinned();
    act(() => close(id));
    await waitFor(() => expect(closes()).toEqual([{ label: `pinned-note-${id}` }]));
  });

  it("stays open when another note is deleted", async () => {
    const id = await pinned();
    act(() => shell.emitFromShell("NoteDeleted", "quick-capture", { id: id + 1 }));
    await settle();
    expect(closes()).toEqual([]);
  });

  it("reports and closes when its note cannot be read", async () => {
    const id = await db.notes.add({ user_id: userId, created_at: new Date(), title: "", content: "{}" });
    await db.notes.delete(id);
    shell = installFakeShell(`pinned-note-${id}`, ["main", `pinned-note-${id}`]);
    await app.showPage(`/pinned-note/${id}`);
    await waitFor(() => expect(closes()).toEqual([{ label: `pinned-note-${id}` }]));
    expect(vi.mocked(reportError).mock.calls.map(([error]) => (error as Error).message)).toContain(
      "Unexpected error. Closing pinned note window.",
    );
  });
});
