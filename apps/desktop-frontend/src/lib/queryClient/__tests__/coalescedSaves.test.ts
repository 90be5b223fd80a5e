import type { PersistedClient, Persister } from "@tanstack/react-query-persist-client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { coalesceSaves, LONGEST_WAIT_MS, QUIET_MS } from "../coalescedSaves";
import { storedQuery } from "./support/storedQuery";

type Query = PersistedClient["clientState"]["queries"][number];
type Write = PersistedClient["clientState"]["mutations"][number];

function query(dataUpdatedAt: number, fetchStatus: "idle" | "fetching" = "idle"): Query {
  const data = { id: 1, content: `text ${dataUpdatedAt}` };
  return storedQuery(["note", "get", 1], data, dataUpdatedAt, { dataUpdateCount: dataUpdatedAt, fetchStatus }) as unknown as Query;
}

function pausedWrite(content: string): Write {
  return {
    mutationKey: ["note", "update"],
    state: {
      context: undefined, data: undefined, error: null, failureCount: 0, failureReason: null,
      isPaused: true, status: "pending", variables: { id: 1, data: { content } }, submittedAt: 1,
    },
  } as Write;
}

function record(queries: Query[], mutations: Write[] = []): PersistedClient {
  return { buster: "", timestamp: Date.now(), clientState: { queries, mutations } };
}

let written: PersistedClient[];
let inner: Persister;
let saves: ReturnType<typeof coalesceSaves>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "performance"] });
  written = [];
  inner = {
    persistClient: vi.fn(async (client: PersistedClient) => {
      written.push(client);
    }),
    restoreClient: vi.fn(async () => undefined),
    removeClient: vi.fn(async () => undefined),
  };
  saves = coalesceSaves(inner);
});

afterEach(() => {
  vi.useRealTimers();
});

describe("saves of the persisted record", () => {
  it("writes a burst of changes once, the newest, when the cache has been quiet", async () => {
    void saves.persistClient(record([query(0)]));
    await vi.advanceTimersByTimeAsync(QUIET_MS);
    written = [];
    const newest = record([query(3)]);
    for (const client of [record([query(1)]), record([query(2)]), newest]) {
      void saves.persistClient(client);
      await vi.advanceTimersByTimeAsync(QUIET_MS - 1);
    }
    expect(written).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(written).toEqual([newest]);
  });

  it("writes at the longest wait while the changes never stop", async () => {
    void saves.persistClient(record([query(0)]));
    await vi.advanceTimersByTimeAsync(QUIET_MS);
    written = [];
    for (let t = 0; t < LONGEST_WAIT_MS; t += QUIET_MS / 2) {
      void saves.persistClient(record([query(t + 1)]));
      await vi.advanceTimersByTimeAsync(QUIET_MS / 2);
    }
    expect(written).toHaveLength(1);
  });

  it.each([
    ["a new paused write", [pausedWrite("typed offline")]],
    ["the paused writes gone (run once online)", []],
  ])("writes a record with %s on the next task", async (_case, mutations) => {
    void saves.persistClient(record([query(1)], [pausedWrite("earlier")]));
    await vi.advanceTimersByTimeAsync(0);
    const changed = record([query(1)], mutations);
    void saves.persistClient(changed);
    await vi.advanceTimersByTimeAsync(0);
    expect(written.at(-1)).toBe(changed);
  });

  it.each([
    ["the settings row read anew", 0, ["user_data", "get"]],
    ["the signed-in user read anew", 0, ["users", "get"]],
    ["a note read anew", QUIET_MS, ["note", "list"]],
  ])("writes a record with %s after %i ms", async (_case, delayMs, key) => {
    const read = (at: number) => storedQuery(key, { read: at }, at) as unknown as Query;
    void saves.persistClient(record([read(1)]));
    await vi.advanceTimersByTimeAsync(QUIET_MS);
    const changed = record([read(2)]);
    void saves.persistClient(changed);
    await vi.advanceTimersByTimeAsync(0);
    expect(written.at(-1) === changed).toBe(delayMs === 0);
    await vi.advanceTimersByTimeAsync(delayMs);
    expect(written.at(-1)).toBe(changed);
  });

  it("does not write a record again that holds nothing new (a fetch starting)", async () => {
    void saves.persistClient(record([query(1)]));
    await vi.advanceTimersByTimeAsync(QUIET_MS);
    void saves.persistClient(record([query(1, "fetching")]));
    await vi.advanceTimersByTimeAsync(QUIET_MS);
    expect(written).toHaveLength(1);
  });

  it("writes one copy at a time: what changes during a write follows it, newest only", async () => {
    let release!: () => void;
    vi.mocked(inner.persistClient).mockImplementationOnce(async (client) => {
      await new Promise<void>((resolve) => (release = resolve));
      written.push(client);
    });
    const first = saves.persistClient(record([], [pausedWrite("a")]));
    await vi.advanceTimersByTimeAsync(0);
    const later = [record([], [pausedWrite("ab")]), record([], [pausedWrite("abc")])];
    const rest = later.map((client) => saves.persistClient(client));
    await vi.advanceTimersByTimeAsync(0);
    expect(inner.persistClient).toHaveBeenCalledTimes(1);
    release();
    await vi.advanceTimersByTimeAsync(0);
    await Promise.all([first, ...rest]);
    expect(written.map((client) => client.clientState.mutations[0]!.state.variables)).toEqual([
      { id: 1, data: { content: "a" } },
      { id: 1, data: { content: "abc" } },
    ]);
  });

  it("writes the record again after a failed write, and the failed save rejects", async () => {
    vi.mocked(inner.persistClient).mockRejectedValueOnce(new Error("disk full"));
    const failed = Promise.resolve(saves.persistClient(record([query(1)], [pausedWrite("a")])));
    const outcome = failed.catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(0);
    expect(await outcome).toBe("disk full");
    const again = record([query(1)], [pausedWrite("a")]);
    void saves.persistClient(again);
    await vi.advanceTimersByTimeAsync(0);
    expect(written).toEqual([again]);
  });

  it("writes what waits at once when asked to", async () => {
    void saves.persistClient(record([query(0)]));
    await vi.advanceTimersByTimeAsync(0);
    const waiting = record([query(1)]);
    void saves.persistClient(waiting);
    await saves.written();
    expect(written.at(-1)).toBe(waiting);
  });
});
