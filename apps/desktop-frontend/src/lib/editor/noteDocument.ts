// The note document: the JSON tree every note is stored, edited, built and converted as.

export type NoteMark = {
  type: string;
  attrs?: Record<string, unknown>;
};

export type NoteNode = {
  type?: string;
  attrs?: Record<string, unknown>;
  content?: NoteNode[];
  marks?: NoteMark[];
  text?: string;
};

// What a newly created note holds.
export const NEW_NOTE_CONTENT = "{}";

export function emptyNoteDocument(): NoteNode {
  return { type: "doc", content: [{ type: "paragraph" }] };
}

// Rebuilds a node with its keys in the stored order, whatever order the caller's object has.
function inStoredOrder(node: NoteNode): NoteNode {
  const ordered: NoteNode = { type: node.type };
  if (node.attrs !== undefined) ordered.attrs = node.attrs;
  if (node.content !== undefined) ordered.content = node.content.map(inStoredOrder);
  if (node.marks !== undefined) {
    ordered.marks = node.marks.map((mark) => (mark.attrs === undefined ? { type: mark.type } : { type: mark.type, attrs: mark.attrs }));
  }
  if (node.text !== undefined) ordered.text = node.text;
  return ordered;
}

// The stored form: compact JSON text.
export function storeNoteDocument(document: NoteNode): string {
  return JSON.stringify(inStoredOrder(document));
}

function isEmptyObject(value: unknown): boolean {
  return typeof value === "object" && value !== null && !Array.isArray(value) && Object.keys(value).length === 0;
}

// Reads stored content; "{}" stands for the empty document. Throws on text that is not JSON.
export function loadNoteDocument(stored: string): NoteNode {
  const parsed: unknown = JSON.parse(stored);
  return isEmptyObject(parsed) ? emptyNoteDocument() : (parsed as NoteNode);
}
