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

// Replaces the whole document with the stored content (the empty document for "", "{}" or none).
// No update is announced and the undo history starts afresh at the loaded document. Content that
// cannot be read leaves the empty document and answers "failed": the caller must then never save
// what the editor shows over the stored note.
export function loadNote(editor: Editor, stored: string | undefined): LoadResult {
  let doc: ProseMirrorNode;
  let result: LoadResult = "loaded";
  try {
    doc = readDocument(editor, stored);
  } catch (error) {
    console.warn("The note's content cannot be shown:", error);
    doc = editor.schema.nodeFromJSON(emptyNoteDocument());
    result = "failed";
  }
  // A new state rather than a transaction: nothing to undo, no update event.
  editor.view.updateState(EditorState.create({ schema: editor.schema, doc, plugins: editor.state.plugins }));
  return result;
}
