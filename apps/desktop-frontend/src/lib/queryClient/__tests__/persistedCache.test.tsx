import { onlineManager, useIsRestoring, useMutation, useQuery } from "@tanstack/react-query";
import { PersistQueryClientProvider } from "@tanstack/react-query-persist-client";
import { act, render, screen, waitFor } from "@testing-library/react";
import { clear, get, set } from "idb-keyval";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell } from "../../__tests__/fakeShell";
import { mutationKeys, queryClient, queryKeys } from "../index";
import { persistedCacheWritten, persistOptions, resumeRestoredWrites } from "../persistOptions";
import { PERSISTED_CACHE_KEY } from "../persister";
import { storedQuery } from "./support/storedQuery";

vi.mock("../../env", async () => ({ env: (await import("../../../__tests__/support/testEnv")).testEnv }));
vi.mock("../../errorReporting", () => ({ reportError: vi.fn() }));

const HOUR = 60 * 60 * 1000;
const NOW = new Date("2026-03-01T12:00:00.000Z").getTime();

// A note edit as the note store would run it again: everything it needs is in its variables.
const noteWrite = vi.fn(async (_variables: { id: number; data: { content: string } }) => 1);
queryClient.setMutationDefaults(mutationKeys.note.update, { mutationFn: noteWrite });
// A settings change, as the back-end client would send it.
const settingsWrite = vi.fn(async (_changes: Record<string, unknown>) => ({}));
queryClient.setMutationDefaults(mutationKeys.user_data.update, { mutationFn: settingsWrite });

function RestoreDone({ children }: { children?: ReactNode }) {
  return useIsRestoring() ? null : <>restored{children}</>;
}

async function mountCache(children?: ReactNode) {
  const view = render(
    <PersistQueryClientProvider client={queryClient} persistOptions={persistOptions} onSuccess={resumeRestoredWrites}>
      <RestoreDone>{children}</RestoreDone>
    </PersistQueryClientProvider>,
  );
  await screen.findByText(/restored/);
  // The provider starts saving in an effect after the restored view is drawn, which the scheduler
  // runs in its own time: a change made before that would never be saved.
  await waitFor(() => expect(queryClient.getMutationCache().hasListeners()).toBe(true));
  return view;
}

type StoredRecord = {
  buster: string;
  timestamp: number;
  clientState: { mutations: Array<Record<string, any>>; queries: Array<Record<string, any>> };
};

const readRecord = () => get<StoredRecord>(PERSISTED_CACHE_KEY);

// Waits until a save has written a record that passes `check`. A save goes through the stand-in
// IndexedDB, which is slow on a loaded machine: allow it more than the default second.
async function savedRecord(check: (record: StoredRecord) => void): Promise<StoredRecord> {
  let found: StoredRecord | undefined;
  await vi.waitFor(async () => {
    found = await readRecord();
    expect(found).toBeDefined();
    check(found!);
  }, { timeout: 15000 });
  return found!;
}

function storedNoteWrite(window: string | undefined, variables: unknown, mutationKey: readonly string[] = mutationKeys.note.update) {
  return {
    mutationKey: [...mutationKey],
    state: {
      context: undefined,
      data: undefined,
      error: null,
      failureCount: 0,
      failureReason: null,
      isPaused: true,
      status: "pending",
      variables,
      submittedAt: NOW - 1000,
    },
    ...(window && { meta: { window } }),
  };
}

function record(overrides: Partial<StoredRecord> = {}): StoredRecord {
  return {
    buster: "",
    timestamp: NOW - HOUR,
    clientState: {
      mutations: [],
      queries: [storedQuery([...queryKeys.user_data.get()], { theme: "dark" }, NOW - HOUR)],
    },
    ...overrides,
  };
}

function goOffline() {
  act(() => void window.dispatchEvent(new Event("offline")));
}

function goOnline() {
  act(() => void window.dispatchEvent(new Event("online")));
}

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  installFakeShell("main", ["main"]);
  noteWrite.mockClear();
  settingsWrite.mockClear();
  await persistedCacheWritten();
  // Through the persister, which then forgets what it wrote: a save of a record like the last
  // test's must not be skipped as already on disk.
  await persistOptions.persister.removeClient();
  await clear();
});

afterEach(() => {
  goOnline();
  queryClient.clear();
  vi.useRealTimers();
});

