import { dehydrate, hydrate, onlineManager, QueryClientProvider, useQuery } from "@tanstack/react-query";
import {
  createMemoryHistory,
  createRootRoute,
  createRoute,
  createRouter,
  Outlet,
  RouterProvider,
} from "@tanstack/react-router";
import { act, render, waitFor } from "@testing-library/react";
import { toast } from "sonner";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { type FakeShell, installFakeShell, settle } from "../../lib/__tests__/fakeShell";
import { db, type NotesDocument } from "../../lib/db";
import { mutationKeys, queryClient, queryKeys } from "../../lib/queryClient";
import { isResumableWrite } from "../../lib/queryClient/pausedWrites";
import { captureUsageEvent } from "../../lib/usageEvents";
import { notesGet, notesList, useMutationNotesCreate, useMutationNotesDelete, useMutationNotesUpdate } from "../notes";

vi.mock("../../lib/env", async () => ({ env: (await import("../../__tests__/support/testEnv")).testEnv }));
vi.mock("../../lib/errorReporting", () => ({ reportError: vi.fn(), setReportUser: vi.fn(), forgetReportUser: vi.fn() }));
vi.mock("../../lib/usageEvents", () => ({ captureUsageEvent: vi.fn(), forgetUsageUser: vi.fn() }));
vi.mock("sonner", () => ({ toast: { error: vi.fn() } }));

// Thirty days before this moment the clocks showed winter time: the list's bound must keep the
// local clock time, not subtract 720 hours.
const TIME_ZONE = "Europe/Berlin";
const previousTimeZone = process.env.TZ;
const NOW = () => new Date(2024, 3, 15, 12, 0, 0);

const USER_DATA = { user_id: "user-1" };
let shell: FakeShell;

function noteAt(created_at: Date, title = ""): Omit<NotesDocument, "id"> {
  return { user_id: "user-1", created_at, title, content: "{}" };
}

async function seed(notes: Array<Omit<NotesDocument, "id">>): Promise<number[]> {
  return db.notes.bulkAdd(notes, { allKeys: true });
}

// Counts the records IndexedDB hands out: every step of a cursor and every row of a getAll.
function countRecordsVisited(): () => number {
  let visited = 0;
  for (const proto of [IDBIndex.prototype, IDBObjectStore.prototype]) {
    for (const method of ["openCursor", "openKeyCursor"] as const) {
      const original = proto[method] as (...args: unknown[]) => IDBRequest<IDBCursor | null>;
      vi.spyOn(proto, method).mockImplementation(function (this: unknown, ...args: unknown[]) {
        const req = original.apply(this, args);
        req.addEventListener("success", () => {
          if (req.result) visited += 1;
        });
        return req as never;
      });
    }
    for (const method of ["getAll", "getAllKeys"] as const) {
      const original = proto[method] as (...args: unknown[]) => IDBRequest<unknown[]>;
      vi.spyOn(proto, method).mockImplementation(function (this: unknown, ...args: unknown[]) {
        const req = original.apply(this, args);
        req.addEventListener("success", () => {
          visited += req.result.length;
        });
        return req as never;
      });
    }
  }
  return () => visited;
}

interface Hooks {
  create: ReturnType<typeof useMutationNotesCreate>;
  update: ReturnType<typeof useMutationNotesUpdate>;
  remove: ReturnType<typeof useMutationNotesDelete>;
}

// The capture window's routes, each showing the note list and offering the three writes.
async function renderCaptureWindow(path: string) {
  const hooks: { current?: Hooks } = {};
  function Probe() {
    useQuery(notesList);
    hooks.current = {
      create: useMutationNotesCreate(),
      update: useMutationNotesUpdate(),
      remove: useMutationNotesDelete(),
    };
    return null;
  }
  const rootRoute = createRootRoute({ component: Outlet });
  const captureRoute = createRoute({ getParentRoute: () => rootRoute, path: "/quick-capture", component: Outlet });
  const routeTree = rootRoute.addChildren([
    createRoute({ getParentRoute: () => rootRoute, path: "/", component: Probe }),
    captureRoute.addChildren([
      createRoute({ getParentRoute: () => captureRoute, path: "/$noteId", component: Probe }),
      createRoute({ getParentRoute: () => captureRoute, path: "/next/$noteId", component: Probe }),
    ]),
  ]);
  const router = createRouter({ routeTree, history: createMemoryHistory({ initialEntries: [path] }) });
  render(
    <QueryClientProvider client={queryClient}>
      <RouterProvider router={router} />
    </QueryClientProvider>,
  );
  await waitFor(() => expect(hooks.current).toBeDefined());
  return {
    router,
    get hooks() {
      return hooks.current!;
    },
    path: () => router.state.location.pathname,
  };
}

