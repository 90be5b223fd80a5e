import type { Editor } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { EditorState } from "@tiptap/pm/state";
import { emptyNoteDocument, loadNoteDocument } from "./noteDocument";

export type LoadResult = "loaded" | "failed";

// The stored content as a document of this editor's node set; throws when it is not JSON or does
// not fit (an unknown type or mark, an empty text node, content a node may not hold).
function readDocument(editor: Editor, stored: string | undefined): ProseMirrorNode {
  const json = stored ? loadNoteDocument(stored) : emptyNoteDocument();
  const doc = editor.schema.nodeFromJSON(json);
  doc.check();
  if (doc.type.name !== "doc") throw new Error(`A note's root must be a "doc", not "${doc.type.name}"`);
  return doc;
}

// The stored content's document, or the empty document when it cannot be read.
function readOrEmpty(editor: Editor, stored: string | undefined): { doc: ProseMirrorNode; result: LoadResult } {
  try {
    return { doc: readDocument(editor, stored), result: "loaded" };
  } catch (error) {
    console.warn("The note's content cannot be shown:", error);
    return { doc: editor.schema.nodeFromJSON(emptyNoteDocument()), result: "failed" };
  }
}

// Replaces the whole document with the stored content (the empty document for "", "{}" or none).
// No update is announced and the undo history starts afresh at the loaded document. Content that
// cannot be read leaves the empty document and answers "failed": the caller must then never save
// what the editor shows over the stored note.
export function loadNote(editor: Editor, stored: string | undefined): LoadResult {
  const { doc, result } = readOrEmpty(editor, stored);
  // A new state rather than a transaction: nothing to undo, no update event.
  editor.view.updateState(EditorState.create({ schema: editor.schema, doc, plugins: editor.state.plugins }));
  return result;
}

// Brings the editor to newly stored content of the note it shows, as loadNote does, but changes
// only the part between the first and the last difference: the rest of the document stays the
// same nodes, which the view keeps on screen as they are, so that a note that follows every
// keystroke of another window redraws just what changed. Announces no update and adds nothing to
// the undo history.
export function followNote(editor: Editor, stored: string | undefined): LoadResult {
  const { doc, result } = readOrEmpty(editor, stored);
  const current = editor.state.doc;
  const start = current.content.findDiffStart(doc.content);
  if (start === null) return result;
  let { a: endCurrent, b: endNext } = current.content.findDiffEnd(doc.content)!;
  // A repeated run of content makes the common end reach back over the common start.
  const overlap = start - Math.min(endCurrent, endNext);
  if (overlap > 0) {
    endCurrent += overlap;
    endNext += overlap;
  }
  // The stored document is shown as it is: no link is added to it, nothing else is taken as
  // the clearing of the whole document.
  const tr = editor.state.tr
    .setMeta("addToHistory", false)
    .setMeta("preventUpdate", true)
    .setMeta("preventAutolink", true)
    .setMeta("preventClearDocument", true);
  tr.replace(start, endCurrent, doc.slice(start, endNext));
  // Fitting the changed part in can come out otherwise than the stored document at a boundary of
  // nodes: the whole content is replaced then.
  if (!tr.doc.eq(doc)) tr.replaceWith(0, tr.doc.content.size, doc.content);
  editor.view.dispatch(tr);
  return result;
}
