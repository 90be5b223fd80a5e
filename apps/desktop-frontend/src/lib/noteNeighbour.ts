// Which note the capture window opens once the open note has left its list.

// Position of the note to show after the one at `left` left the list (-1: it was not in it): the
// next older one after the newest, else the one just newer, within the list.
export function neighbourPosition(left: number, length: number): number {
  const next = left === 0 ? left + 1 : left - 1;
  return Math.min(Math.max(next, 0), length - 1);
}

// The id of the note to show after note `noteId` (decimal text) left `list` (newest first, as the
// window showed it; it may still hold that note). Nothing for an absent or empty list.
export function neighbourId(list: ReadonlyArray<{ id: number }> | undefined, noteId: string): number | undefined {
  if (!list || list.length === 0) return undefined;
  const left = list.findIndex((note) => String(note.id) === noteId);
  return list[neighbourPosition(left, list.length)].id;
}
