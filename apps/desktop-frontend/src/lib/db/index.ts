import Dexie, { type EntityTable } from "dexie";

// One locally kept note. `content` is the note document as JSON text.
export interface NotesDocument {
  id: number;
  user_id: string;
  created_at: Date;
  title: string;
  content: string;
}

export const DATABASE_NAME = "Jotspark";

// Every window of the program opens this same database (they share the page origin).
class JotsparkDatabase extends Dexie {
  notes!: EntityTable<NotesDocument, "id">;

  constructor() {
    super(DATABASE_NAME);
    // Dexie opens IndexedDB version 10 for schema version 1; there is no later schema, so an
    // existing database of version 10 opens without an upgrade. "++id" keeps a key generator,
    // so ids are never reused after a delete.
    this.version(1).stores({ notes: "++id, user_id, created_at, title, content" });
  }
}

export const db = new JotsparkDatabase();
