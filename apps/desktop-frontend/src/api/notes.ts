import { MutationObserver, queryOptions, useMutation, useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useNavigate, useParams } from "@tanstack/react-router";
import { subDays } from "date-fns";
import { db, type NotesDocument } from "../lib/db";
import type { NoteNode } from "../lib/editor/noteDocument";
import { reportError } from "../lib/errorReporting";
import { noteDeletedEvent, noteUpdatedEvent } from "../lib/events/windowEvents";
import { heldPageCreations } from "../lib/heldPageCreations";
import type { UnsureSend } from "../lib/integrations/unsureSends";
import { mutationKeys, queryClient, queryKeys } from "../lib/queryClient";
import { captureUsageEvent } from "../lib/usageEvents";
import type { UserData } from "./userData";

export { useMutationNotesSendToIntegrations } from "./integrationsSend";
export type { SendOutcome, SendVariables } from "./integrationsSend";

export const NOTES_LIST_DAYS = 30;
export const NOTES_LIST_LIMIT = 150;

// The notes of the last 30 days, newest first, the higher id first among equal times (the index's
// own order walked backwards). Only the part of the index after the bound is walked, so old notes,
// which stay in the store, cost nothing. The bound keeps the local clock time of 30 days ago, so a
// change of daylight-saving time in between moves it by the hour.
const recentNotes = () => db.notes.where("created_at").above(subDays(new Date(), NOTES_LIST_DAYS));

// The notes are read from this machine's store, which needs no network: the reads run also while
// the window counts itself offline, when the layer's default would hold them, and the window with
// them, until it is online again.
export const notesList = queryOptions({
  queryKey: queryKeys.note.list(),
  networkMode: "always",
  // A note whose page is being created is not listed; it is not counted either.
  queryFn: (): Promise<NotesDocument[]> =>
    recentNotes()
      .reverse()
      .filter((note) => note.sending === undefined)
      .limit(NOTES_LIST_LIMIT)
      .toArray(),
});

// The store holds no note of this id: it was sent or deleted (perhaps by another window, or
// before a list restored from the persisted cache was saved).
export class NoteMissingError extends Error {
  constructor(noteId: number) {
    super(`Note ${noteId} not found`);
  }
}

