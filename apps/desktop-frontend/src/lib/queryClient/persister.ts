import type { PersistedClient, Persister } from "@tanstack/react-query-persist-client";
import type { QueryKey, QueryMeta } from "@tanstack/react-query";
import { del, get, set, update } from "idb-keyval";

// The record lies in idb-keyval's default store: database "keyval-store", object store "keyval".
export const PERSISTED_CACHE_KEY = "reactQuery";
export const PERSISTED_CACHE_MAX_AGE_MS = 24 * 60 * 60 * 1000;
export const PERSISTED_CACHE_BUSTER = "";

// Which queries enter the record: integration rows hold the Notion access token, and a query
// may opt out with meta `cache` false (the Notion search has the token in its key). Notes stay
// out too: their store is on this machine and read in milliseconds, while a copy in the record
// can only be older than the store (saved by another window, or not yet saved when a page
// ended), and a note shown from it would have its newer text overwritten by the next save.
const UNPERSISTED_ROOTS = new Set(["integration", "note"]);

export function shouldPersistQuery(query: { queryKey: QueryKey; meta?: QueryMeta }): boolean {
  return query.meta?.cache !== false && !UNPERSISTED_ROOTS.has(String(query.queryKey[0]));
}

// Keeps only the fields the record is made of. The library adds a pending query's promise
// (which cannot be stored, and would make every save fail while a fetch runs) and a
// dehydration time.
function toRecord(client: PersistedClient): PersistedClient {
  return {
    buster: client.buster,
    timestamp: client.timestamp,
    clientState: {
      mutations: client.clientState.mutations.map(({ mutationKey, state, meta }) => ({
        ...(mutationKey && { mutationKey }),
        state,
        ...(meta && { meta }),
      })),
      queries: client.clientState.queries.map(({ state, queryKey, queryHash, meta }) => ({
        state,
        queryKey,
        queryHash,
        ...(meta && { meta }),
      })) as PersistedClient["clientState"]["queries"],
    },
  };
}

// A record shared by every window of the program: besides saving a whole record, it can change
// the stored one, read and written in one transaction, so that windows saving at the same time
// never undo each other's changes.
export interface SharedPersister extends Persister {
  // Stores what `change` makes of the stored record; undefined stores no record.
  updateClient(change: (stored: PersistedClient | undefined) => PersistedClient | undefined): Promise<void>;
}

export function createIDBPersister(idbValidKey: IDBValidKey = PERSISTED_CACHE_KEY): SharedPersister {
  return {
    persistClient: (client) => set(idbValidKey, toRecord(client)),
    updateClient: (change) =>
      update<PersistedClient | undefined>(idbValidKey, (stored) => {
        const changed = change(stored);
        return changed && toRecord(changed);
      }),
    restoreClient: () => get<PersistedClient>(idbValidKey),
    removeClient: () => del(idbValidKey),
  };
}
