import { cn } from "@jotspark/shared";
import type { Editor as TiptapEditor } from "@tiptap/core";
import { EditorContent, useEditor } from "@tiptap/react";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { ClipboardPaste } from "../lib/clipboard/editorPaste";
import { ClipboardMarkup } from "../lib/editor/clipboardMarkup";
import { NoteEditorKeys } from "../lib/editor/editorKeys";
import { followNote, loadNote } from "../lib/editor/loadNote";
import { createNoteExtensions } from "../lib/editor/noteExtensions";
import { EditorToolbar } from "./EditorToolbar";

export type TypographySize = "sm" | "base" | "lg" | "xl" | "2xl";

// The note handed to the editor; callers pass the whole note record.
export interface NoteData {
  id: number;
  content?: string;
}

// Called with the editor and the id of the note whose document it holds.
export type EditorCallback = (editor: TiptapEditor, noteId: number) => void;

export interface EditorProps {
  noteData?: NoteData;
  typographySize?: string | null;
  editable?: boolean;
  // After every change of the document made by the user, never after a load.
  onUpdate?: EditorCallback;
  // Whenever the editing area loses the keyboard focus.
  onBlur?: EditorCallback;
  hideToolbar?: boolean;
}

// Written out whole so that the stylesheet build finds every class.
const TYPOGRAPHY_CLASS: Record<TypographySize, string> = {
  sm: "prose-sm",
  base: "prose-base",
  lg: "prose-lg",
  xl: "prose-xl",
  "2xl": "prose-2xl",
};

function typographyClass(size: string | null | undefined): string {
  return TYPOGRAPHY_CLASS[(size ?? "base") as TypographySize] ?? TYPOGRAPHY_CLASS.base;
}

// Which note the editor shows, and whether its content could be read. Content that could not be
// read shows read-only and is never handed to the callbacks, so nothing saves it back.
interface Loaded {
  noteId: number | undefined;
  content: string | undefined;
  failed: boolean;
}

const EDITOR_PROPS = { attributes: { class: "h-[200px] max-w-none overflow-y-auto focus:outline-none" } };

export function Editor({ noteData, typographySize, editable = true, onUpdate, onBlur, hideToolbar = false }: EditorProps) {
  const callbacks = useRef({ onUpdate, onBlur });
  useLayoutEffect(() => {
    callbacks.current = { onUpdate, onBlur };
  });
  const loaded = useRef<Loaded>({ noteId: undefined, content: undefined, failed: false });
  const [failed, setFailed] = useState(false);
  // Counts the loads: a load replaces the editor's state without a transaction, which is what the
  // toolbar follows, so each load draws the toolbar afresh for the document it brought.
  const [loads, setLoads] = useState(0);

  // Made once: at each drawing the editor compares its options with these and applies any that
  // differ (a new list or object counts), which updates its whole view.
  const [extensions] = useState(() => [...createNoteExtensions(), ClipboardMarkup, ClipboardPaste, NoteEditorKeys]);
  const editor = useEditor({
    extensions,
    editable,
    autofocus: false,
    editorProps: EDITOR_PROPS,
    onUpdate: ({ editor: current }) => {
      const { noteId, failed: unreadable } = loaded.current;
      if (noteId !== undefined && !unreadable) callbacks.current.onUpdate?.(current, noteId);
    },
    onBlur: ({ editor: current }) => {
      const { noteId, failed: unreadable } = loaded.current;
      if (noteId !== undefined && !unreadable) callbacks.current.onBlur?.(current, noteId);
    },
  });

  const noteId = noteData?.id;
  const content = noteData?.content;
  // Every new note id loads that note, even when its content is empty or absent, so the previous
  // note's text never stays on screen. A read-only editor also follows every new content of its
  // note, changing only what differs; an editable one never reloads its own note, whose saves come
  // back as new content.
  useLayoutEffect(() => {
    if (!editor || noteData === undefined) return;
    const previous = loaded.current;
    const sameNote = previous.noteId === noteId;
    if (sameNote && (editable || previous.content === content)) return;
    const result = sameNote && !previous.failed ? followNote(editor, content) : loadNote(editor, content);
    loaded.current = { noteId, content, failed: result === "failed" };
    setFailed(result === "failed");
    setLoads((count) => count + 1);
  }, [editor, noteId, content, editable, noteData === undefined]);

  useEffect(() => {
    editor?.setEditable(editable && !failed, false);
  }, [editor, editable, failed]);

  const showToolbar = editable && !failed && !hideToolbar;
  return (
    <div className="flex h-full w-full flex-col overflow-hidden">
      <div className={cn("prose max-w-none px-4 py-2", typographyClass(typographySize))}>
        <EditorContent editor={editor} />
      </div>
      {showToolbar && <EditorToolbar key={loads} editor={editor} />}
    </div>
  );
}