describe("restore", () => {
  it.each([
    ["saved 24 hours and 1 ms ago", record({ timestamp: NOW - 24 * HOUR - 1 }), false],
    ["saved 24 hours less 1 ms ago", record({ timestamp: NOW - 24 * HOUR + 1 }), true],
    ["saved 23 hours ago", record({ timestamp: NOW - 23 * HOUR }), true],
    ["with another cache version", record({ buster: "1" }), false],
    ["without a save time", record({ timestamp: undefined as unknown as number }), false],
  ])("a record %s restores its cached reads only while valid, and its paused writes always", async (_case, stored, restored) => {
    const waiting = storedNoteWrite(undefined, { theme: "dark" }, mutationKeys.user_data.update);
    await set(PERSISTED_CACHE_KEY, { ...stored, clientState: { ...stored.clientState, mutations: [waiting] } });
    await mountCache();
    expect(queryClient.getQueryData(queryKeys.user_data.get())).toEqual(restored ? { theme: "dark" } : undefined);
    await waitFor(() => expect(settingsWrite).toHaveBeenCalledOnce());
    expect(settingsWrite.mock.calls[0][0]).toEqual({ theme: "dark" });
  });

  it("runs a settings change left waiting for the network in a record saved days ago, at the next start", async () => {
    const waiting = storedNoteWrite("main", { run_on_start: false }, mutationKeys.user_data.update);
    await set(PERSISTED_CACHE_KEY, record({ timestamp: NOW - 72 * HOUR, clientState: { mutations: [waiting], queries: [] } }));
    // Offline from the start: the page has heard no event yet.
    onlineManager.setOnline(false);
    await mountCache();
    expect(settingsWrite).not.toHaveBeenCalled();
    await savedRecord((saved) => expect(saved.clientState.mutations.map((write) => write.state.variables)).toEqual([{ run_on_start: false }]));

    goOnline();
    await waitFor(() => expect(settingsWrite).toHaveBeenCalledOnce());
    expect(settingsWrite.mock.calls[0][0]).toEqual({ run_on_start: false });
  });

  it("restores nothing from a record that cannot be read now, and leaves it, with its writes, for a later start", async () => {
    const waiting = storedNoteWrite("quick-capture", { id: 7, data: { content: "kept" } });
    await set(PERSISTED_CACHE_KEY, record({ clientState: { mutations: [waiting], queries: [] } }));
    const read = vi.spyOn(IDBObjectStore.prototype, "get").mockImplementationOnce(() => {
      throw new DOMException("the disk is unreadable", "UnknownError");
    });
    await mountCache();
    read.mockRestore();
    expect(queryClient.getQueryData(queryKeys.user_data.get())).toBeUndefined();
    expect((await readRecord())?.clientState.mutations).toEqual([waiting]);
  });

  it("shows a restored settings row without fetching it, stale or not", async () => {
    await set(PERSISTED_CACHE_KEY, {
      ...record(),
      clientState: { mutations: [], queries: [storedQuery(["user_data", "get"], { theme: "Kept" }, NOW - 2 * HOUR)] },
    });
    const fetchRow = vi.fn(async () => ({ theme: "Fetched" }));
    function Row() {
      const { data } = useQuery({ queryKey: queryKeys.user_data.get(), queryFn: fetchRow });
      return <p>{data?.theme}</p>;
    }
    await mountCache(<Row />);
    expect(await screen.findByText("Kept")).toBeTruthy();
    expect(fetchRow).not.toHaveBeenCalled();
  });

  // A record written before notes stayed out of it, or by another window that held an older copy:
  // the note shown is the one in the store.
  it("shows a note as the store holds it, never a copy from the record", async () => {
    await set(PERSISTED_CACHE_KEY, {
      ...record(),
      clientState: { mutations: [], queries: [storedQuery(["note", "get", 5], { id: 5, title: "Older copy" }, NOW - 1000)] },
    });
    const readNote = vi.fn(async () => ({ id: 5, title: "As stored" }));
    function Note() {
      const { data } = useQuery({ queryKey: queryKeys.note.get(5), queryFn: readNote });
      return <p>{data?.title}</p>;
    }
    await mountCache(<Note />);
    expect(await screen.findByText("As stored")).toBeTruthy();
    expect(screen.queryByText("Older copy")).toBeNull();
  });
});

