import { NEW_NOTE_SHORTCUT, useWindowShortcut } from "../hooks/useWindowShortcut";
import { Plus } from "./icons";

// The empty state of the capture window.
export function NoNotesMessage({ onCreateNewNote }: { onCreateNewNote: () => void }) {
  useWindowShortcut(NEW_NOTE_SHORTCUT, onCreateNewNote);
  return (
    <div className="flex min-h-screen flex-col items-center justify-center">
      <p>
        <kbd className="kbd">Alt</kbd>+<kbd className="kbd">`</kbd> to create a new note
      </p>
      <button type="button" className="btn btn-outline btn-primary btn-sm mt-8" onClick={onCreateNewNote}>
        <Plus className="size-4" />
        Create new note
      </button>
    </div>
  );
}