beforeAll(() => {
  process.env.TZ = TIME_ZONE;
});

afterAll(() => {
  process.env.TZ = previousTimeZone;
});

beforeEach(async () => {
  // The router restores scroll positions, which the test page does not implement.
  vi.spyOn(window, "scrollTo").mockImplementation(() => {});
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW());
  await db.notes.clear();
  queryClient.clear();
  queryClient.setQueryData(queryKeys.user_data.get(), USER_DATA);
  vi.mocked(captureUsageEvent).mockClear();
  vi.mocked(toast.error).mockClear();
  shell = installFakeShell("quick-capture");
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  onlineManager.setOnline(true);
});

describe("notesList", () => {
  const boundary = () => new Date(2024, 2, 16, 12, 0, 0);
  it.each([
    { created: "exactly 30 days ago, same local clock time", at: () => boundary(), listed: false },
    { created: "one second after that", at: () => new Date(boundary().getTime() + 1000), listed: true },
    { created: "half an hour before that", at: () => new Date(boundary().getTime() - 1800_000), listed: false },
    { created: "just now", at: () => NOW(), listed: true },
  ])("a note created $created is listed: $listed", async ({ at, listed }) => {
    const [id] = await seed([noteAt(at())]);
    const list = await queryClient.fetchQuery(notesList);
    expect(list.map((note) => note.id)).toEqual(listed ? [id] : []);
  });

  it("holds the newest 150 of the last 30 days, newest first, the higher id first among equal times", async () => {
    const minute = 60_000;
    const recent = Array.from({ length: 200 }, (_, i) => noteAt(new Date(NOW().getTime() - (200 - i) * minute), `n${i}`));
    const ids = await seed(recent);
    const [twinA, twinB] = await seed([noteAt(new Date(NOW().getTime() - 30 * minute)), noteAt(new Date(NOW().getTime() - 30 * minute))]);
    await seed(Array.from({ length: 20 }, () => noteAt(new Date(2024, 0, 1))));

    const list = await queryClient.fetchQuery(notesList);

    const times = list.map((note) => note.created_at.getTime());
    expect(times).toEqual([...times].sort((a, b) => b - a));
    expect(list).toHaveLength(150);
    expect(list[0].id).toBe(ids[199]);
    // Among the 30-minutes-ago notes: the two twins (newest id first), then the seeded one.
    const at30 = list.filter((note) => note.created_at.getTime() === NOW().getTime() - 30 * minute).map((note) => note.id);
    expect(at30).toEqual([twinB, twinA, ids[170]]);
    expect(list.every((note) => note.created_at > new Date(2024, 2, 16, 12))).toBe(true);
  });

  it("visits only the records it can list, however many old notes the store keeps", async () => {
    await seed(Array.from({ length: 10_000 }, (_, i) => noteAt(new Date(2023, 0, 1, 0, 0, i))));
    const recent = await seed([1, 2, 3].map((hours) => noteAt(new Date(NOW().getTime() - hours * 3600_000))));
    const visited = countRecordsVisited();

    const list = await queryClient.fetchQuery(notesList);

    expect(list.map((note) => note.id)).toEqual(recent);
    expect(visited()).toBeLessThanOrEqual(recent.length + 1);
  }, 60_000);

  it("stops at the limit when there are more recent notes than it lists", async () => {
    await seed(Array.from({ length: 400 }, (_, i) => noteAt(new Date(NOW().getTime() - (i + 1) * 60_000))));
    const visited = countRecordsVisited();
    await queryClient.fetchQuery(notesList);
    expect(visited()).toBeLessThanOrEqual(151);
  });
});

