import { useQuery } from "@tanstack/react-query";
import { getRouteApi, useNavigate } from "@tanstack/react-router";
import type { Editor as TiptapEditor } from "@tiptap/core";
import { memo, useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { integrationsGet } from "../api/integrations";
import {
  announceNoteUpdated,
  NoteMissingError,
  notesGet,
  notesList,
  useMutationNotesCreate,
  useMutationNotesDelete,
  useMutationNotesUpdate,
} from "../api/notes";
import { notionGetDatabases } from "../api/notion";
import { userDataGet } from "../api/userData";
import { Editor } from "../components/Editor";
import { PaperAirplane, Plus } from "../components/icons";
import { NotePaper } from "../components/NotePaper";
import { recordSave } from "../hooks/noteSaves";
import { useSendNote } from "../hooks/useSendNote";
import { NEW_NOTE_SHORTCUT, SEND_SHORTCUT, useWindowShortcut } from "../hooks/useWindowShortcut";
import { loadNoteDocument, type NoteNode, storeNoteDocument } from "../lib/editor/noteDocument";
import type { NotesDocument } from "../lib/db";
import { createNewPinnedNoteWindow } from "../lib/windows/createWindow";

const editRouteApi = getRouteApi("/quick-capture/$noteId");

// The open note, read afresh whenever a note is opened: a copy restored from the persisted cache
// or left by another window may be older than the store, and must never be edited and saved back.
// Until the newly opened note has been read by this view, the note shown before stays; nothing
// is shown when the open note cannot be read. The re-read after each save draws the view once,
// when its data comes: the view follows neither the fetch's start nor a state of its own.
function useFreshNote(noteId: number): { note?: NotesDocument; isOpenNote: boolean } {
  const query = useQuery({ ...notesGet(noteId), staleTime: 0, refetchOnMount: "always" });
  const lastRead = useRef<NotesDocument>(undefined);
  const fresh = query.isFetchedAfterMount && query.isSuccess ? query.data : lastRead.current;
  useEffect(() => {
    lastRead.current = fresh;
  });
  const note = query.isError ? undefined : fresh;
  // A note the store no longer holds cannot be opened: the window goes back to its list, which
  // opens the newest note (or makes one), instead of waiting on it for ever.
  const navigate = useNavigate();
  const isMissing = query.error instanceof NoteMissingError;
  useEffect(() => {
    if (isMissing) void navigate({ to: "/quick-capture", replace: true });
  }, [isMissing, navigate]);
  return { note, isOpenNote: note?.id === noteId };
}

const NO_NOTES: NotesDocument[] = [];
const NO_DATABASE = "No database chosen";
const UNLISTED_DATABASE = "Database not available";
const CHOOSE_DATABASE = "Choose a Notion database to send the note to.";

// Stored content as the editor writes it back ("{}" is the editor's empty document); content
// that is no note document stays as it is.
function asEditorWritesIt(content: string): string {
  try {
    return storeNoteDocument(loadNoteDocument(content));
  } catch {
    return content;
  }
}
const pinNote = (id: string) => void createNewPinnedNoteWindow(id);

// The rows of the notes panel. Drawn again only when the list or the open note changes, and then
// only the rows that change (see NotePaper): the rows are most of what the view draws.
const NoteList = memo(function NoteList({
  notes,
  openNoteId,
  deleteNote,
}: {
  notes: NotesDocument[];
  openNoteId: number;
  deleteNote: (id: number) => void;
}) {
  const onDeleteNote = useCallback(({ id }: { id: number }) => deleteNote(id), [deleteNote]);
  return notes.map((listed, index) => (
    <NotePaper
      key={listed.id}
      id={String(listed.id)}
      isActive={listed.id === openNoteId}
      index={index}
      title={listed.title || "Untitled Note"}
      onPinNote={pinNote}
      onDeleteNote={onDeleteNote}
    />
  ));
});

export function QuickCaptureEdit() {
  const noteId = Number(editRouteApi.useParams().noteId);
  const { note, isOpenNote } = useFreshNote(noteId);
  const { data: userData } = useQuery(userDataGet);
  const { data: notes = NO_NOTES } = useQuery(notesList);
  const { data: notion } = useQuery(integrationsGet("notion"));
  const token = notion?.notion_access_token ?? "";
  const { data: databases = [] } = useQuery({ ...notionGetDatabases(token), enabled: token !== "" });

  const createNote = useMutationNotesCreate();
  const updateNote = useMutationNotesUpdate();
  const deleteNote = useMutationNotesDelete();
  const sendNote = useSendNote();

  const [title, setTitle] = useState("");
  const [selectedDatabaseId, setSelectedDatabaseId] = useState("");

  // The title field takes the stored title when another note is opened, never while the user types.
  const openedNoteId = note?.id;
  const openedTitle = note?.title;
  useEffect(() => {
    if (openedNoteId !== undefined) setTitle(openedTitle ?? "");
    // Only the opening of a note counts, not the re-reads after each save.
  }, [openedNoteId]);

  const integrationDatabaseId = notion?.notion_notes_database_id ?? "";
  useEffect(() => {
    if (integrationDatabaseId) setSelectedDatabaseId(integrationDatabaseId);
  }, [notion, integrationDatabaseId]);

  // Per note, the content the store holds (read fresh, as the editor would write it, or written by
  // a save that succeeded) and the content of the save under way: a blur with nothing new saves
  // nothing, so an untouched new note keeps its "{}". A save counts only once it has succeeded, so
  // the next blur, edit or send writes what a failed one could not.
  const writtenContent = useRef(new Map<number, string>());
  const writingContent = useRef(new Map<number, string>());
  useEffect(() => {
    if (note && !writtenContent.current.has(note.id)) writtenContent.current.set(note.id, asEditorWritesIt(note.content));
  }, [note]);

  // The title each note's last written title save wrote, which "NoteUpdated" passes on, and the
  // notes whose latest title save failed.
  const writtenTitle = useRef(new Map<number, string>());
  const titleUnsaved = useRef(new Set<number>());
  const saveTitle = (id: number, text: string) => {
    const save = updateNote.mutateAsync({ id, data: { title: text } });
    recordSave(id, "title", save);
    save.then(
      () => {
        writtenTitle.current.set(id, text);
        titleUnsaved.current.delete(id);
      },
      () => titleUnsaved.current.add(id),
    );
  };
  const onTitleChange = (text: string) => {
    if (!note) return;
    setTitle(text);
    saveTitle(note.id, text);
  };

  // The editor last seen editing a note, for the send to write what a failed save left.
  const lastEditor = useRef<{ editor: TiptapEditor; id: number }>(undefined);
  const saveContent = useCallback(
    (editor: TiptapEditor, id: number) => {
      lastEditor.current = { editor, id };
      const document = editor.getJSON() as NoteNode;
      const content = storeNoteDocument(document);
      writingContent.current.set(id, content);
      const save = updateNote.mutateAsync({ id, data: { content } });
      recordSave(id, "content", save);
      const settled = () => {
        if (writingContent.current.get(id) === content) writingContent.current.delete(id);
      };
      save.then(
        () => {
          settled();
          writtenContent.current.set(id, content);
          announceNoteUpdated(id, document, writtenTitle.current.get(id));
        },
        // A failed save is shown by the write error handling; it announces nothing.
        settled,
      );
    },
    [updateNote.mutateAsync],
  );
  const onUpdate = saveContent;
  const onBlur = useCallback(
    (editor: TiptapEditor, id: number) => {
      lastEditor.current = { editor, id };
      const content = storeNoteDocument(editor.getJSON());
      if (content !== writtenContent.current.get(id) && content !== writingContent.current.get(id)) saveContent(editor, id);
    },
    [saveContent],
  );

  const onCreateNewNote = () => createNote.mutate({});
  // The database the send will use, which the footer shows. Only an integration row that has
  // been read and names none, with none chosen here, stops a send.
  const databaseValue = selectedDatabaseId || integrationDatabaseId;
  const noDatabaseChosen = notion != null && !databaseValue;
  const onSendAndCreateNew = () => {
    if (!isOpenNote) return;
    if (noDatabaseChosen) {
      toast.error(CHOOSE_DATABASE);
      return;
    }
    // What a failed save left unwritten is written again first; the send waits for it.
    if (lastEditor.current?.id === noteId) onBlur(lastEditor.current.editor, noteId);
    if (titleUnsaved.current.has(noteId)) saveTitle(noteId, title);
    void sendNote({ noteId, databaseId: databaseValue || undefined });
  };
  useWindowShortcut(NEW_NOTE_SHORTCUT, onCreateNewNote);
  // A held Ctrl+Enter sends once: its repeats would send the next note the window moved on to.
  useWindowShortcut(SEND_SHORTCUT, (event) => {
    if (!event.repeat) onSendAndCreateNew();
  });

  if (!note) {
    return (
      <div className="flex h-screen items-center justify-center bg-white text-[#111827] dark:bg-[#111827] dark:text-[#f3f4f6]">
        Loading...
      </div>
    );
  }

  const databaseListed = databases.some((database) => database.id === databaseValue);
  return (
    <div className="flex h-screen w-full flex-col">
      <div className="border-b border-base-300 px-4 py-2">
        <input
          // Shown once per opened note view, it takes the keyboard focus.
          autoFocus
          aria-label="Note title"
          placeholder="Title (optional)"
          className="w-full border-none bg-transparent text-xl font-semibold outline-none"
          value={title}
          onChange={(event) => onTitleChange(event.target.value)}
        />
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">
        <Editor
          noteData={note}
          typographySize={userData?.typography_size}
          onUpdate={onUpdate}
          onBlur={onBlur}
        />
      </div>
      <div className="flex items-center justify-between gap-2 border-t border-base-300 p-2">
        {databases.length > 0 ? (
          <select
            aria-label="Notion database"
            className="select select-bordered select-sm"
            value={databaseValue}
            onChange={(event) => setSelectedDatabaseId(event.target.value)}
          >
            {!databaseListed && (
              <option value={databaseValue} disabled>
                {databaseValue ? UNLISTED_DATABASE : NO_DATABASE}
              </option>
            )}
            {databases.map((database) => (
              <option key={database.id} value={database.id}>
                {database.title[0]?.plain_text || "Untitled Database"}
              </option>
            ))}
          </select>
        ) : (
          noDatabaseChosen && <span className="text-xs text-[#6b7280] dark:text-[#9ca3af]">{NO_DATABASE}</span>
        )}
        <div className="ml-auto flex items-center gap-2">
          <span className="text-xs text-[#6b7280] dark:text-[#9ca3af]">
            <kbd className="kbd kbd-xs">ctrl</kbd>+<kbd className="kbd kbd-xs">enter</kbd> to send
          </span>
          <button type="button" className="btn btn-primary btn-sm" onClick={onSendAndCreateNew}>
            Save to Notion
            <PaperAirplane className="size-4" />
          </button>
        </div>
      </div>
      <div className="h-[205px] shrink-0 overflow-y-auto border-t border-base-300 p-2">
        <div className="flex flex-col divide-y divide-base-300 px-2">
          <button type="button" className="btn btn-outline btn-primary btn-sm mt-2 mb-1" onClick={onCreateNewNote}>
            <span>
              <kbd className="kbd kbd-xs">alt</kbd>+<kbd className="kbd kbd-xs">`</kbd>
            </span>
            New note
            <Plus className="size-4" />
          </button>
          <NoteList notes={notes} openNoteId={noteId} deleteNote={deleteNote.mutate} />
        </div>
      </div>
    </div>
  );
}
