import { cn } from "@jotspark/shared";
import { Link, useNavigate } from "@tanstack/react-router";
import { memo } from "react";
import { rowShortcut, useWindowShortcut } from "../hooks/useWindowShortcut";
import { Pin, Trash } from "./icons";

export interface NotePaperProps {
  // The note id as decimal text.
  id: string;
  isActive: boolean;
  // Position in the list, from 0.
  index: number;
  title: string;
  onPinNote: (id: string) => void;
  onDeleteNote: (note: { id: number }) => void;
}

// Rows 1 to 9 open with Alt and their digit.
const ROWS_WITH_SHORTCUT = 9;

// One row of the capture window's note list.
function NotePaperRow({ id, isActive, index, title, onPinNote, onDeleteNote }: NotePaperProps) {
  const navigate = useNavigate();
  const hasShortcut = index < ROWS_WITH_SHORTCUT;
  useWindowShortcut(hasShortcut ? rowShortcut(index + 1) : null, () => {
    void navigate({ to: "/quick-capture/$noteId", params: { noteId: id } });
  });

  return (
    <div className="flex items-center gap-2 py-1">
      <Link
        to="/quick-capture/$noteId"
        params={{ noteId: id }}
        className={cn(
          "btn btn-ghost btn-sm min-w-0 flex-1 justify-start text-left text-sm font-normal",
          isActive && "bg-gray-200 dark:bg-gray-700",
        )}
      >
        {hasShortcut && (
          <span className="mr-2 shrink-0 text-xs text-gray-500 dark:text-gray-400">
            <kbd className="kbd kbd-xs">alt</kbd>+<kbd className="kbd kbd-xs">{index + 1}</kbd>
          </span>
        )}
        <span className="truncate">{title}</span>
      </Link>
      <div className="flex shrink-0 gap-1">
        <button
          type="button"
          aria-label="Delete note"
          className="btn btn-outline btn-error btn-xs"
          onClick={() => onDeleteNote({ id: Number(id) })}
        >
          <Trash className="size-4" />
        </button>
        <button type="button" aria-label="Pin note" className="btn btn-primary btn-xs" onClick={() => onPinNote(id)}>
          <Pin className="size-4" />
        </button>
      </div>
    </div>
  );
}

// A row is drawn again only when what it shows or does changes. Opening another note changes two
// rows, and a note leaving the top of the list moves every row, but past the rows with a shortcut
// the position shows nothing: the list draws a handful of its rows, not all of them.
const sameRow = (before: NotePaperProps, after: NotePaperProps) =>
  before.id === after.id &&
  before.isActive === after.isActive &&
  before.title === after.title &&
  before.onPinNote === after.onPinNote &&
  before.onDeleteNote === after.onDeleteNote &&
  Math.min(before.index, ROWS_WITH_SHORTCUT) === Math.min(after.index, ROWS_WITH_SHORTCUT);

export const NotePaper = memo(NotePaperRow, sameRow);
