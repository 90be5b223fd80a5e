import { onlineManager } from "@tanstack/react-query";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loadApp } from "../../__tests__/support/appUnderTest";
import { signInTokens } from "../../__tests__/support/backEnd";
import { pageEditor, pressKey, typeInto } from "../../__tests__/support/editorInput";
import { testEnv } from "../../__tests__/support/testEnv";
import { recordRequests } from "../../__tests__/support/wire";
import { matchesShortcut, SEND_SHORTCUT } from "../../hooks/useWindowShortcut";
import { type FakeShell, installFakeShell, settle } from "../../lib/__tests__/fakeShell";
import { db, type NotesDocument } from "../../lib/db";

// The time limit of each Notion request, shortened where a test waits for it to run out.
const timing = vi.hoisted(() => ({ limitMs: 30_000 }));
vi.mock("../../lib/integrations/notionRequestTiming", async (importOriginal) => ({
  ...(await importOriginal<object>()),
  get NOTION_REQUEST_TIME_LIMIT_MS() {
    return timing.limitMs;
  },
}));
vi.mock("../../lib/env", async () => ({ env: (await import("../../__tests__/support/testEnv")).testEnv }));
vi.mock("../../lib/errorReporting", () => ({ reportError: vi.fn(), setReportUser: vi.fn(), forgetReportUser: vi.fn() }));
// Each row of the note list draws one trash icon: the icons drawn count the rows drawn.
const rowsDrawn = vi.hoisted(() => ({ count: 0 }));
vi.mock("../../components/icons", async (importOriginal) => {
  const icons = await importOriginal<typeof import("../../components/icons")>();
  return {
    ...icons,
    Trash: (props: Parameters<typeof icons.Trash>[0]) => {
      rowsDrawn.count += 1;
      return icons.Trash(props);
    },
  };
});

// Modules that reach the back-end client load after the stand-in is up.
const app = await loadApp();
const { standIn, router, queryClient } = app;
testEnv.NOTION_URL = `${standIn.url}/https://api.notion.com`;
const { notesGet, notesList } = await import("../../api/notes");
const { neighbourPosition } = await import("../../lib/noteNeighbour");
const { releaseUnfinishedSends } = await import("../../api/notes");

// A seeded database of the stand-in whose title property is "Name".
const DATABASE = "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e01";

type Page = { database_id: string; title: string; children: Array<Record<string, unknown>> };
const createdPages = () => (standIn.state as unknown as { pages: Page[] }).pages;

let shell: FakeShell;
let userId: string;
let accounts = 0;

// A signed-in user whose Notion integration is enabled and sends to DATABASE.
async function signInWithNotion() {
  const tokens = await signInTokens(standIn, `capture${++accounts}@example.com`);
  const { data, error } = await app.supabase.auth.setSession(tokens);
  if (error) throw error;
  userId = data.user!.id;
  standIn.state.tables.integrations.push({
    user_id: userId,
    name: "notion",
    enabled: true,
    notion_access_token: tokens.provider_token,
    notion_notes_database_id: DATABASE,
  });
}

const MINUTE = 60_000;
const docOf = (...texts: string[]) =>
  JSON.stringify({ type: "doc", content: texts.map((text) => ({ type: "paragraph", content: [{ type: "text", text }] })) });

// Notes created one minute apart, the last one newest.
async function seedNotes(...notes: Array<Partial<NotesDocument>>): Promise<number[]> {
  const start = Date.now() - notes.length * MINUTE;
  return db.notes.bulkAdd(
    notes.map((note, i) => ({
      user_id: userId,
      created_at: new Date(start + i * MINUTE),
      title: "",
      content: "{}",
      ...note,
    })),
    { allKeys: true },
  );
}

// The service worker's replay queue as its library lays it out, for the tests of held page creations.
async function openWorkerQueue() {
  await new Promise((resolve) => {
    const removal = indexedDB.deleteDatabase("workbox-background-sync");
    removal.onsuccess = removal.onerror = resolve;
  });
  const database = await new Promise<IDBDatabase>((resolve, reject) => {
    const open = indexedDB.open("workbox-background-sync", 3);
    open.onupgradeneeded = () => {
      const store = open.result.createObjectStore("requests", { autoIncrement: true, keyPath: "id" });
      store.createIndex("queueName", "queueName", { unique: false });
    };
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
  });
  const write = (change: (store: IDBObjectStore) => void) =>
    new Promise<void>((resolve, reject) => {
      const transaction = database.transaction("requests", "readwrite");
      change(transaction.objectStore("requests"));
      transaction.oncomplete = () => resolve();
      transaction.onerror = () => reject(transaction.error);
    });
  return {
    hold: (url: string) =>
      write((store) => store.add({ queueName: "notionAPI", timestamp: Date.now(), requestData: { url, method: "POST" } })),
    empty: () => write((store) => store.clear()),
    close: () => database.close(),
  };
}