describe("notesGet", () => {
  it("reads one note by id", async () => {
    const [id] = await seed([noteAt(NOW(), "kept")]);
    expect(await queryClient.fetchQuery(notesGet(id))).toMatchObject({ id, title: "kept" });
  });

  it.each([
    { id: "a deleted note", noteId: async () => (await seed([noteAt(NOW())]))[0], removeFirst: true },
    { id: "a route parameter that is not a number", noteId: async () => Number("abc"), removeFirst: false },
  ])("fails for $id", async ({ noteId, removeFirst }) => {
    const id = await noteId();
    if (removeFirst) await db.notes.delete(id);
    await expect(queryClient.fetchQuery(notesGet(id))).rejects.toThrow();
    expect(queryClient.getQueryState(queryKeys.note.get(id))?.status).toBe("error");
  });
});

describe("useMutationNotesCreate", () => {
  it.each([
    { given: {}, title: "" },
    { given: { title: "from the caller" }, title: "from the caller" },
  ])("adds a note from the cached settings row ($title) and opens it in the editor", async ({ given, title }) => {
    const window = await renderCaptureWindow("/");
    const listWhenNavigated: Array<number[] | undefined> = [];
    window.router.history.subscribe(() =>
      listWhenNavigated.push(queryClient.getQueryData(notesList.queryKey)?.map((note) => note.id)),
    );
    const id = await act(() => window.hooks.create.mutateAsync(given));

    expect(await db.notes.get(id)).toEqual({ id, user_id: "user-1", title, content: "{}", created_at: NOW() });
    expect(captureUsageEvent).toHaveBeenCalledWith("note_created", { note_id: id });
    await waitFor(() => expect(window.path()).toBe(`/quick-capture/${id}`));
    // The list was re-read before the window moved to the new note.
    expect(listWhenNavigated[0]).toEqual([id]);
  });

  it("fails with the write error toast, and stores nothing, without the cached settings row", async () => {
    queryClient.removeQueries({ queryKey: queryKeys.user_data.get() });
    const window = await renderCaptureWindow("/");

    await act(() => expect(window.hooks.create.mutateAsync({})).rejects.toThrow("User data not found"));

    expect(toast.error).toHaveBeenCalledWith("Server communication error.");
    expect(await db.notes.count()).toBe(0);
    expect(captureUsageEvent).not.toHaveBeenCalled();
    expect(window.path()).toBe("/");
  });
});

