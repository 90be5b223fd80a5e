import type { PersistedClient, Persister } from "@tanstack/react-query-persist-client";
import { shouldPersistQuery } from "./persister";

// The record's cached reads expire; its paused writes do not. A record older than `maxAgeMs`,
// without a save time or of another cache version, or one that cannot be read, restores none of
// its queries, and the writes it holds still run: a settings change made offline must reach the
// back end however long the program was closed. Nothing is removed for it: a window that finds
// the record so must not drop what other windows wait to write (the next save replaces the
// queries anyway). A valid record restores only the queries that may enter it, so a record saved
// when more entered it (notes) shows none of those.
export function expireReadsOnly(persister: Persister, { maxAgeMs, buster }: { maxAgeMs: number; buster: string }): Persister {
  return {
    async restoreClient() {
      let stored: PersistedClient | undefined;
      try {
        stored = await persister.restoreClient();
      } catch {
        return undefined;
      }
      if (!stored) return undefined;
      const fresh = Boolean(stored.timestamp) && Date.now() - stored.timestamp <= maxAgeMs && stored.buster === buster;
      if (fresh) return { ...stored, clientState: { ...stored.clientState, queries: stored.clientState.queries.filter(shouldPersistQuery) } };
      const mutations = Array.isArray(stored.clientState?.mutations) ? stored.clientState.mutations : [];
      return { buster, timestamp: Date.now(), clientState: { mutations, queries: [] } };
    },
    persistClient: (client) => persister.persistClient(client),
    removeClient: () => persister.removeClient(),
  };
}
