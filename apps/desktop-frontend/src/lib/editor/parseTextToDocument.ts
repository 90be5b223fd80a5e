import { Editor } from "@tiptap/core";
import { ClipboardMarkup } from "./clipboardMarkup";
import type { NoteNode } from "./noteDocument";
import { createNoteExtensions } from "./noteExtensions";

// Reads clipboard HTML the way the note editor's paste reads it (the same markup rewriting, parse
// rules and paste rules), pasted into an empty note, and returns the note document. The editor
// is never shown and is used for nothing else.
export function parseTextToDocument(text: string): NoteNode {
  const editor = new Editor({
    element: document.createElement("div"),
    injectCSS: false,
    extensions: [...createNoteExtensions({ nestedTaskItems: false }), ClipboardMarkup],
  });
  try {
    editor.view.pasteHTML(text, new Event("paste") as ClipboardEvent);
    return editor.getJSON() as NoteNode;
  } finally {
    editor.destroy();
  }
}
