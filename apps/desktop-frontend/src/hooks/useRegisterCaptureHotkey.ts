import { QUICK_CAPTURE_WINDOW_LABEL } from "../lib/consts";
import { reportError } from "../lib/errorReporting";
import type { ShortcutEvent } from "../lib/hotkeys/globalShortcut";
import { createNewQuickCaptureWindow } from "../lib/windows/createWindow";
import { getWindowByLabel } from "../lib/windows/findWindow";
import { type HotkeyRefusal, useRegisterGlobalHotkey } from "./useRegisterGlobalHotkey";

// Brings the capture window up and hides it again on its next loss of focus (its own, or the
// broadcast the capture window sends on Esc and on send). Each press adds one such listener.
async function showQuickCapture(): Promise<void> {
  const window = (await getWindowByLabel(QUICK_CAPTURE_WINDOW_LABEL)) ?? createNewQuickCaptureWindow();
  await window.show();
  await window.setFocus();
  await window.once("WindowBlurred", () => {
    window.hide().catch(reportError);
  });
}

// One function for the life of the page, so the registration is redone only for a new combination.
function onCaptureShortcut(event: ShortcutEvent): void {
  if (event.state !== "Pressed") return;
  showQuickCapture().catch(reportError);
}

export function useRegisterCaptureHotkey(quickCaptureHotkey: string | null | undefined): HotkeyRefusal | undefined {
  return useRegisterGlobalHotkey(quickCaptureHotkey, onCaptureShortcut);
}
