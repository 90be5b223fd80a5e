import type { PersistedClient, Persister } from "@tanstack/react-query-persist-client";
import type { Query } from "@tanstack/react-query";
import { del, get, set } from "idb-keyval";

// The record lies in idb-keyval's default store: database "keyval-store", object store "keyval".
export const PERSISTED_CACHE_KEY = "reactQuery";
export const PERSISTED_CACHE_MAX_AGE_MS = 24 * 60 * 60 * 1000;
export const PERSISTED_CACHE_BUSTER = "";

// Which queries enter the record: integration rows hold the Notion access token, and a query
// may opt out with meta `cache` false (the Notion search has the token in its key).
export function shouldPersistQuery(query: Query): boolean {
  return query.meta?.cache !== false && query.queryKey[0] !== "integration";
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

export function createIDBPersister(idbValidKey: IDBValidKey = PERSISTED_CACHE_KEY): Persister {
  return {
    persistClient: (client) => set(idbValidKey, toRecord(client)),
    restoreClient: () => get<PersistedClient>(idbValidKey),
    removeClient: () => del(idbValidKey),
  };
}