const path = () => router.state.location.pathname;
const notifications = () => shell.callsOf("notification|notify");
const emitted = (event: string) => shell.callsOf("event|emit").filter((call) => call.event === event);

async function openNote(id: number) {
  await app.showPage(`/quick-capture/${id}`);
  return waitFor(() => {
    const editor = pageEditor();
    expect(editor).toBeDefined();
    return editor!;
  });
}

const titleField = () => screen.getByRole("textbox", { name: "Note title" });

// Every save of the note's `field` fails (the store refuses it); the note's other writes go on.
function failSaves(field: "title" | "content") {
  const update = db.notes.update.bind(db.notes);
  const refusing: typeof update = (key, changes) =>
    typeof changes === "object" && field in changes
      ? (Promise.reject(new Error("the disk is full")) as ReturnType<typeof update>)
      : update(key, changes);
  return vi.spyOn(db.notes, "update").mockImplementation(refusing);
}
const ctrlEnter = (target?: EventTarget, repeat = false) =>
  pressKey({ key: "Enter", code: "Enter", ctrlKey: true, repeat }, target);

beforeEach(async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  await app.reset();
  await db.notes.clear();
  shell = installFakeShell("quick-capture", ["main", "quick-capture"]);
  shell.handle("notification|notify", () => null);
  createdPages().length = 0;
  await signInWithNotion();
});

afterEach(() => {
  timing.limitMs = 30_000;
  standIn.clearFaults();
  onlineManager.setOnline(true);
  vi.restoreAllMocks();
});

afterAll(() => app.close());

describe("opening the window", () => {
  it("opens a new empty note when the store holds none", async () => {
    await app.showPage("/quick-capture");
    await waitFor(() => expect(path()).toMatch(/^\/quick-capture\/\d+$/));
    const notes = await db.notes.toArray();
    expect(notes).toEqual([expect.objectContaining({ user_id: userId, title: "", content: "{}" })]);
    expect(path()).toBe(`/quick-capture/${notes[0].id}`);
  });

  it("creates the first note only once the settings row is at hand", async () => {
    await app.supabase.auth.signOut({ scope: "local" });
    await app.showPage("/quick-capture");
    await screen.findByText("to create a new note", { exact: false });
    await settle();
    expect(await db.notes.count()).toBe(0);

    await signInWithNotion();
    await act(() => queryClient.refetchQueries({ queryKey: ["user_data", "get"] }));
    await waitFor(() => expect(path()).toMatch(/^\/quick-capture\/\d+$/));
    expect(await db.notes.toArray()).toEqual([expect.objectContaining({ user_id: userId })]);
  });

  it("shows a failed creation of the first note once, and makes it again only when the user asks", async () => {
    const { reportError } = await import("../../lib/errorReporting");
    const failures = () => vi.mocked(reportError).mock.calls.filter(([error]) => String(error).includes("The disk is full"));
    // The store takes a moment to refuse, as a full disk does.
    const add = vi
      .spyOn(db.notes, "add")
      .mockImplementation(
        (() => new Promise((_, reject) => setTimeout(() => reject(new Error("The disk is full")), 20))) as unknown as typeof db.notes.add,
      );
    await app.showPage("/quick-capture");
    await waitFor(() => expect(failures()).toHaveLength(1));
    // Long enough for a loop to show itself many times over.
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(add).toHaveBeenCalledTimes(1);
    expect(failures()).toHaveLength(1);
    expect(screen.getAllByText("Server communication error.")).toHaveLength(1);

    add.mockRestore();
    fireEvent.click(await screen.findByRole("button", { name: /Create new note/ }));
    await waitFor(() => expect(path()).toMatch(/^\/quick-capture\/\d+$/));
    expect(await db.notes.count()).toBe(1);
  });

  it("shows the newest note while the network is down", async () => {
    const [, newest] = await seedNotes({ title: "older" }, { title: "newest" });
    act(() => onlineManager.setOnline(false));
    await app.showPage("/quick-capture");
    await waitFor(() => expect(path()).toBe(`/quick-capture/${newest}`));
    await waitFor(() => expect(titleField()).toHaveProperty("value", "newest"));
  });

  // The list restored from the persisted cache was saved before the program ended, and its newest
  // note was then sent or deleted: the window must open a note that is there, not wait on the gone one.
  it.each([
    { stored: ["kept"], opens: "kept", start: "/quick-capture", why: "the window's own start" },
    { stored: ["kept"], opens: "kept", start: "gone", why: "the gone note's own address" },
    { stored: [], opens: "", start: "/quick-capture", why: "a store left empty" },
  ])("opens a note that is stored when a restored list still names a gone one ($why)", async ({ stored, opens, start }) => {
    const ids = await seedNotes(...stored.map((title) => ({ title })), { title: "gone" });
    const listed = (await db.notes.bulkGet([...ids].reverse())).filter((note) => note !== undefined);
    const gone = ids[ids.length - 1];
    await db.notes.delete(gone);
    queryClient.setQueryData(notesList.queryKey, listed);
    await app.showPage(start === "gone" ? `/quick-capture/${gone}` : start);
    await waitFor(() => expect(path()).toMatch(/^\/quick-capture\/\d+$/));
    await waitFor(() => expect(titleField()).toHaveProperty("value", opens));
    expect(path()).not.toBe(`/quick-capture/${gone}`);
    expect((await db.notes.toArray()).map((note) => note.title)).toEqual(stored.length ? stored : [""]);
  });

  it("shows the newest note at /quick-capture", async () => {
    const [, newest] = await seedNotes({ title: "older" }, { title: "newest" });
    await app.showPage("/quick-capture");
    await waitFor(() => expect(path()).toBe(`/quick-capture/${newest}`));
    await waitFor(() => expect(titleField()).toHaveProperty("value", "newest"));
  });
});

