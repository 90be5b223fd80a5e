// The latest save of each field of each note that this page issued. A save carries the whole
// field (the whole title, the whole document), so once the latest one is written the store holds
// what the window showed; an earlier save that failed is made good by a later one.
type NoteField = "title" | "content";

const latest = new Map<number, Map<NoteField, Promise<unknown>>>();

export function recordSave(noteId: number, field: NoteField, save: Promise<unknown>): void {
  let fields = latest.get(noteId);
  if (!fields) latest.set(noteId, (fields = new Map()));
  fields.set(field, save);
}

// Waits for the latest save of every field of the note; true when each of them was written.
export async function latestSavesWritten(noteId: number): Promise<boolean> {
  const saves = [...(latest.get(noteId)?.values() ?? [])];
  const results = await Promise.allSettled(saves);
  return results.every((result) => result.status === "fulfilled");
}

export function forgetSaves(noteId: number): void {
  latest.delete(noteId);
}
