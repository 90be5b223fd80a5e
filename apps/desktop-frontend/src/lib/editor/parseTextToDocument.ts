import { Editor } from "@tiptap/core";
import type { NoteNode } from "./noteDocument";
import { createNoteExtensions } from "./noteExtensions";

// Reads text (clipboard HTML, RTF or plain text alike) as HTML, the way the editor loads an HTML
// string, and returns the note document. The editor has no view and is used for nothing else.
export function parseTextToDocument(text: string): NoteNode {
  const editor = new Editor({
    element: null,
    injectCSS: false,
    extensions: createNoteExtensions({ nestedTaskItems: false }),
    content: text,
  });
  try {
    return editor.getJSON() as NoteNode;
  } finally {
    editor.destroy();
  }
}