describe("after the open note left the list", () => {
  it.each([
    { deleted: 0, length: 3, shows: 1, why: "the newest: the next older one" },
    { deleted: 2, length: 3, shows: 1, why: "another: the one just newer" },
    { deleted: 1, length: 3, shows: 0, why: "the middle one: the newest" },
    { deleted: -1, length: 3, shows: 0, why: "one no longer listed: the newest" },
    { deleted: 0, length: 1, shows: 0, why: "the only one: itself, until the list is re-read" },
  ])("after deleting $why", ({ deleted, length, shows }) => {
    expect(neighbourPosition(deleted, length)).toBe(shows);
  });

  it.each([
    { open: 2, remove: 2, opens: 1, why: "deleting the open newest note opens the next older" },
    { open: 1, remove: 1, opens: 2, why: "deleting the open note elsewhere opens the one just newer" },
    { open: 2, remove: 0, opens: 2, why: "deleting a note that is not open leaves the open note open" },
  ])("$why", async ({ open, remove, opens }) => {
    const ids = await seedNotes({ title: "a" }, { title: "b" }, { title: "c" });
    await openNote(ids[open]);
    const rows = await screen.findAllByRole("button", { name: "Delete note" });
    // The list is newest first.
    fireEvent.click(rows[ids.length - 1 - remove]);
    await waitFor(() => expect(path()).toBe(`/quick-capture/${ids[opens]}`));
    await waitFor(async () => expect(await db.notes.get(ids[remove])).toBeUndefined());
    await waitFor(() => expect(screen.getAllByRole("button", { name: "Delete note" })).toHaveLength(2));
  });

  it.each([
    { open: 0, opens: 1, why: "the oldest opens the one just newer" },
    { open: 2, opens: 1, why: "the newest opens the next older" },
  ])("sending the open note moves to its neighbour as a delete does: $why", async ({ open, opens }) => {
    const ids = await seedNotes({ title: "a" }, { title: "b" }, { title: "c" });
    const editor = await openNote(ids[open]);
    // The list's re-read after the sent note left it lands as soon as it can.
    const update = db.notes.update.bind(db.notes);
    vi.spyOn(db.notes, "update").mockImplementation((async (...args: Parameters<typeof update>) => {
      const changed = await update(...args);
      if ("sending" in (args[1] as object)) await queryClient.refetchQueries({ queryKey: notesList.queryKey });
      return changed;
    }) as typeof update);
    ctrlEnter(editor.view.dom);
    await waitFor(() => expect(path()).toBe(`/quick-capture/${ids[opens]}`));
    await waitFor(async () => expect(await db.notes.get(ids[open])).toBeUndefined());
    await settle();
    expect(path()).toBe(`/quick-capture/${ids[opens]}`);
  });
});

