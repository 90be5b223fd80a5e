import { useNavigate } from "@tanstack/react-router";
import { useCallback } from "react";
import { NO_INTEGRATIONS_MESSAGE } from "../api/integrationsSend";
import {
  announceNoteUpdated,
  markNoteSending,
  removeSentNote,
  unmarkNoteSending,
  useMutationNotesSendToIntegrations,
} from "../api/notes";
import { invoke } from "../lib/bridge";
import { db } from "../lib/db";
import { loadNoteDocument, type NoteNode } from "../lib/editor/noteDocument";
import { reportError } from "../lib/errorReporting";
import { showNotification } from "../lib/notifications";
import { forgetSaves, latestSavesWritten } from "./noteSaves";

// Broadcasts WindowBlurred, which the capture shortcut's listener answers by hiding the window.
export function blurWindow(): void {
  invoke<void>("event|emit", { event: "WindowBlurred" }).catch(reportError);
}

// This page's mark on the notes it sends. A mark of another page is from a page that is gone.
export const CAPTURE_PAGE_SENDER = crypto.randomUUID();

const SEND_FAILED = "Failed to send note to integrations";

// One send at a time from this page: a second Ctrl+Enter, a key repeat or a click meanwhile is
// ignored, also once the window has moved on to the next note.
let sendInFlight = false;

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

// Creates the note's page; true only when a page was made.
async function createPage(send: SendMutation, note: { title: string; content: string }, databaseId?: string | null) {
  let document: NoteNode;
  try {
    document = loadNoteDocument(note.content);
  } catch (error) {
    reportError(error);
    showNotification("Error", SEND_FAILED);
    return { created: false, document: {} };
  }
  try {
    const { pageCreated } = await send.mutateAsync({ noteData: note, content: document, databaseId });
    // The send's own toast would show in a hidden window, where no one sees it.
    if (!pageCreated) showNotification("Error", NO_INTEGRATIONS_MESSAGE);
    return { created: pageCreated, document };
  } catch (error) {
    // The send told the user already.
    reportError(error);
    return { created: false, document };
  }
}

// The capture window's send. The window hides and moves on to the neighbouring note at once; the
// note itself stays in the store, out of the list, until its page exists, and comes back into
// the list when no page was made. What is sent is the note as stored once the edits the window
// showed are written.
export function useSendNote() {
  const send = useMutationNotesSendToIntegrations();
  const navigate = useNavigate();

  return useCallback(
    async ({ noteId, databaseId }: SendRequest): Promise<void> => {
      if (sendInFlight) return;
      sendInFlight = true;
      blurWindow();
      let document: NoteNode = {};
      let created = false;
      try {
        await markNoteSending(noteId, CAPTURE_PAGE_SENDER);
        await navigate({ to: "/quick-capture/next/$noteId", params: { noteId: String(noteId) } });
        const note = await noteAsSaved(noteId);
        if (note) {
          ({ created, document } = await createPage(send, note, databaseId));
        } else {
          showNotification("Error", SEND_FAILED);
        }
        if (created) {
          await removeSentNote(noteId);
          forgetSaves(noteId);
        }
      } catch (error) {
        reportError(error);
        if (!created) showNotification("Error", SEND_FAILED);
      } finally {
        if (!created) await unmarkNoteSending(noteId).catch(reportError);
        announceNoteUpdated(noteId, document);
        sendInFlight = false;
      }
    },
    [send, navigate],
  );
}
