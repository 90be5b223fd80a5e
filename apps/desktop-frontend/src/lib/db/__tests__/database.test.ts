import { beforeEach, describe, expect, it } from "vitest";
import { DATABASE_NAME, db } from "..";

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

// Opens the database the way another program version would, without Dexie.
function openRaw(version?: number, upgrade?: (database: IDBDatabase) => void): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const opening = indexedDB.open(DATABASE_NAME, version);
    opening.onupgradeneeded = () => upgrade?.(opening.result);
    opening.onsuccess = () => resolve(opening.result);
    opening.onerror = () => reject(opening.error);
  });
}

function describeStore(database: IDBDatabase) {
  const store = database.transaction("notes").objectStore("notes");
  return {
    version: database.version,
    stores: [...database.objectStoreNames],
    keyPath: store.keyPath,
    autoIncrement: store.autoIncrement,
    indexes: [...store.indexNames].map((name) => {
      const index = store.index(name);
      return { name, keyPath: index.keyPath, unique: index.unique, multiEntry: index.multiEntry };
    }),
  };
}

const INDEXES = ["content", "created_at", "title", "user_id"].map((name) => ({
  name,
  keyPath: name,
  unique: false,
  multiEntry: false,
}));

const note = (title: string) => ({
  user_id: "user-1",
  created_at: new Date("2024-05-02T09:00:00Z"),
  title,
  content: "{}",
});

beforeEach(async () => {
  db.close();
  await request(indexedDB.deleteDatabase(DATABASE_NAME));
});

describe("the note database on disk", () => {
  it("is created at version 10 with one store, its key generator and four plain indexes", async () => {
    await db.open();
    db.close();
    const raw = await openRaw();
    expect(describeStore(raw)).toEqual({
      version: 10,
      stores: ["notes"],
      keyPath: "id",
      autoIncrement: true,
      indexes: INDEXES,
    });
    raw.close();
  });

  it("opens an existing version-10 database without an upgrade and keeps counting ids", async () => {
    const raw = await openRaw(10, (database) => {
      const store = database.createObjectStore("notes", { keyPath: "id", autoIncrement: true });
      for (const { name } of INDEXES) store.createIndex(name, name, { unique: false, multiEntry: false });
    });
    const store = raw.transaction("notes", "readwrite").objectStore("notes");
    await request(store.add(note("first")));
    await request(store.add(note("second")));
    await request(store.delete(2));
    raw.close();

    await db.open();
    expect(await db.notes.get(1)).toEqual({ id: 1, ...note("first") });
    expect(await db.notes.add(note("third"))).toBe(3);
    db.close();

    // An upgrade would have raised the version.
    const reopened = await openRaw();
    expect(reopened.version).toBe(10);
    reopened.close();
  });

  it("never reuses an id across a restart, also after deleting the newest note", async () => {
    await db.open();
    await db.notes.add(note("a"));
    const newest = await db.notes.add(note("b"));
    await db.notes.delete(newest);
    db.close();

    await db.open();
    expect(await db.notes.add(note("c"))).toBe(newest + 1);
    const stored = await db.notes.get(newest + 1);
    expect(stored?.created_at).toBeInstanceOf(Date);
  });

  it("refuses a database of a higher version, written by a newer program, and leaves it as it is", async () => {
    const raw = await openRaw(20, (database) => {
      database.createObjectStore("notes", { keyPath: "id", autoIncrement: true });
    });
    const store = raw.transaction("notes", "readwrite").objectStore("notes");
    await request(store.add(note("from the newer program")));
    raw.close();

    await expect(db.open()).rejects.toMatchObject({ name: "VersionError" });
    // Every later use fails for the same reason.
    await expect(db.notes.get(1)).rejects.toMatchObject({ inner: { name: "VersionError" } });

    const reopened = await openRaw();
    expect(reopened.version).toBe(20);
    reopened.close();
  });
});