describe("in-window shortcuts", () => {
  it.each([
    { init: { code: "Enter", key: "Enter", ctrlKey: true }, matches: true },
    { init: { code: "NumpadEnter", key: "Enter", ctrlKey: true }, matches: true },
    { init: { code: "", key: "Enter", ctrlKey: true }, matches: true },
    { init: { code: "Enter", key: "Enter", ctrlKey: true, shiftKey: true }, matches: false },
    { init: { code: "Enter", key: "Enter", metaKey: true }, matches: false },
    { init: { code: "Enter", key: "Enter", ctrlKey: true, altKey: true }, matches: false },
    { init: { code: "Enter", key: "Enter" }, matches: false },
  ])("Ctrl+Enter matching $init: $matches", ({ init, matches }) => {
    expect(matchesShortcut(new KeyboardEvent("keydown", init), SEND_SHORTCUT)).toBe(matches);
  });

  it("opens the row of Alt and its digit; the tenth row has no hint and Alt+0 does nothing", async () => {
    const ids = await seedNotes(...Array.from({ length: 10 }, (_, i) => ({ title: `note ${i}` })));
    await openNote(ids[9]);
    await screen.findByText("note 0");

    pressKey({ code: "Digit3", key: "3", altKey: true });
    await waitFor(() => expect(path()).toBe(`/quick-capture/${ids[7]}`));
    pressKey({ code: "Digit0", key: "0", altKey: true });
    pressKey({ code: "Numpad2", key: "2", altKey: true, shiftKey: true });
    await settle();
    expect(path()).toBe(`/quick-capture/${ids[7]}`);

    const tenthRow = screen.getByText("note 0").closest("a")!;
    expect(tenthRow.querySelector("kbd")).toBeNull();
    expect(within(screen.getByText("note 1").closest("a")!).getByText("9")).toBeDefined();
  });

  it("draws again only the rows that change when another note is opened or a note leaves the top of the list", async () => {
    const ids = await seedNotes(...Array.from({ length: 30 }, (_, i) => ({ title: `note ${i}` })));
    await openNote(ids[29]);
    await screen.findByText("note 0");
    await settle();

    rowsDrawn.count = 0;
    pressKey({ code: "Digit2", key: "2", altKey: true });
    await waitFor(() => expect(path()).toBe(`/quick-capture/${ids[28]}`));
    await settle();
    // The row left and the row opened.
    expect(rowsDrawn.count).toBe(2);

    rowsDrawn.count = 0;
    await act(async () => {
      await db.notes.delete(ids[29]);
      await queryClient.refetchQueries({ queryKey: notesList.queryKey });
    });
    await waitFor(() => expect(screen.queryByText("note 29")).toBeNull());
    // The rows with a shortcut moved up; the twenty past them stay as they were drawn.
    expect(rowsDrawn.count).toBe(9);
  });

  it("Alt+backquote makes a new note and opens it; Escape hides the window, from the title field too", async () => {
    const [id] = await seedNotes({ title: "kept" });
    await openNote(id);
    pressKey({ code: "Escape", key: "Escape" }, titleField());
    expect(emitted("WindowBlurred")).toHaveLength(1);
    // The hide leaves once the key has been handled.
    expect(shell.callsOf("window|hide")).toEqual([]);
    await waitFor(() => expect(shell.callsOf("window|hide")).toEqual([{ label: "quick-capture" }]));
    // Wherever the key goes, also to an element that keeps it to itself.
    const keeper = document.createElement("div");
    keeper.addEventListener("keydown", (event) => event.stopPropagation());
    document.body.append(keeper);
    pressKey({ code: "Escape", key: "Escape" }, keeper);
    keeper.remove();
    await waitFor(() => expect(shell.callsOf("window|hide")).toHaveLength(2));

    pressKey({ code: "Backquote", key: "`", altKey: true }, titleField());
    await waitFor(() => expect(path()).not.toBe(`/quick-capture/${id}`));
    expect(await db.notes.count()).toBe(2);
  });
});

// The page's network events, as the web view sends them when the machine loses or regains it.
const goOffline = () => act(() => void window.dispatchEvent(new Event("offline")));
const goOnline = () => act(() => void window.dispatchEvent(new Event("online")));

describe("editing while offline", () => {
  const openFromList = async (id: number) => {
    const row = await waitFor(() => {
      const link = document.querySelector(`a[href="/quick-capture/${id}"]`);
      expect(link).not.toBeNull();
      return link!;
    });
    fireEvent.click(row);
    await waitFor(() => expect(path()).toBe(`/quick-capture/${id}`));
    return waitFor(() => {
      const editor = pageEditor();
      expect(editor?.getText()).toBeDefined();
      return editor!;
    });
  };

  it.each([
    {
      field: "content",
      edit: (editor: ReturnType<typeof pageEditor> & object) => typeInto(editor, " typed on the train"),
      shown: (editor: ReturnType<typeof pageEditor> & object) => editor.getText(),
      typed: "first typed on the train",
      stored: (note: NotesDocument) => note.content.includes("first typed on the train"),
    },
    {
      field: "title",
      edit: () => fireEvent.change(titleField(), { target: { value: "A typed on the train" } }),
      shown: () => (titleField() as HTMLInputElement).value,
      typed: "A typed on the train",
      stored: (note: NotesDocument) => note.title === "A typed on the train",
    },
  ])("keeps the $field typed into a note, through opening another note and back, and after the network returns", async ({ edit, shown, typed, stored }) => {
    const [a, b] = await seedNotes({ title: "A", content: docOf("first") }, { title: "B", content: docOf("second") });
    const editor = await openNote(a);
    await waitFor(() => expect(editor.getText()).toBe("first"));
    act(() => void editor.commands.setTextSelection(editor.state.doc.content.size - 1));
    goOffline();
    edit(editor);

    await openFromList(b);
    const again = await openFromList(a);
    await waitFor(() => expect(shown(again)).toBe(typed));
    expect(stored((await db.notes.get(a))!)).toBe(true);

    goOnline();
    await settle();
    await act(settle);
    expect(stored((await db.notes.get(a))!)).toBe(true);
    expect(shown(pageEditor()!)).toBe(typed);
  });
});

