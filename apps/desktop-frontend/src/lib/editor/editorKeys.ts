import { Extension } from "@tiptap/core";
import { Plugin, PluginKey } from "@tiptap/pm/state";

// Keys the editing area swallows: Escape, and Enter with Control, Alt or Meta held. Nothing is
// inserted for them, yet the key-down still bubbles to the window, whose own shortcuts (hide,
// send) act on it. Ctrl+Enter is the capture window's send, so the kit's Mod-Enter (a line break,
// or leaving a code block) must not run. Shift+Enter keeps its line break.
export const NoteEditorKeys = Extension.create({
  name: "noteEditorKeys",
  priority: 1000,
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey("noteEditorKeys"),
        props: {
          handleKeyDown: (_view, event) =>
            event.key === "Escape" || (event.key === "Enter" && (event.ctrlKey || event.altKey || event.metaKey)),
        },
      }),
    ];
  },
});
