import { currentWindowLabel, invoke } from "../bridge";
import { coalesceSaves } from "./coalescedSaves";
import { queryClient } from "./index";
import { isResumableWrite, sharePausedWrites } from "./pausedWrites";
import { expireReadsOnly } from "./recordExpiry";
import {
  createIDBPersister,
  PERSISTED_CACHE_BUSTER,
  PERSISTED_CACHE_MAX_AGE_MS,
  shouldPersistQuery,
} from "./persister";

// Each save of this window's part of the shared record is coalesced with the next (only the newest
// copy is written, a quiet one later); each copy written keeps the other windows' paused writes as
// they are stored. An expired record restores its paused writes only.
const recordCopies = coalesceSaves(
  expireReadsOnly(
    sharePausedWrites(createIDBPersister(), {
      own: currentWindowLabel,
      open: () => invoke<string[]>("window|get_all_windows"),
    }),
    { maxAgeMs: PERSISTED_CACHE_MAX_AGE_MS, buster: PERSISTED_CACHE_BUSTER },
  ),
);

// Resolves once every save asked for so far has been written.
export const persistedCacheWritten = () => recordCopies.written();

// What the persisted-cache provider of `App` is given: the window's one persister, the restore
// rules and the filter of what enters the record.
export const persistOptions = {
  persister: recordCopies,
  maxAge: PERSISTED_CACHE_MAX_AGE_MS,
  buster: PERSISTED_CACHE_BUSTER,
  dehydrateOptions: {
    shouldDehydrateQuery: shouldPersistQuery,
    shouldDehydrateMutation: isResumableWrite,
  },
};

// Restored paused writes run again once the record is in the cache (or keep waiting, offline).
export function resumeRestoredWrites(): Promise<unknown> {
  return queryClient.resumePausedMutations();
}