describe("a note save that failed", () => {
  it.each([
    { field: "content" as const, next: "blur" },
    { field: "content" as const, next: "send" },
    { field: "title" as const, next: "send" },
  ])("is written again at the next $next ($field), and the note arrives whole", async ({ field, next }) => {
    const [id] = await seedNotes({ title: "kept", content: docOf("first") });
    const editor = await openNote(id);
    await waitFor(() => expect(editor.getText()).toBe("first"));
    const update = failSaves(field);
    if (field === "content") {
      act(() => void editor.commands.setTextSelection(editor.state.doc.content.size - 1));
      typeInto(editor, " and more");
    } else {
      fireEvent.change(titleField(), { target: { value: "renamed" } });
    }
    await waitFor(() => expect(update).toHaveBeenCalled());
    await act(settle);
    update.mockRestore();

    if (next === "blur") {
      act(() => void editor.view.dom.dispatchEvent(new FocusEvent("blur")));
      await waitFor(async () => expect((await db.notes.get(id))?.content).toContain("first and more"));
      return;
    }
    ctrlEnter(editor.view.dom);
    await waitFor(() => expect(createdPages()).toHaveLength(1));
    const [page] = createdPages();
    expect(page.title).toBe(field === "title" ? "renamed" : "kept");
    expect(JSON.stringify(page.children)).toContain(field === "content" ? "first and more" : "first");
  });
});

describe("sending the open note", () => {
  it("hides the window, creates the page with what the window showed, and only then removes the note and tells of success", async () => {
    const [other, id] = await seedNotes({ title: "other" }, { title: "" });
    // The note as the store holds it at the moment each notification is shown.
    const storedAtNotification: Array<Promise<NotesDocument | undefined>> = [];
    shell.handle("notification|notify", () => {
      storedAtNotification.push(db.notes.get(id));
      return null;
    });
    const editor = await openNote(id);
    fireEvent.change(titleField(), { target: { value: "Weekend" } });
    typeInto(editor, "Buy oat milk");
    ctrlEnter(editor.view.dom);

    expect(emitted("WindowBlurred")).toHaveLength(1);
    await waitFor(() => expect(createdPages()).toHaveLength(1));
    expect(createdPages()[0]).toMatchObject({ database_id: DATABASE, title: "Weekend" });
    expect(JSON.stringify(createdPages()[0].children)).toContain("Buy oat milk");
    await waitFor(async () => expect(await db.notes.get(id)).toBeUndefined());
    expect(path()).toBe(`/quick-capture/${other}`);
    await waitFor(() => expect(emitted("NoteDeleted")).toEqual([{ event: "NoteDeleted", payload: { id } }]));
    await waitFor(() => expect(emitted("NoteUpdated").at(-1)).toMatchObject({ event: "NoteUpdated", payload: { id, content: { type: "doc" } } }));
    expect(JSON.stringify(emitted("NoteUpdated").at(-1))).toContain("Buy oat milk");
    expect(notifications()).toEqual([{ title: "Success", body: "The note was successfully sent to Notion!" }]);
    expect(await Promise.all(storedAtNotification)).toEqual([undefined]);
  });

  it("sends once for Ctrl+Enter pressed twice or held; the next note's own send runs at once", async () => {
    const [other, id] = await seedNotes({ title: "other" }, { title: "once" });
    const editor = await openNote(id);
    // Long enough for every further command to come while the first send is under way.
    standIn.setFault({ target: "notion", mode: "slow", delayMs: 2000 });
    ctrlEnter(editor.view.dom);
    ctrlEnter(editor.view.dom);
    ctrlEnter(editor.view.dom, true);
    await waitFor(() => expect(path()).toBe(`/quick-capture/${other}`));
    await waitFor(() => expect(titleField()).toHaveProperty("value", "other"));
    // The held key's repeats reach the next note: they send nothing.
    ctrlEnter(document.body, true);
    await settle();
    expect(emitted("WindowBlurred")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: /Save to Notion/ }));
    expect(emitted("WindowBlurred")).toHaveLength(2);

    await waitFor(async () => expect(await db.notes.get(id)).toBeUndefined());
    await waitFor(async () => expect(await db.notes.get(other)).toBeUndefined());
    expect(createdPages().map((page) => page.title).sort()).toEqual(["once", "other"]);
  });

  it("a send Notion does not answer ends with Error within the time limit, while another note's Ctrl+Enter sends at once", async () => {
    timing.limitMs = 3000;
    const [other, id] = await seedNotes({ title: "second" }, { title: "hung" });
    const sent = recordRequests();
    standIn.setFault({ target: "notion", mode: "hang", times: 1, match: { method: "POST", path: "/v1/pages$" } });
    const editor = await openNote(id);
    ctrlEnter(editor.view.dom);
    await waitFor(() => expect(sent.some((request) => request.method === "POST" && request.url.pathname.endsWith("/v1/pages"))).toBe(true));
    const started = Date.now();

    expect(path()).toBe(`/quick-capture/${other}`);
    await waitFor(() => expect(titleField()).toHaveProperty("value", "second"));
    ctrlEnter(titleField());
    expect(emitted("WindowBlurred")).toHaveLength(2);
    await waitFor(() => expect(createdPages().map((page) => page.title)).toEqual(["second"]));

    await waitFor(() => expect(notifications()).toContainEqual({ title: "Error", body: "Failed to send note to integrations" }));
    expect(Date.now() - started).toBeLessThan(3000 + 8000);
    await waitFor(async () => expect((await db.notes.get(id))?.sending).toBeUndefined());
    await screen.findByText("hung");
    expect(createdPages().map((page) => page.title)).toEqual(["second"]);
  });

  it("sends an edit made just before Ctrl+Enter while writes wait for the network", async () => {
    const [id] = await seedNotes({ title: "offline" });
    const editor = await openNote(id);
    act(() => onlineManager.setOnline(false));
    typeInto(editor, "typed offline");
    ctrlEnter(editor.view.dom);
    await settle();
    expect(createdPages()).toHaveLength(0);

    act(() => onlineManager.setOnline(true));
    await waitFor(() => expect(createdPages()).toHaveLength(1));
    expect(JSON.stringify(createdPages()[0].children)).toContain("typed offline");
  });
});

