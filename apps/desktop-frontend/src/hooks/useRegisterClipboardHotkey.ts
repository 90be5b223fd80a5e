import { useCallback } from "react";
import { NO_INTEGRATIONS_MESSAGE, notifySent, type SendOutcome, type SendVariables, useMutationNotesSendToIntegrations } from "../api/integrationsSend";
import { clipboardCaptureTitle } from "../lib/clipboard/captureTitle";
import { clipboardToDocument } from "../lib/clipboard/clipboardToDocument";
import { readClipboard } from "../lib/clipboard/readClipboard";
import { reportError } from "../lib/errorReporting";
import type { ShortcutEvent } from "../lib/hotkeys/globalShortcut";
import { showNotification } from "../lib/notifications";
import { captureUsageEvent } from "../lib/usageEvents";
import { type GlobalHotkey, useRegisterGlobalHotkey } from "./useRegisterGlobalHotkey";

const EMPTY_CLIPBOARD = "Clipboard is empty. Please copy something and try again.";
const CLIPBOARD_ERROR = "An error occurred while accessing the clipboard.";

// Sends what the clipboard holds to every enabled integration as a new page.
export async function captureClipboard(send: (variables: SendVariables) => Promise<SendOutcome>): Promise<void> {
  try {
    const content = await readClipboard();
    if (!content || content.text.trim() === "") {
      showNotification("Error", EMPTY_CLIPBOARD);
      return;
    }
    const document = clipboardToDocument(content);
    captureUsageEvent("clipboard_captured");
    const outcome = await send({ noteData: { title: clipboardCaptureTitle(new Date()) }, content: document });
    // The main window is usually hidden, so its toast alone would go unseen.
    if (outcome.pageCreated) notifySent();
    else showNotification("Error", NO_INTEGRATIONS_MESSAGE);
  } catch (error) {
    reportError(error);
    showNotification("Clipboard Error", CLIPBOARD_ERROR);
  }
}

export function useRegisterClipboardHotkey(clipboardCaptureHotkey: string | null | undefined): GlobalHotkey {
  // The send of a mounted mutation keeps its identity, and so does this handler: the registration
  // is redone only for a new combination.
  const { mutateAsync } = useMutationNotesSendToIntegrations();
  const onClipboardShortcut = useCallback(
    (event: ShortcutEvent) => {
      if (event.state !== "Pressed") return;
      void captureClipboard(mutateAsync);
    },
    [mutateAsync],
  );
  return useRegisterGlobalHotkey(clipboardCaptureHotkey, onClipboardShortcut);
}
