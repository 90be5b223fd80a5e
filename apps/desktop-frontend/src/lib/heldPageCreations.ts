import { listen } from "./bridge";
import { reportError } from "./errorReporting";

// Where a service worker controls the page, page creations that failed for lack of network wait
// in its replay queue (the worker library's database) with their Authorization header, the
// Notion token, for up to a week. Signing out must not leave them there to be sent later.
const QUEUE_DATABASE = "workbox-background-sync";
const QUEUE_STORE = "requests";
const QUEUE_INDEX = "queueName";
const QUEUE_NAME = "notionAPI";

function requestDone(request: IDBRequest | IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    if (request instanceof IDBTransaction) {
      request.oncomplete = () => resolve();
      request.onabort = request.onerror = () => reject(request.error ?? new Error("transaction aborted"));
    } else {
      request.onsuccess = () => resolve();
      request.onerror = () => reject(request.error ?? new Error("request failed"));
    }
  });
}

// Opens the queue's database only when the worker made it; never creates it.
function openQueueDatabase(): Promise<IDBDatabase | undefined> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open(QUEUE_DATABASE);
    let absent = false;
    open.onupgradeneeded = () => {
      absent = true;
      open.transaction?.abort();
    };
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => (absent ? resolve(undefined) : reject(open.error ?? new Error("cannot open the replay queue")));
  });
}

interface HeldRequest {
  id: number;
  // When the worker took it into the queue (Date.now() of the worker).
  timestamp: number;
}

function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return requestDone(request).then(() => request.result);
}

// The page creations the worker's queue holds now, oldest first.
export async function heldPageCreations(): Promise<HeldRequest[]> {
  const database = await openQueueDatabase();
  if (!database) return [];
  try {
    if (!database.objectStoreNames.contains(QUEUE_STORE)) return [];
    const index = database.transaction(QUEUE_STORE).objectStore(QUEUE_STORE).index(QUEUE_INDEX);
    const records = await requestResult<HeldRequest[]>(index.getAll(IDBKeyRange.only(QUEUE_NAME)));
    return records.map(({ id, timestamp }) => ({ id, timestamp }));
  } finally {
    database.close();
  }
}

// The queue entry of a page creation that failed for lack of network and was taken into the
// queue at `since` or later (the worker queues it before the page's request fails), if any.
export async function pageCreationHeldSince(since: number): Promise<number | undefined> {
  return (await heldPageCreations()).findLast((held) => held.timestamp >= since)?.id;
}

// Deletes every held page creation; other queues of the worker are left alone.
export async function clearHeldPageCreations(): Promise<void> {
  const database = await openQueueDatabase();
  if (!database) return;
  try {
    if (!database.objectStoreNames.contains(QUEUE_STORE)) return;
    const transaction = database.transaction(QUEUE_STORE, "readwrite");
    const store = transaction.objectStore(QUEUE_STORE);
    const keys = store.index(QUEUE_INDEX).getAllKeys(IDBKeyRange.only(QUEUE_NAME));
    keys.onsuccess = () => {
      for (const key of keys.result) store.delete(key);
    };
    await requestDone(transaction);
  } finally {
    database.close();
  }
}

// Clears the queue whenever any window signs out, for as long as the page lives.
export function clearHeldPageCreationsOnLogOut(): void {
  listen("LogOut", () => {
    clearHeldPageCreations().catch(reportError);
  }).catch(reportError);
}