describe("where the send goes", () => {
  const databaseChoice = () => screen.getByRole("combobox", { name: "Notion database" }) as HTMLSelectElement;
  const shownChoice = () => databaseChoice().selectedOptions[0]?.textContent;

  it.each([
    { chosen: DATABASE, shown: "Notes" },
    // In the trash, so the search leaves it out: the footer must not show another one instead.
    { chosen: "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e05", shown: "Database not available" },
  ])("shows the integration's database by default ($shown)", async ({ chosen, shown }) => {
    for (const row of standIn.state.tables.integrations) row.notion_notes_database_id = chosen;
    const [id] = await seedNotes({ title: "Where" });
    await openNote(id);
    await waitFor(() => expect(databaseChoice().value).toBe(chosen));
    expect(shownChoice()).toBe(shown);
  });

  it("with none chosen it says so, and Ctrl+Enter asks for one and sends nothing until one is chosen", async () => {
    for (const row of standIn.state.tables.integrations) row.notion_notes_database_id = null;
    const [id] = await seedNotes({ title: "Nowhere" });
    const editor = await openNote(id);
    await waitFor(() => expect(shownChoice()).toBe("No database chosen"));
    expect(databaseChoice().value).toBe("");

    ctrlEnter(editor.view.dom);
    await screen.findByText("Choose a Notion database to send the note to.");
    await settle();
    expect(emitted("WindowBlurred")).toEqual([]);
    expect(await db.notes.get(id)).not.toHaveProperty("sending");
    expect(createdPages()).toEqual([]);

    // Any one database can be chosen, the first of the list too.
    fireEvent.change(databaseChoice(), { target: { value: DATABASE } });
    expect(shownChoice()).toBe("Notes");
    ctrlEnter(editor.view.dom);
    await waitFor(() => expect(createdPages()).toMatchObject([{ database_id: DATABASE, title: "Nowhere" }]));
  });

  it("an untouched new note sends a page without blocks, also after its editor had the focus", async () => {
    const [id] = await seedNotes({ title: "Empty" });
    const editor = await openNote(id);
    act(() => {
      editor.commands.focus(null, { scrollIntoView: false });
      editor.commands.blur();
    });
    await settle();
    ctrlEnter(editor.view.dom);
    await waitFor(() => expect(createdPages()).toHaveLength(1));
    expect(createdPages()[0].children).toEqual([]);
  });
});

describe("a send whose outcome was lost", () => {
  it("keeps the note with its record, and the next send finds the page instead of making a second one", async () => {
    const [id] = await seedNotes({ title: "Lost answer", content: docOf("made once") });
    standIn.setFault({ target: "notion", mode: "drop-answer", times: 1, match: { method: "POST", path: "/v1/pages$" } });
    const editor = await openNote(id);
    ctrlEnter(editor.view.dom);
    await waitFor(() => expect(notifications()).toContainEqual({ title: "Error", body: "Failed to send note to integrations" }));
    await waitFor(async () => expect(await db.notes.get(id)).not.toHaveProperty("sending"));
    expect(await db.notes.get(id)).toMatchObject({ unsure_send: { title: "Lost answer", whole: true } });
    expect(createdPages()).toHaveLength(1);

    fireEvent.click((await screen.findByText("Lost answer")).closest("a")!);
    await waitFor(() => expect(titleField()).toHaveProperty("value", "Lost answer"));
    ctrlEnter(titleField());
    await waitFor(async () => expect(await db.notes.get(id)).toBeUndefined());
    expect(notifications().at(-1)).toEqual({ title: "Success", body: "The note was successfully sent to Notion!" });
    expect(createdPages()).toHaveLength(1);
  });
});

