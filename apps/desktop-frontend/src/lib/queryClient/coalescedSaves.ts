import type { PersistedClient, Persister } from "@tanstack/react-query-persist-client";

// A record whose urgent part (below) is the one already written waits for the cache to be quiet
// this long, and for no longer than the longest wait after the first change it holds.
export const QUIET_MS = 300;
export const LONGEST_WAIT_MS = 2000;
// The record is written again at least this often while the cache keeps changing, so that its
// save time (which decides whether it may still be restored) stays current.
const REFRESH_MS = 60 * 1000;

// The part of a record that must reach the disk at once: its paused writes, and what it read of
// the back end (the settings row above all), which a window started after a quick quit shows from
// the record. The local notes change with every keystroke and are read from their store afresh:
// their copies wait for a quiet moment.
function urgentOf(client: PersistedClient): string {
  return JSON.stringify([
    client.clientState.mutations.map(({ mutationKey, meta, state }) => [
      mutationKey,
      meta,
      state.status,
      state.isPaused,
      state.submittedAt,
      state.failureCount,
      state.variables,
    ]),
    client.clientState.queries
      .filter(({ queryKey }) => queryKey[0] !== "note")
      .map(({ queryHash, state }) => [queryHash, state.dataUpdatedAt]),
  ]);
}

// What a record holds, without what changes on every announcement and is not kept (fetch
// states): two records alike here restore alike.
function contentOf(client: PersistedClient, urgent: string): string {
  return JSON.stringify([
    client.buster,
    Math.floor(client.timestamp / REFRESH_MS),
    client.clientState.queries.map(({ queryHash, state }) => [
      queryHash,
      state.status,
      state.dataUpdatedAt,
      state.dataUpdateCount,
      state.errorUpdatedAt,
      state.errorUpdateCount,
      state.isInvalidated,
    ]),
    urgent,
  ]);
}

// Writes the persisted record one copy at a time, and only the newest. The cache asks for a save
// on every change (a write's start and end, each fetch's start and end) and each save copies the
// whole record, the note list with every note's document among it, into IndexedDB, in the same
// queue as the note store's own transactions: written for every change, those copies hold a
// keystroke's note write, and another window's re-read of the note, back behind them.
// - A record with paused writes, or reads of the back end, other than the ones on disk is written
//   on the next task: a write waiting for the network must survive a quit, and so must a settings
//   row read anew (else a quick quit brings the older settings back in the other windows).
// - Any other record only copies what the note store holds, and waits until the cache has been
//   quiet for a moment (a pause in typing), at most the longest wait.
// - A save asked for while one is being written waits for it; then the newest record alone is
//   written, and not at all when it holds nothing new.
// The promise a save returns settles once that record, or a newer one, has been written.
export interface CoalescedSaves extends Persister {
  // Writes what waits at once; resolves once nothing is left to write or being written.
  written(): Promise<void>;
}

export function coalesceSaves(persister: Persister): CoalescedSaves {
  let newest: { client: PersistedClient; urgent: string } | undefined;
  let written: { content: string; urgent: string } | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let dueBy = Infinity;
  let writing: Promise<void> | undefined;
  let waiting: Array<{ resolve: () => void; reject: (error: unknown) => void }> = [];

  async function writeNewest(): Promise<void> {
    while (newest) {
      const { client, urgent } = newest;
      newest = undefined;
      const content = contentOf(client, urgent);
      if (content === written?.content) continue;
      await persister.persistClient(client);
      written = { content, urgent };
    }
  }

  function flush(): void {
    timer = undefined;
    dueBy = Infinity;
    if (writing) return; // The running write looks at `newest` again when it is done.
    const settled = waiting;
    waiting = [];
    writing = writeNewest()
      .then(
        () => settled.forEach(({ resolve }) => resolve()),
        (error: unknown) => {
          // The next change tries again with its own record.
          written = undefined;
          settled.forEach(({ reject }) => reject(error));
        },
      )
      .finally(() => {
        writing = undefined;
        if (waiting.length > 0 && timer === undefined) schedule(0);
      });
  }

  function schedule(delayMs: number): void {
    const now = performance.now();
    if (dueBy === Infinity && delayMs > 0) dueBy = now + LONGEST_WAIT_MS;
    const at = Math.min(now + delayMs, dueBy);
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(flush, Math.max(0, at - now));
  }

  return {
    persistClient(client) {
      const urgent = urgentOf(client);
      newest = { client, urgent };
      const saved = new Promise<void>((resolve, reject) => waiting.push({ resolve, reject }));
      schedule(urgent === written?.urgent ? QUIET_MS : 0);
      return saved;
    },
    restoreClient: () => persister.restoreClient(),
    removeClient: () => {
      written = undefined;
      return persister.removeClient();
    },
    async written() {
      while (timer !== undefined || writing) {
        if (timer !== undefined) {
          clearTimeout(timer);
          flush();
        }
        await writing;
      }
    },
  };
}