describe("save", () => {
  it("keeps the Notion token and the notes out: no integration rows, no note and no query that opts out", async () => {
    await mountCache();
    const token = "ntn_secret_token";
    const answer = (data: unknown) => async () => data;
    await queryClient.fetchQuery({
      queryKey: queryKeys.notion.getDatabases("http://proxy/https://api.notion.com", token),
      queryFn: answer([{ id: "db" }]),
      meta: { cache: false },
    });
    await queryClient.fetchQuery({
      queryKey: queryKeys.integration.get("notion"),
      queryFn: answer({ notion_access_token: token }),
    });
    await queryClient.fetchQuery({
      queryKey: queryKeys.integration.listEnabled(),
      queryFn: answer([{ notion_access_token: token }]),
    });
    await queryClient.fetchQuery({ queryKey: queryKeys.note.list(), queryFn: answer([{ id: 1, title: "Mine" }]) });
    await queryClient.fetchQuery({ queryKey: queryKeys.note.get(1), queryFn: answer({ id: 1, title: "Mine" }) });
    await queryClient.fetchQuery({ queryKey: queryKeys.users.get(), queryFn: answer({ id: "user-1" }) });
    await queryClient.fetchQuery({ queryKey: queryKeys.user_data.get(), queryFn: answer({ theme: "light" }) });

    const saved = await savedRecord((r) => expect(r.clientState.queries).toHaveLength(2));
    expect(saved.clientState.queries.map((q) => q.queryKey)).toEqual([
      ["users", "get"],
      ["user_data", "get"],
    ]);
    expect(JSON.stringify(saved)).not.toContain(token);
  });

  it("stores exactly the record's fields, also while a fetch is still running", async () => {
    await mountCache();
    queryClient.setQueryData(queryKeys.user_data.get(), { theme: "dark" });
    const failed = queryClient.fetchQuery({
      queryKey: queryKeys.users.get(),
      queryFn: async () => {
        throw new Error("no such user");
      },
    });
    await expect(failed).rejects.toThrow("no such user");
    // Left running: the saves below happen while this query is pending.
    void queryClient.prefetchQuery({
      queryKey: ["user_data", "pending"],
      queryFn: () => new Promise<never>(() => {}),
      meta: { show_error_notification: false },
    });
    goOffline();
    const edit = queryClient
      .getMutationCache()
      .build(queryClient, { mutationKey: mutationKeys.note.update })
      .execute({ id: 1, data: { content: "{}" } });
    void edit;

    const saved = await savedRecord((r) => {
      expect(r.clientState.queries).toHaveLength(3);
      expect(r.clientState.mutations).toHaveLength(1);
    });

    expect(Object.keys(saved).sort()).toEqual(["buster", "clientState", "timestamp"]);
    expect(saved.buster).toBe("");
    // Saved on a later task, by which time the wait above has moved the clock on.
    expect(saved.timestamp).toBeGreaterThanOrEqual(NOW);
    expect(Object.keys(saved.clientState).sort()).toEqual(["mutations", "queries"]);
    const stateFields = [
      "data",
      "dataUpdateCount",
      "dataUpdatedAt",
      "error",
      "errorUpdateCount",
      "errorUpdatedAt",
      "fetchFailureCount",
      "fetchFailureReason",
      "fetchMeta",
      "fetchStatus",
      "isInvalidated",
      "status",
    ];
    const byKey = Object.fromEntries(saved.clientState.queries.map((q) => [q.queryHash, q]));
    for (const query of saved.clientState.queries) {
      expect(Object.keys(query).sort()).toEqual(
        query.meta ? ["meta", "queryHash", "queryKey", "state"] : ["queryHash", "queryKey", "state"],
      );
      expect(Object.keys(query.state).sort()).toEqual(stateFields.filter((f) => f !== "data" || "data" in query.state));
    }
    expect(byKey['["user_data","get"]'].state).toMatchObject({ status: "success", data: { theme: "dark" } });
    expect(byKey['["users","get"]'].state).toMatchObject({ status: "error", error: { message: "no such user" } });
    expect(byKey['["user_data","pending"]']).toMatchObject({
      meta: { show_error_notification: false },
      state: { status: "pending", fetchStatus: "fetching" },
    });

    const [write] = saved.clientState.mutations;
    expect(write).toEqual({
      mutationKey: ["note", "update"],
      meta: { window: "main" },
      state: {
        context: undefined,
        data: undefined,
        error: null,
        failureCount: 0,
        failureReason: null,
        isPaused: true,
        status: "pending",
        variables: { id: 1, data: { content: "{}" } },
        submittedAt: NOW,
      },
    });
  });

  it("leaves out paused writes that nothing could run again", async () => {
    await mountCache();
    goOffline();
    const stray = queryClient.getMutationCache().build(queryClient, { mutationFn: async () => "done" });
    void stray.execute(undefined);
    queryClient.setQueryData(queryKeys.user_data.get(), { theme: "dark" });
    const saved = await savedRecord((r) => expect(r.clientState.queries).toHaveLength(1));
    expect(saved.clientState.mutations).toEqual([]);
  });
});