describe("a note whose page was not created is never lost", () => {
  const failures = [
    {
      name: "Notion refuses the request",
      arrange: () => standIn.setFault({ target: "notion", mode: "status", status: 500 }),
      notified: "Failed to send note to integrations",
    },
    {
      name: "the network is down",
      arrange: () => standIn.setFault({ target: "notion", mode: "down" }),
      notified: "Failed to send note to integrations",
    },
    {
      name: "no integration is enabled (pageCreated: false)",
      arrange: () => {
        for (const row of standIn.state.tables.integrations) row.enabled = false;
      },
      notified: "No integrations configured.\nEnable at least one integration in settings.",
    },
  ];

  it.each(failures)("when $name, the note is back in the list as it was and the user is notified", async ({ arrange, notified }) => {
    const [id] = await seedNotes({ title: "Keep me", content: docOf("first line") });
    const before = await db.notes.get(id);
    await arrange();
    const editor = await openNote(id);
    act(() => {
      editor.commands.focus("end", { scrollIntoView: false });
    });
    typeInto(editor, "!");
    ctrlEnter(editor.view.dom);

    await waitFor(() => expect(notifications()).toContainEqual({ title: "Error", body: notified }));
    await waitFor(async () => expect(await db.notes.get(id)).toEqual({ ...before, content: docOf("first line!") }));
    await waitFor(() => expect(screen.getByText("Keep me")).toBeDefined());
    expect(createdPages()).toHaveLength(0);
  });

  it("does not send when a save the send waits for fails again, and keeps the note", async () => {
    const [id] = await seedNotes({ title: "Unsaved", content: docOf("stored") });
    const editor = await openNote(id);
    const update = failSaves("content");
    typeInto(editor, "!");
    await waitFor(() => expect(update).toHaveBeenCalledTimes(1));
    // The send writes the content again first, and that fails as well.
    ctrlEnter(editor.view.dom);

    await waitFor(() => expect(notifications()).toContainEqual({ title: "Error", body: "Failed to send note to integrations" }));
    await waitFor(async () => expect((await db.notes.get(id))?.sending).toBeUndefined());
    expect(await db.notes.get(id)).toMatchObject({ title: "Unsaved", content: docOf("stored") });
    expect(createdPages()).toHaveLength(0);
  });

  it("keeps the note in the store, out of the list, while its page is being created, also when a sign-out closes the window", async () => {
    const [other, id] = await seedNotes({ title: "other" }, { title: "In flight" });
    const editor = await openNote(id);
    standIn.setFault({ target: "notion", mode: "slow", delayMs: 400 });
    ctrlEnter(editor.view.dom);

    // The window moves on at once.
    await waitFor(() => expect(path()).toBe(`/quick-capture/${other}`));
    await waitFor(() => expect(screen.queryByText("In flight")).toBeNull());
    expect(await db.notes.get(id)).toMatchObject({ title: "In flight", sending: expect.any(String) });
    expect(createdPages()).toHaveLength(0);

    act(() => shell.emitFromShell("LogOut", "main"));
    await waitFor(() => expect(shell.callsOf("window|close")).toContainEqual({ label: "quick-capture" }));
    expect(await db.notes.get(id)).toMatchObject({ title: "In flight" });
    // This page lives on here: its send ends, and only then does the note leave the store.
    await waitFor(() => expect(createdPages()).toHaveLength(1));
    await waitFor(async () => expect(await db.notes.get(id)).toBeUndefined());
  });

  it("keeps a note whose page creation a service worker holds for replay out of the list until the queue lets it go", async () => {
    const [other, id] = await seedNotes({ title: "other" }, { title: "Held" });
    const queue = await openWorkerQueue();
    // As the worker does offline: the page creation is queued, then the page's request fails.
    const realFetch = globalThis.fetch;
    vi.spyOn(globalThis, "fetch").mockImplementation(async (input, init) => {
      const request = new Request(input, init);
      if (request.method === "POST" && new URL(request.url).pathname.endsWith("/v1/pages")) {
        await queue.hold(request.url);
        throw new TypeError("Load failed");
      }
      return realFetch(input, init);
    });
    const editor = await openNote(id);
    ctrlEnter(editor.view.dom);

    await waitFor(() => expect(notifications()).toContainEqual({ title: "Error", body: "Failed to send note to integrations" }));
    await waitFor(async () => expect(await db.notes.get(id)).toMatchObject({ sending: expect.any(String), held_page_creation: 1 }));
    expect(path()).toBe(`/quick-capture/${other}`);
    expect(screen.queryByText("Held")).toBeNull();

    // A later capture page leaves it marked while the queue holds its request...
    expect(await releaseUnfinishedSends("a later page")).toBe(0);
    expect(await db.notes.get(id)).toMatchObject({ held_page_creation: 1 });
    // ...and puts it back once the queue no longer does.
    await queue.empty();
    expect(await releaseUnfinishedSends("a later page")).toBe(1);
    const back = await db.notes.get(id);
    expect(back).toMatchObject({ title: "Held" });
    expect(back).not.toHaveProperty("sending");
    expect(back).not.toHaveProperty("held_page_creation");
    queue.close();
  });

  it("puts back, unsent, a note whose send an earlier page left unfinished", async () => {
    const [id] = await seedNotes({ title: "Interrupted", content: docOf("half sent"), sending: "a page that is gone" });
    const before = await db.notes.get(id);
    await app.showPage("/quick-capture");

    await waitFor(() => expect(path()).toBe(`/quick-capture/${id}`));
    const { sending: _mark, ...unmarked } = before!;
    expect(await db.notes.get(id)).toEqual(unmarked);
    await settle();
    expect(createdPages()).toHaveLength(0);
    expect(notifications()).toEqual([]);
  });
});

