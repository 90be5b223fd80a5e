import { useNavigate } from "@tanstack/react-router";
import { useCallback } from "react";
import { NO_INTEGRATIONS_MESSAGE, notifySent } from "../api/integrationsSend";
import {
  announceNoteUpdated,
  holdNoteSending,
  markNoteSending,
  notesList,
  recordUnsureSend,
  removeSentNote,
  unmarkNoteSending,
  useMutationNotesSendToIntegrations,
} from "../api/notes";
import { invoke } from "../lib/bridge";
import { db, type NotesDocument } from "../lib/db";
import type { NoteNode } from "../lib/editor/noteDocument";
import { reportError } from "../lib/errorReporting";
import { pageCreationHeldSince } from "../lib/heldPageCreations";
import type { UnsureSend } from "../lib/integrations/unsureSends";
import { neighbourId } from "../lib/noteNeighbour";
import { showNotification } from "../lib/notifications";
import { getCurrentWindow } from "../lib/windows/findWindow";
import { queryClient } from "../lib/queryClient";
import { forgetSaves, latestSavesWritten } from "./noteSaves";

// Hides this window and broadcasts WindowBlurred, as its own loss of focus would: the hide does
// not rest on the capture shortcut's listener in another window. The hide leaves once the key
// event that asked for it (Escape, Ctrl+Enter) has been handled: a window hidden while the web
// view still waits on the page for that key loses the first key pressed after its next show.
export function blurWindow(): void {
  setTimeout(() => void getCurrentWindow().hide().catch(reportError), 0);
  invoke<void>("event|emit", { event: "WindowBlurred" }).catch(reportError);
}

// This page's mark on the notes it sends. A mark of another page is from a page that is gone.
export const CAPTURE_PAGE_SENDER = crypto.randomUUID();

const SEND_FAILED = "Failed to send note to integrations";

// One send at a time per note: a second Ctrl+Enter or a click for a note whose send is under way
// is ignored. Another note's send runs at once.
const sendsInFlight = new Set<number>();

export interface SendRequest {
  noteId: number;
  // Overrides the database chosen in the settings, when not empty.
  databaseId?: string | null;
}

type SendMutation = ReturnType<typeof useMutationNotesSendToIntegrations>;

// The stored note once every save this page issued for it is written, or nothing when a save
// failed or the note is gone: then there is nothing sound to send.
async function noteAsSaved(noteId: number) {
  if (!(await latestSavesWritten(noteId))) return undefined;
  return db.notes.get(noteId);
}

interface PageCreation {
  created: boolean;
  document: NoteNode;
  // The worker's queue entry that holds the page creation, when one does.
  held?: number;
}

// The queue entry that took up a page creation started at `since`; nothing when none did or the
// queue cannot be read.
async function heldSince(since: number): Promise<number | undefined> {
  try {
    return await pageCreationHeldSince(since);
  } catch (error) {
    reportError(error);
    return undefined;
  }
}

// Creates the note's page; `created` only when a page was made (or an earlier send of the note
// whose outcome was unknown turned out to have made it). A new note's "{}" is sent as a document
// without blocks.
async function createPage(
  send: SendMutation,
  note: NotesDocument,
  databaseId?: string | null,
): Promise<PageCreation> {
  let document: NoteNode;
  try {
    document = JSON.parse(note.content) as NoteNode;
  } catch {
    // The parser's message quotes the content, which is the user's text.
    reportError(new Error("A stored note's content is not JSON"));
    showNotification("Error", SEND_FAILED);
    return { created: false, document: {} };
  }
  const started = Date.now();
  try {
    const journal = { unsure: note.unsure_send, record: (unsure?: UnsureSend) => recordUnsureSend(note.id, unsure) };
    const { pageCreated } = await send.mutateAsync({ noteData: note, content: document, databaseId, journal });
    // The send's own toast would show in a hidden window, where no one sees it.
    if (!pageCreated) showNotification("Error", NO_INTEGRATIONS_MESSAGE);
    return { created: pageCreated, document };
  } catch (error) {
    // The send told the user already.
    reportError(error);
    return { created: false, document, held: await heldSince(started) };
  }
}

// The capture window's send. The window hides and moves on to the neighbouring note at once; the
// note itself stays in the store, out of the list, until its page exists, and comes back into
// the list when no page was made. What is sent is the note as stored once the edits the window
// showed are written. "Success" is told only once the sent note has left the store. A send whose
// outcome is unknown (a lost answer, a time limit run out, a page that could not be trashed)
// leaves its record with the note, and the note's next send asks Notion about it first. Where a
// service worker took the failed page creation into its replay queue, the note stays marked:
// the worker may still create the page, and a second send would make a second one.
export function useSendNote() {
  const send = useMutationNotesSendToIntegrations();
  const navigate = useNavigate();

  return useCallback(
    async ({ noteId, databaseId }: SendRequest): Promise<void> => {
      if (sendsInFlight.has(noteId)) return;
      sendsInFlight.add(noteId);
      blurWindow();
      let document: NoteNode = {};
      let created = false;
      let keptHeld = false;
      try {
        // The neighbour is found in the list as the window showed it (read now if it was not yet):
        // the list's re-read after the mark no longer holds the note. Without another note the
        // list makes a new one.
        const shown = await queryClient.ensureQueryData(notesList).catch(() => undefined);
        const neighbour = neighbourId(shown, String(noteId));
        await markNoteSending(noteId, CAPTURE_PAGE_SENDER);
        // The page creation leaves before the window moves on: moving draws the view anew, and
        // the requests are on their way meanwhile instead of waiting for it. Once it has left, the
        // send is seen through whatever the move does (a failed move is only reported).
        const note = await noteAsSaved(noteId);
        const creation = note && createPage(send, note, databaseId);
        await navigate(
          neighbour === undefined || neighbour === noteId
            ? { to: "/quick-capture" }
            : { to: "/quick-capture/$noteId", params: { noteId: String(neighbour) } },
        ).catch(reportError);
        if (creation) {
          let held: number | undefined;
          ({ created, document, held } = await creation);
          if (held !== undefined) {
            await holdNoteSending(noteId, held);
            keptHeld = true;
          }
        } else {
          showNotification("Error", SEND_FAILED);
        }
        if (created) {
          await removeSentNote(noteId);
          forgetSaves(noteId);
          notifySent();
        }
      } catch (error) {
        reportError(error);
        if (!created) showNotification("Error", SEND_FAILED);
      } finally {
        if (!created && !keptHeld) await unmarkNoteSending(noteId).catch(reportError);
        announceNoteUpdated(noteId, document);
        sendsInFlight.delete(noteId);
      }
    },
    [send, navigate],
  );
}