describe("writes while offline", () => {
  function EditNote() {
    const edit = useMutation<number, Error, { id: number; data: { content: string } }>({
      mutationKey: mutationKeys.note.update,
    });
    return (
      <button type="button" onClick={() => edit.mutate({ id: 7, data: { content: "typed offline" } })}>
        {edit.isPaused ? "waiting" : edit.status}
      </button>
    );
  }

  it("wait, and run when the window is online again", async () => {
    await mountCache(<EditNote />);
    goOffline();
    act(() => screen.getByRole("button").click());
    expect(await screen.findByText("waiting")).toBeTruthy();
    expect(noteWrite).not.toHaveBeenCalled();

    goOnline();
    expect(await screen.findByText("success")).toBeTruthy();
    expect(noteWrite).toHaveBeenCalledWith({ id: 7, data: { content: "typed offline" } }, expect.anything());
  });

  it("survive a restart and run with their stored variables", async () => {
    const firstRun = await mountCache(<EditNote />);
    goOffline();
    act(() => screen.getByRole("button").click());
    await savedRecord((r) => expect(r.clientState.mutations).toHaveLength(1));
    firstRun.unmount();
    queryClient.clear();

    // The next start: a new page, online, with the cache of the last run only in the record.
    onlineManager.setOnline(true);
    await mountCache();
    await vi.waitFor(() =>
      expect(noteWrite).toHaveBeenCalledWith({ id: 7, data: { content: "typed offline" } }, expect.anything()),
    );
    expect(noteWrite).toHaveBeenCalledTimes(1);
  });
});

describe("paused writes of other windows in the record", () => {
  const variables = { id: 3, data: { content: "from the capture window" } };

  it.each([
    ["its own", "main", ["main"], true],
    ["those of a window that is gone", "quick-capture", ["main"], true],
    ["those stored before windows were named", undefined, ["main", "quick-capture"], true],
    ["not those of a window that is still open", "quick-capture", ["main", "quick-capture"], false],
  ])("a window runs %s", async (_case, owner, openWindows, runsHere) => {
    installFakeShell("main", openWindows);
    await set(PERSISTED_CACHE_KEY, record({ clientState: { mutations: [storedNoteWrite(owner, variables)], queries: [] } }));
    await mountCache();
    await act(async () => {});
    if (runsHere) {
      await vi.waitFor(() => expect(noteWrite).toHaveBeenCalledWith(variables, expect.anything()));
    } else {
      expect(noteWrite).not.toHaveBeenCalled();
      expect(queryClient.getMutationCache().getAll()).toEqual([]);
    }
  });

  it("takes over a gone window's write in the record, so that a window starting next leaves it", async () => {
    installFakeShell("main", ["main"]);
    await set(PERSISTED_CACHE_KEY, record({ clientState: { mutations: [storedNoteWrite("quick-capture", variables)], queries: [] } }));
    goOffline();
    await mountCache();
    expect((await readRecord())!.clientState.mutations).toEqual([storedNoteWrite("main", variables)]);
    expect(queryClient.getMutationCache().getAll()).toHaveLength(1);
  });

  // The main window started before the capture window's write was made; it saves later (on its
  // own, or as it closes) with the network back, before the capture window has run the write.
  it.each([
    ["offline", goOffline],
    ["online", goOnline],
  ])("keeps another window's write made after it started in its saves, %s", async (_case, network) => {
    installFakeShell("main", ["main", "quick-capture"]);
    await mountCache();
    await set(PERSISTED_CACHE_KEY, record({ clientState: { mutations: [storedNoteWrite("quick-capture", variables)], queries: [] } }));

    network();
    queryClient.setQueryData(queryKeys.user_data.get(), { theme: "changed" });
    const saved = await savedRecord((r) => expect(r.clientState.queries[0]?.state.data).toEqual({ theme: "changed" }));
    expect(saved.clientState.mutations).toEqual([storedNoteWrite("quick-capture", variables)]);
    expect(noteWrite).not.toHaveBeenCalled();
  });

  it("drops a window's own write from the record once it has run, and keeps the others'", async () => {
    const own = { id: 4, data: { content: "from this window" } };
    installFakeShell("pinned-note-3", ["main", "quick-capture", "pinned-note-3"]);
    await set(
      PERSISTED_CACHE_KEY,
      record({ clientState: { mutations: [storedNoteWrite("pinned-note-3", own), storedNoteWrite("quick-capture", variables)], queries: [] } }),
    );
    await mountCache();
    await vi.waitFor(() => expect(noteWrite).toHaveBeenCalledWith(own, expect.anything()));
    queryClient.setQueryData(queryKeys.user_data.get(), { theme: "light" });
    const saved = await savedRecord((r) => expect(r.clientState.mutations).toHaveLength(1));
    expect(saved.clientState.mutations).toEqual([storedNoteWrite("quick-capture", variables)]);
  });
});

it("the layer's online state follows the page's events only", async () => {
  await mountCache();
  expect(onlineManager.isOnline()).toBe(true);
  goOffline();
  expect(onlineManager.isOnline()).toBe(false);
  goOnline();
  expect(onlineManager.isOnline()).toBe(true);
});
