import { useMutation, useQuery } from "@tanstack/react-query";
import { useCallback } from "react";
import { toast } from "sonner";
import type { NoteNode } from "../lib/editor/noteDocument";
import { reportError } from "../lib/errorReporting";
import { integrationsUpdatedEvent } from "../lib/events/windowEvents";
import { NotionIntegration, type SendJournal } from "../lib/integrations/NotionIntegration";
import { showNotification } from "../lib/notifications";
import { queryClient } from "../lib/queryClient";
import { captureUsageEvent } from "../lib/usageEvents";
import { integrationsListEnabled } from "./integrations";

export interface SendVariables {
  // The note whose title becomes the page title; the capture view passes the whole stored note.
  noteData?: { title: string } | null;
  // The note document.
  content: NoteNode;
  // Overrides the database chosen in the settings, when not empty.
  databaseId?: string | null;
  // Where the note keeps what its sends leave when their outcome is unknown (a stored note has one).
  journal?: SendJournal;
}

// How a send that did not fail ended: `pageCreated` is false when no integration is enabled and
// nothing was sent, true when every integration created its page (the caller then tells the
// user with `notifySent`). A send that created no page
// for any other reason rejects. A caller that has taken the note off the local list puts it
// back unless `pageCreated` is true. A failure of the network itself rejects with the web view's
// TypeError; only then can a service worker, where one runs, still create the page later.
export interface SendOutcome {
  pageCreated: boolean;
}

const NOT_CONFIGURED = "Notion integration not configured properly.";
const DATABASE_NOT_CONFIGURED = "Failed to send to Notion: database is not configured.";
const ACCOUNT_NOT_CONNECTED = "Failed to send to Notion: account not connected to Notion.";
export const NO_INTEGRATIONS_MESSAGE = "No integrations configured.\nEnable at least one integration in settings.";

// Told once the send is complete on this side too: for a note, once it has left the store, so
// that no "Success" is ever seen for a note that a kill just then would bring back to the list.
export function notifySent(): void {
  showNotification("Success", "The note was successfully sent to Notion!");
}

// The senders of the enabled rows this window holds right now (none before they are loaded).
// The first row that cannot send ends the choice.
function getIntegrations(customDatabaseId?: string | null): NotionIntegration[] {
  const rows = queryClient.getQueryData(integrationsListEnabled.queryKey) ?? [];
  const senders: NotionIntegration[] = [];
  for (const row of rows) {
    if (row.enabled !== true) continue;
    if (row.name !== "notion") throw new Error("Integration not implemented.");
    const databaseId = customDatabaseId || row.notion_notes_database_id;
    if (!databaseId) {
      showNotification("Error", DATABASE_NOT_CONFIGURED);
      toast.error(DATABASE_NOT_CONFIGURED);
      throw new Error(NOT_CONFIGURED);
    }
    if (!row.notion_access_token) {
      reportError(NOT_CONFIGURED);
      showNotification("Error", ACCOUNT_NOT_CONNECTED);
      throw new Error(NOT_CONFIGURED);
    }
    senders.push(new NotionIntegration(databaseId, row.notion_access_token));
  }
  return senders;
}

async function sendToIntegrations({ noteData, content, databaseId, journal }: SendVariables): Promise<SendOutcome> {
  if (!noteData) throw new Error("Note not found, unable to send to integration apps.");
  const senders = getIntegrations(databaseId);
  if (senders.length === 0) {
    toast.error(NO_INTEGRATIONS_MESSAGE);
    return { pageCreated: false };
  }
  // The first failure fails the send; the other senders are not cancelled.
  await Promise.all(senders.map((sender) => sender.sendToApp(content, noteData, journal)));
  captureUsageEvent("note_sent_to_integrations");
  return { pageCreated: true };
}

// Sends a note to every enabled integration; see SendOutcome for what the result tells. While
// mounted, the hook keeps this window's enabled rows and re-reads them whenever any window
// changes an integration. Failures are told to the user here and passed on, unreported: the
// callers report them.
export function useMutationNotesSendToIntegrations() {
  useQuery(integrationsListEnabled);
  const refetchEnabled = useCallback(() => {
    void queryClient.refetchQueries({ queryKey: integrationsListEnabled.queryKey });
  }, []);
  integrationsUpdatedEvent.useListen(refetchEnabled);
  return useMutation<SendOutcome, Error, SendVariables>({
    mutationFn: sendToIntegrations,
    onError: () => showNotification("Error", "Failed to send note to integrations"),
  });
}
