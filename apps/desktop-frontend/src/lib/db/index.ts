import Dexie, { type EntityTable } from "dexie";
import type { UnsureSend } from "../integrations/unsureSends";

// One locally kept note. `content` is the note document as JSON text.
export interface NotesDocument {
  id: number;
  user_id: string;
  created_at: Date;
  title: string;
  content: string;
  // Set while the note's page is being created: the capture page that sends it. Such a note is
  // left out of the list; it leaves the store only once its page exists.
  sending?: string;
  // Set beside `sending` when the page creation failed for lack of network and a service worker
  // holds it in its replay queue: the queue entry's id. The worker may still create the page, so
  // the note stays marked for as long as the queue holds that entry.
  held_page_creation?: number;
  // Set while a send of the note has an unknown outcome: Notion may hold its page. The next send
  // asks Notion first, and sends again only when that page is not there (or not whole).
  unsure_send?: UnsureSend;
}

export const DATABASE_NAME = "Jotspark";
// The IndexedDB version of the one schema (Dexie opens ten times the declared number).
export const DATABASE_VERSION = 10;

// IndexedDB as Dexie gets it, except that an open without a version asks for this program's
// version. Dexie answers a database of a higher version (written by a newer program) by opening
// it again without a version and using it as it is, even patching its schema; asking for our own
// version again makes that second open fail too, as IndexedDB's own open does.
function indexedDBAtOurVersion(): IDBFactory {
  return new Proxy(indexedDB, {
    get(factory, key) {
      if (key === "open") {
        return (name: string, version?: number) => factory.open(name, version ?? DATABASE_VERSION);
      }
      const value: unknown = Reflect.get(factory, key);
      return typeof value === "function" ? value.bind(factory) : value;
    },
  });
}

// Every window of the program opens this same database (they share the page origin).
class JotsparkDatabase extends Dexie {
  notes!: EntityTable<NotesDocument, "id">;

  constructor() {
    super(DATABASE_NAME, { indexedDB: indexedDBAtOurVersion(), IDBKeyRange });
    // Dexie opens IndexedDB version 10 for schema version 1; there is no later schema, so an
    // existing database of version 10 opens without an upgrade. "++id" keeps a key generator,
    // so ids are never reused after a delete.
    this.version(DATABASE_VERSION / 10).stores({ notes: "++id, user_id, created_at, title, content" });
  }
}

export const db = new JotsparkDatabase();