// Fails for a missing note; an id that is not a number is no valid key and fails in the read.
export const notesGet = (noteId: number) =>
  queryOptions({
    queryKey: queryKeys.note.get(noteId),
    networkMode: "always",
    queryFn: async (): Promise<NotesDocument> => {
      const note = await db.notes.get(noteId);
      if (!note) throw new NoteMissingError(noteId);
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

// The list shows each note's title in the order of creation: a change of the content alone leaves
// it as it is, and only the note itself changes (the keystroke path of the editor). The store now
// holds the note as this window read it with the content written, so the copy read before takes
// the content instead of a read of the store; a note that was not there, or not read yet, is read.
function recordUpdate(changed: number, { id, data }: NoteUpdate): void {
  captureUsageEvent("note_updated", { note_id: id });
  const contentOnly = Object.keys(data).every((field) => field === "content");
  if (!contentOnly) return void invalidateNotes();
  const queryKey = queryKeys.note.get(id);
  const read = queryClient.getQueryData<NotesDocument>(queryKey);
  if (changed > 0 && read) queryClient.setQueryData(queryKey, { ...read, ...data });
  else void queryClient.invalidateQueries({ queryKey });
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

// The note writes go to this machine's store and run at once, online or not: a write held for
// the network would leave the store older than what the window shows, and the next read of the
// note (opening it again) would bring the older text back into the editor.
// They carry everything they need in their variables, so a write kept waiting in the persisted
// cache by an earlier version runs again after a restart. A write run that way has no view: it
// neither navigates nor calls a caller's own steps.
const LOCAL = { networkMode: "always" } as const;
queryClient.setMutationDefaults(mutationKeys.note.create, { ...LOCAL, mutationFn: createNote, onSuccess: recordCreate });
queryClient.setMutationDefaults(mutationKeys.note.update, { ...LOCAL, mutationFn: updateNote, onSuccess: recordUpdate });
queryClient.setMutationDefaults(mutationKeys.note.delete, {
  ...LOCAL,
  mutationFn: deleteNote,
  onSuccess: (id: number) => {
    recordDelete(id);
    announceDelete(id);
  },
});

// Tells every window that the note's content changed, with the document written (and the title,
// when the caller knows the one the store holds).
export function announceNoteUpdated(id: number, document: NoteNode, title?: string): void {
  void noteUpdatedEvent.emit({ id, content: document, ...(title === undefined ? {} : { title }) });
}

// A note stays in the store until its page exists. While its page is being created it carries the
// mark of the capture page that sends it and is left out of the list; when no page was made, the
// mark goes and the note is back in the list with its id, title, document and creation time.
// These are plain local writes, not paused while offline: the mark must be in place before the
// window moves on, and nothing of the send may be left to a write that a quit could drop.

export async function markNoteSending(id: number, sender: string): Promise<void> {
  await db.notes.update(id, { sending: sender });
  void invalidateNotes();
}

export async function unmarkNoteSending(id: number): Promise<void> {
  await db.notes
    .where("id")
    .equals(id)
    .modify((note) => {
      delete note.sending;
    });
  void invalidateNotes();
}

// Keeps with the note what a send whose outcome is unknown left (or drops it, with undefined).
export async function recordUnsureSend(id: number, unsure: UnsureSend | undefined): Promise<void> {
  await db.notes.update(id, { unsure_send: unsure });
}

// Keeps a note marked while the worker's queue holds its page creation (entry `held`).
export async function holdNoteSending(id: number, held: number): Promise<void> {
  await db.notes.update(id, { held_page_creation: held });
}

// The held-page-creation entries still queued; nothing when the queue cannot be read, so that
// every note held there stays marked.
async function stillHeld(): Promise<Set<number> | undefined> {
  try {
    return new Set((await heldPageCreations()).map((held) => held.id));
  } catch (error) {
    reportError(error);
    return undefined;
  }
}

function unmark(note: NotesDocument): void {
  delete note.sending;
  delete note.held_page_creation;
}

// Puts back the notes whose send a page that is gone had started (a quit, a crash, a restart,
// a sign-out that closed the window). Whether their page was made may not be known (the send's
// record says so), so they are never sent again on their own: the user sees them in the list
// again, and their next send asks Notion first. A note whose page creation the worker's queue still
// holds stays out of the list: the worker may still create its page. Only the notes the list
// could show are looked at; the notes held by no queue are put back in one write, ahead of the
// list's first read.
export async function releaseUnfinishedSends(currentSender: string): Promise<number> {
  const unfinished = (note: NotesDocument) => note.sending !== undefined && note.sending !== currentSender;
  let released = await recentNotes()
    .filter((note) => unfinished(note) && note.held_page_creation === undefined)
    .modify(unmark);
  const heldNotes = await recentNotes()
    .filter((note) => unfinished(note) && note.held_page_creation !== undefined)
    .primaryKeys();
  const held = heldNotes.length > 0 ? await stillHeld() : undefined;
  if (held) {
    released += await db.notes
      .where("id")
      .anyOf(heldNotes)
      .filter((note) => unfinished(note) && !held.has(note.held_page_creation!))
      .modify(unmark);
  }
  if (released > 0) void invalidateNotes();
  return released;
}

// The page exists: the note leaves the store, as a delete does.
export async function removeSentNote(id: number): Promise<void> {
  await deleteNote(id);
  recordDelete(id);
  announceDelete(id);
}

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
// caller's own success step runs after the list and note have been invalidated. The calling view
// is not drawn again for the write's states, which it does not show: the editor writes on every
// keystroke, and each write's start and end would otherwise draw the whole capture view twice
// while the write and the other windows' re-reads wait for the page.
export function useMutationNotesUpdate() {
  const client = useQueryClient();
  const [writes] = useState(
    () => new MutationObserver<number, Error, NoteUpdate>(client, { mutationKey: mutationKeys.note.update }),
  );
  // While the view is mounted, the caller's own steps of each call run (as with any write hook);
  // the listener draws nothing.
  useEffect(() => writes.subscribe(() => undefined), [writes]);
  return { mutateAsync: writes.mutate };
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