describe("saving the open note", () => {
  it("reads the open note afresh: a stale cached copy is neither shown nor saved back on blur", async () => {
    const [id] = await seedNotes({ title: "fresh", content: docOf("newer text") });
    const stored = (await db.notes.get(id))!;
    queryClient.setQueryData(notesGet(id).queryKey, { ...stored, title: "stale", content: docOf("older text") });
    const update = vi.spyOn(db.notes, "update");

    const editor = await openNote(id);
    await waitFor(() => expect(editor.getText()).toBe("newer text"));
    expect(titleField()).toHaveProperty("value", "fresh");
    act(() => {
      editor.commands.focus(null, { scrollIntoView: false });
      editor.commands.blur();
    });
    await settle();
    expect(update).not.toHaveBeenCalled();
    expect(await db.notes.get(id)).toEqual(stored);
  });

  it("never saves content it could not read", async () => {
    const [id] = await seedNotes({ title: "broken", content: "not json" });
    const editor = await openNote(id);
    await waitFor(() => expect(editor.isEditable).toBe(false));
    act(() => {
      editor.view.dom.dispatchEvent(new FocusEvent("blur"));
    });
    await settle();
    expect((await db.notes.get(id))?.content).toBe("not json");
  });

  it("tells the other windows of each written content with its document and the title written before it", async () => {
    const [id] = await seedNotes({ title: "Errands", content: docOf("milk") });
    const editor = await openNote(id);
    typeInto(editor, "eggs and ");
    await waitFor(() => expect(JSON.stringify(emitted("NoteUpdated").at(-1))).toContain("eggs and milk"));
    expect(emitted("NoteUpdated").at(-1)?.payload).toMatchObject({ id, content: { type: "doc" } });
    expect(emitted("NoteUpdated").at(-1)?.payload).not.toHaveProperty("title");

    fireEvent.change(titleField(), { target: { value: "Shopping" } });
    await waitFor(async () => expect((await db.notes.get(id))?.title).toBe("Shopping"));
    typeInto(editor, "!");
    await waitFor(() => expect(emitted("NoteUpdated").at(-1)?.payload).toMatchObject({ id, title: "Shopping" }));
    await settle();
    expect(JSON.parse((await db.notes.get(id))!.content)).toEqual(emitted("NoteUpdated").at(-1)?.payload.content);
  });

  it("adopts the stored title only when another note is opened, never while the user types", async () => {
    const [first, second] = await seedNotes({ title: "first" }, { title: "second" });
    await openNote(second);
    fireEvent.change(titleField(), { target: { value: "typed" } });
    await waitFor(async () => expect((await db.notes.get(second))?.title).toBe("typed"));

    // A re-read bringing another title leaves the field alone.
    await db.notes.update(second, { title: "changed elsewhere" });
    await act(() => queryClient.invalidateQueries({ queryKey: ["note"] }));
    await waitFor(() => expect(queryClient.getQueryData(notesGet(second).queryKey)?.title).toBe("changed elsewhere"));
    await act(settle);
    expect(titleField()).toHaveProperty("value", "typed");

    pressKey({ code: "Digit2", key: "2", altKey: true });
    await waitFor(() => expect(titleField()).toHaveProperty("value", "first"));
    expect(path()).toBe(`/quick-capture/${first}`);
  });
});
