// Drives a rich-text editor in the test page the way the keyboard does.
import type { Editor } from "@tiptap/core";
import { act } from "@testing-library/react";

type EditorElement = HTMLElement & { editor?: Editor };

// The editor behind the page's (first) editing area, or nothing while none is shown.
export function pageEditor(root: ParentNode = document): Editor | undefined {
  return (root.querySelector(".ProseMirror") as EditorElement | null)?.editor;
}

// Types `text` through the text-input handlers (input rules), else as a plain insertion.
export function typeInto(editor: Editor, text: string): void {
  act(() => {
    for (const character of text) {
      const { view } = editor;
      const { from, to } = view.state.selection;
      const handled = view.someProp("handleTextInput", (handle) =>
        handle(view, from, to, character, () => view.state.tr.insertText(character, from, to)),
      );
      if (!handled) view.dispatch(view.state.tr.insertText(character, from, to));
    }
  });
}

// A key-down at `target` (the document's active element by default); returns the event.
export function pressKey(init: KeyboardEventInit, target: EventTarget = document.activeElement ?? document.body) {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}
