import { queryOptions, useMutation } from "@tanstack/react-query";
import { useNavigate, useParams } from "@tanstack/react-router";
import { subDays } from "date-fns";
import { db, type NotesDocument } from "../lib/db";
import { noteDeletedEvent } from "../lib/events/windowEvents";
import { mutationKeys, queryClient, queryKeys } from "../lib/queryClient";
import { captureUsageEvent } from "../lib/usageEvents";
import type { UserData } from "./userData";

export { useMutationNotesSendToIntegrations } from "./integrationsSend";
export type { SendOutcome, SendVariables } from "./integrationsSend";

export const NOTES_LIST_DAYS = 30;
export const NOTES_LIST_LIMIT = 150;

export const notesList = queryOptions({
  queryKey: queryKeys.note.list(),
  // Newest first, the higher id first among equal times (the index's own order walked
  // backwards). Only the part of the index after the bound is walked, so old notes, which stay
  // in the store, cost nothing. The bound keeps the local clock time of 30 days ago, so a change
  // of daylight-saving time in between moves it by the hour.
  queryFn: (): Promise<NotesDocument[]> =>
    db.notes
      .where("created_at")
      .above(subDays(new Date(), NOTES_LIST_DAYS))
      .reverse()
      .limit(NOTES_LIST_LIMIT)
      .toArray(),
});

// Fails for a missing note; an id that is not a number is no valid key and fails in the read.
export const notesGet = (noteId: number) =>
  queryOptions({
    queryKey: queryKeys.note.get(noteId),
    queryFn: async (): Promise<NotesDocument> => {
      const note = await db.notes.get(noteId);
      if (!note) throw new Error(`Note ${noteId} not found`);
      return note;
    },
  });

export type NoteFields = Partial<NotesDocument>;

export interface NoteUpdate {
  id: number;
  // Only the fields to change.
  data: NoteFields;
}

const invalidateNotes = () => queryClient.invalidateQueries({ queryKey: queryKeys.note.all });

async function createNote(fields: NoteFields): Promise<number> {
  // The cached row only: a create must not wait for the back end.
  const userData = queryClient.getQueryData<UserData>(queryKeys.user_data.get());
  if (!userData) throw new Error("User data not found");
  return db.notes.add({
    user_id: userData.user_id,
    title: "",
    content: "{}",
    created_at: new Date(),
    ...fields,
  });
}

async function recordCreate(id: number): Promise<void> {
  captureUsageEvent("note_created", { note_id: id });
  await invalidateNotes();
}

// 0 for a missing note, which is no error.
function updateNote({ id, data }: NoteUpdate): Promise<number> {
  return db.notes.update(id, data);
}

function recordUpdate(_changed: number, { id }: NoteUpdate): void {
  captureUsageEvent("note_updated", { note_id: id });
  void invalidateNotes();
}

async function deleteNote(id: number): Promise<number> {
  await db.notes.delete(id);
  return id;
}

function recordDelete(id: number): void {
  captureUsageEvent("note_deleted", { note_id: id });
}

function announceDelete(id: number): void {
  void invalidateNotes();
  void noteDeletedEvent.emit({ id });
}

// The note writes carry everything they need in their variables, so a write still waiting for
// the network when the window went away runs again from the persisted cache after a restart.
// A write run that way has no view: it neither navigates nor calls a caller's own steps.
queryClient.setMutationDefaults(mutationKeys.note.create, { mutationFn: createNote, onSuccess: recordCreate });
queryClient.setMutationDefaults(mutationKeys.note.update, { mutationFn: updateNote, onSuccess: recordUpdate });
queryClient.setMutationDefaults(mutationKeys.note.delete, {
  mutationFn: deleteNote,
  onSuccess: (id: number) => {
    recordDelete(id);
    announceDelete(id);
  },
});

// Adds a note (the views pass no fields) and opens it in the editor. Resolves with its id.
export function useMutationNotesCreate() {
  const navigate = useNavigate();
  return useMutation<number, Error, NoteFields>({
    mutationKey: mutationKeys.note.create,
    onSuccess: async (id) => {
      await recordCreate(id);
      void navigate({ to: "/quick-capture/$noteId", params: { noteId: String(id) } });
    },
  });
}

// Changes the given fields of a note. Resolves with the number of notes changed (0 or 1); the
// caller's own success step runs after the list and note have been invalidated.
export function useMutationNotesUpdate() {
  return useMutation<number, Error, NoteUpdate>({ mutationKey: mutationKeys.note.update });
}

// Deletes a note by id. When it is the note open in this window, the window moves to the
// neighbour choice before the list is refetched, so that choice still finds the deleted note in
// the cached list and picks the one beside it.
export function useMutationNotesDelete() {
  const navigate = useNavigate();
  const openNoteId = useParams({ strict: false, select: (params) => params.noteId });
  return useMutation<number, Error, number>({
    mutationKey: mutationKeys.note.delete,
    onSuccess: async (id) => {
      recordDelete(id);
      if (openNoteId === String(id)) {
        await navigate({ to: "/quick-capture/next/$noteId", params: { noteId: String(id) } });
      }
      announceDelete(id);
    },
  });
}
