import { cn } from "@jotspark/shared";
import { useQuery } from "@tanstack/react-query";
import { getRouteApi } from "@tanstack/react-router";
import { useCallback, useEffect } from "react";
import { notesGet } from "../api/notes";
import { userDataGet } from "../api/userData";
import { Editor } from "../components/Editor";
import { DragHorizontal } from "../components/icons";
import type { DeliveredEvent } from "../lib/bridge";
import { type NoteNode, storeNoteDocument } from "../lib/editor/noteDocument";
import { reportError } from "../lib/errorReporting";
import { logoutEvent, noteDeletedEvent, noteUpdatedEvent } from "../lib/events/windowEvents";
import { queryClient } from "../lib/queryClient";
import { getCurrentWindow } from "../lib/windows/findWindow";

const pinnedRouteApi = getRouteApi("/pinned-note/$noteId");

export const DEFAULT_NOTE_BACKGROUND_OPACITY = 50;

// The background opacity in percent, as one of the stylesheet's steps of 5 from 0 to 100.
export function noteBackgroundOpacity(stored: number | null | undefined): number {
  if (typeof stored !== "number" || Number.isNaN(stored)) return DEFAULT_NOTE_BACKGROUND_OPACITY;
  return Math.round(Math.min(100, Math.max(0, stored)) / 5) * 5;
}

// Written out whole so that the stylesheet build finds every class.
const BACKGROUND_CLASS: Record<number, string> = {
  0: "bg-base-100/0", 5: "bg-base-100/5", 10: "bg-base-100/10", 15: "bg-base-100/15", 20: "bg-base-100/20",
  25: "bg-base-100/25", 30: "bg-base-100/30", 35: "bg-base-100/35", 40: "bg-base-100/40", 45: "bg-base-100/45",
  50: "bg-base-100/50", 55: "bg-base-100/55", 60: "bg-base-100/60", 65: "bg-base-100/65", 70: "bg-base-100/70",
  75: "bg-base-100/75", 80: "bg-base-100/80", 85: "bg-base-100/85", 90: "bg-base-100/90", 95: "bg-base-100/95",
  100: "bg-base-100",
};

type NoteUpdate = { id: number; content: Record<string, unknown>; title?: string };

// Shows the document the update carries, with its title when it carries one, without reading the
// store again; an update without a document (or before the note was first read) re-reads the note.
function followNote(noteId: number, { content, title }: NoteUpdate): void {
  const { queryKey } = notesGet(noteId);
  const shown = queryClient.getQueryData(queryKey);
  if (!shown || typeof content.type !== "string") {
    void queryClient.refetchQueries({ queryKey, exact: true });
    return;
  }
  const document = storeNoteDocument(content as NoteNode);
  queryClient.setQueryData(queryKey, { ...shown, content: document, ...(title === undefined ? {} : { title }) });
}

function closeCurrentWindow(): void {
  getCurrentWindow().close().catch(reportError);
}

function handleDrag(): void {
  // A failed drag start leaves the window where it is.
  getCurrentWindow().startDragging().catch(() => undefined);
}

// A note kept in view in its own small, frameless window above all others: read-only, following
// every edit, see-through as far as the opacity setting allows.
export function PinnedNote() {
  const noteId = Number(pinnedRouteApi.useParams().noteId);
  const noteQuery = useQuery(notesGet(noteId));
  const { data: userData } = useQuery(userDataGet);
  const opacity = noteBackgroundOpacity(userData?.note_background_opacity);

  useEffect(() => {
    if (!noteQuery.isError) return;
    reportError(new Error("Unexpected error. Closing pinned note window.", { cause: noteQuery.error }));
    closeCurrentWindow();
  }, [noteQuery.isError, noteQuery.error]);

  const isThisNote = (event: DeliveredEvent<{ id: number }>) => String(event.payload.id) === String(noteId);
  const onNoteUpdatedHandler = useCallback(
    (event: DeliveredEvent<NoteUpdate>) => {
      if (isThisNote(event)) followNote(noteId, event.payload);
    },
    [noteId],
  );
  const onNoteDeletedHandler = useCallback(
    (event: DeliveredEvent<{ id: number }>) => {
      if (isThisNote(event)) closeCurrentWindow();
    },
    [noteId],
  );
  noteUpdatedEvent.useListen(onNoteUpdatedHandler);
  noteDeletedEvent.useListen(onNoteDeletedHandler);
  logoutEvent.useListen(closeCurrentWindow);

  const note = noteQuery.data;
  return (
    <div className={cn("relative h-screen w-full overflow-hidden", BACKGROUND_CLASS[opacity])}>
      <button
        type="button"
        aria-label="Close"
        className="absolute -top-1 right-2 z-10 font-bold"
        onClick={closeCurrentWindow}
      >
        x
      </button>
      <div
        className="relative flex h-5 w-full items-center bg-base-100/90 px-2 text-sm font-bold select-none"
        onMouseDown={handleDrag}
      >
        <span className="truncate">{note?.title}</span>
        <span className="absolute left-[calc(50%+12px)] -translate-x-full cursor-grab">
          <DragHorizontal className="size-4" />
        </span>
      </div>
      <Editor noteData={note} typographySize={userData?.typography_size} editable={false} hideToolbar />
    </div>
  );
}
