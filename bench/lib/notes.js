// Page expressions that write the app's note store with IndexedDB itself, in the schema the app
// made, behind the app's back (it learns of them only when it reads the store again).

// Adds `count` notes in one transaction and resolves with their ids in order. `noteAt(i, values)`
// makes the i-th record; it runs in the page, so it may use only its arguments: `values` is
// handed over as JSON. With `replacing`, the notes the store held before go in the same transaction.
export const addNotes = (count, noteAt, values = {}, { replacing = false } = {}) => `new Promise((resolve, reject) => {
  const noteAt = ${String(noteAt)};
  const values = ${JSON.stringify(values)};
  const opening = indexedDB.open('Jotspark');
  opening.onerror = () => reject(opening.error);
  opening.onsuccess = () => {
    const database = opening.result;
    const transaction = database.transaction('notes', 'readwrite');
    const store = transaction.objectStore('notes');
    if (${replacing}) store.clear();
    const ids = [];
    for (let i = 0; i < ${count}; i += 1) {
      const request = store.add(noteAt(i, values));
      request.onsuccess = () => { ids[i] = request.result; };
    }
    transaction.oncomplete = () => { database.close(); resolve(ids); };
    transaction.onerror = () => reject(transaction.error);
  };
})`;

// Deletes the notes of the ids from `first` to `last` in one transaction.
export const deleteNotes = (first, last) => `new Promise((resolve, reject) => {
  const opening = indexedDB.open('Jotspark');
  opening.onerror = () => reject(opening.error);
  opening.onsuccess = () => {
    const database = opening.result;
    const transaction = database.transaction('notes', 'readwrite');
    transaction.objectStore('notes').delete(IDBKeyRange.bound(${first}, ${last}));
    transaction.oncomplete = () => { database.close(); resolve(true); };
    transaction.onerror = () => reject(transaction.error);
  };
})`;

// Resolves with the number of notes in the store.
export const countNotes = `new Promise((resolve, reject) => {
  const opening = indexedDB.open('Jotspark');
  opening.onerror = () => reject(opening.error);
  opening.onsuccess = () => {
    const counting = opening.result.transaction('notes').objectStore('notes').count();
    counting.onsuccess = () => { opening.result.close(); resolve(counting.result); };
    counting.onerror = () => reject(counting.error);
  };
})`;