describe("useMutationNotesUpdate", () => {
  it.each([
    { note: "an existing note", exists: true, changed: 1, readAgain: false },
    { note: "a note that is gone", exists: false, changed: 0, readAgain: true },
  ])("changes only the given fields of $note", async ({ exists, changed, readAgain }) => {
    const [id] = await seed([noteAt(new Date(2024, 3, 1), "old title")]);
    if (!exists) await db.notes.delete(id);
    const window = await renderCaptureWindow(`/quick-capture/${id}`);
    queryClient.setQueryData(notesGet(id).queryKey, { id, ...noteAt(new Date(2024, 3, 1), "old title") });
    let atCallerStep: { invalidated?: boolean; content?: string } = {};

    const result = await act(() =>
      window.hooks.update.mutateAsync(
        { id, data: { content: '{"type":"doc"}' } },
        {
          onSuccess: () => {
            atCallerStep = {
              invalidated: queryClient.getQueryState(notesGet(id).queryKey)?.isInvalidated,
              content: queryClient.getQueryData(notesGet(id).queryKey)?.content,
            };
          },
        },
      ),
    );

    expect(result).toBe(changed);
    expect(await db.notes.get(id)).toEqual(
      exists ? { id, ...noteAt(new Date(2024, 3, 1), "old title"), content: '{"type":"doc"}' } : undefined,
    );
    expect(captureUsageEvent).toHaveBeenCalledWith("note_updated", { note_id: id });
    // The note as written is in the cache before the caller's step, read again only when it is gone.
    expect(atCallerStep.invalidated).toBe(readAgain);
    if (!readAgain) expect(atCallerStep.content).toBe('{"type":"doc"}');
  });

  it.each([
    { change: "the content alone", data: { content: '{"type":"doc"}' }, noteReadAgain: false, listReadAgain: false },
    { change: "the title", data: { title: "new title" }, noteReadAgain: true, listReadAgain: true },
  ])("after a change of $change, the note takes the content written or is read again, and the list is read only when it shows the change", async ({ data, noteReadAgain, listReadAgain }) => {
    const [id] = await seed([noteAt(new Date(2024, 3, 1), "old title")]);
    const window = await renderCaptureWindow(`/quick-capture/${id}`);
    await waitFor(() => expect(queryClient.getQueryState(notesList.queryKey)?.status).toBe("success"));
    queryClient.setQueryData(notesGet(id).queryKey, { id, ...noteAt(new Date(2024, 3, 1), "old title") });
    const listRead = queryClient.getQueryState(notesList.queryKey)!.dataUpdatedAt;
    vi.setSystemTime(new Date(NOW().getTime() + 1000));

    await act(() => window.hooks.update.mutateAsync({ id, data }));
    await settle();

    expect(queryClient.getQueryState(notesGet(id).queryKey)?.isInvalidated).toBe(noteReadAgain);
    if (!noteReadAgain) expect(queryClient.getQueryData(notesGet(id).queryKey)).toMatchObject(data);
    expect(queryClient.getQueryState(notesList.queryKey)!.dataUpdatedAt > listRead).toBe(listReadAgain);
  });

  it("writes at once while the window is offline, leaving nothing to wait for the network", async () => {
    const [id] = await seed([noteAt(NOW(), "before")]);
    const window = await renderCaptureWindow(`/quick-capture/${id}`);
    act(() => void globalThis.dispatchEvent(new Event("offline")));

    await act(() => window.hooks.update.mutateAsync({ id, data: { title: "after" } }));
    expect((await db.notes.get(id))?.title).toBe("after");
    expect(dehydrate(queryClient, { shouldDehydrateMutation: isResumableWrite }).mutations).toEqual([]);
  });

  it("carries out an edit that an earlier run left waiting for the network, after the program restarted", async () => {
    const [id] = await seed([noteAt(NOW(), "before")]);
    onlineManager.setOnline(false);
    // As an earlier version held its note writes while offline.
    const held = queryClient
      .getMutationCache()
      .build(queryClient, { mutationKey: mutationKeys.note.update, networkMode: "online" });
    void held.execute({ id, data: { title: "typed while offline" } }).catch(() => {});
    await settle();

    // What the persisted cache keeps of the window, and a new page restoring it.
    const record = structuredClone(dehydrate(queryClient, { shouldDehydrateMutation: isResumableWrite }));
    expect(record.mutations).toHaveLength(1);
    queryClient.clear();
    onlineManager.setOnline(true);
    hydrate(queryClient, record);
    await queryClient.resumePausedMutations();

    expect((await db.notes.get(id))?.title).toBe("typed while offline");
  });
});

describe("useMutationNotesDelete", () => {
  it("moves the window to the neighbour choice before the list is refetched, then announces the delete", async () => {
    const [older, open] = await seed([noteAt(new Date(2024, 3, 1)), noteAt(new Date(2024, 3, 2))]);
    const window = await renderCaptureWindow(`/quick-capture/${open}`);
    await waitFor(() => expect(queryClient.getQueryData(notesList.queryKey)).toHaveLength(2));
    const pathsWhenListFetched: string[] = [];
    const unsubscribe = queryClient.getQueryCache().subscribe((event) => {
      if (event.query.queryHash === JSON.stringify(notesList.queryKey) && event.query.state.fetchStatus === "fetching") {
        pathsWhenListFetched.push(window.path());
      }
    });

    await act(() => window.hooks.remove.mutateAsync(open));
    unsubscribe();

    expect(await db.notes.get(open)).toBeUndefined();
    expect(captureUsageEvent).toHaveBeenCalledWith("note_deleted", { note_id: open });
    expect(pathsWhenListFetched[0]).toBe(`/quick-capture/next/${open}`);
    expect(shell.callsOf("event|emit")).toContainEqual({ event: "NoteDeleted", payload: { id: open } });
    await waitFor(() => expect(queryClient.getQueryData(notesList.queryKey)?.map((n) => n.id)).toEqual([older]));
  });

  it("leaves the route alone when the deleted note is not the open one", async () => {
    const [other, open] = await seed([noteAt(new Date(2024, 3, 1)), noteAt(new Date(2024, 3, 2))]);
    const window = await renderCaptureWindow(`/quick-capture/${open}`);

    await act(() => window.hooks.remove.mutateAsync(other));

    expect(window.path()).toBe(`/quick-capture/${open}`);
    expect(await db.notes.get(other)).toBeUndefined();
    expect(shell.callsOf("event|emit")).toContainEqual({ event: "NoteDeleted", payload: { id: other } });
  });
});
