import { Extension } from "@tiptap/core";
import { Node, Slice } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { reportError } from "../errorReporting";
import { linesToDocument } from "./paragraphs";
import { readClipboard } from "./readClipboard";
import { rtfToParagraphs } from "./rtfToText";

// Pastes being run again with the clipboard's own HTML: the editor's paste takes them from there.
const replayed = new WeakSet<Event>();
// Editors in which Shift is held: Ctrl+Shift+V pastes plain text, which the editor takes from the event.
const shiftHeld = new WeakSet<EditorView>();

function insert(view: EditorView, slice: Slice): void {
  view.dispatch(view.state.tr.replaceSelection(slice).scrollIntoView().setMeta("paste", true).setMeta("uiEvent", "paste"));
}

async function pasteFromClipboard(view: EditorView, event: ClipboardEvent, offered: Slice): Promise<void> {
  const content = await readClipboard().catch((error: unknown) => {
    reportError(error);
    return undefined;
  });
  if (view.isDestroyed) return;
  switch (content?.format) {
    case "html":
      replayed.add(event);
      view.pasteHTML(content.text, event);
      return;
    case "rtf": {
      const document = Node.fromJSON(view.state.schema, linesToDocument(rtfToParagraphs(content.text)));
      insert(view, new Slice(document.content, 1, 1));
      return;
    }
    default:
      // The clipboard no longer holds markup: what the paste event carried goes in.
      insert(view, offered);
  }
}

/**
 * A paste of markup into the note editor reads the clipboard itself through the clipboard-reading
 * facility: the web engine hands the paste event a cleaned-up copy of the HTML, which loses the
 * white space between inline elements and the line feeds of highlighted code. The HTML is then
 * pasted by the editor's own paste (RTF as its paragraphs), as clipboard capture reads it. Plain
 * text, pastes as plain text (Shift held) and pastes into code stay the editor's.
 */
export const ClipboardPaste = Extension.create({
  name: "clipboardPaste",
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey("clipboardPaste"),
        props: {
          handlePaste(view, event, slice) {
            if (replayed.has(event) || shiftHeld.has(view) || view.state.selection.$from.parent.type.spec.code) return false;
            const types = [...(event.clipboardData?.types ?? [])];
            if (!types.includes("text/html") && !types.includes("text/rtf")) return false;
            void pasteFromClipboard(view, event, slice);
            return true;
          },
          handleDOMEvents: {
            keydown(view, event) {
              if (event.shiftKey) shiftHeld.add(view);
              else shiftHeld.delete(view);
              return false;
            },
            keyup(view, event) {
              if (event.key === "Shift") shiftHeld.delete(view);
              return false;
            },
          },
        },
      }),
    ];
  },
});
