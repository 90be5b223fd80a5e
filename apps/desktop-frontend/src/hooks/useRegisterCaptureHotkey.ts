import { QUICK_CAPTURE_WINDOW_LABEL } from "../lib/consts";
import { reportError } from "../lib/errorReporting";
import type { ShortcutEvent } from "../lib/hotkeys/globalShortcut";
import { createNewQuickCaptureWindow } from "../lib/windows/createWindow";
import { getWindowByLabel } from "../lib/windows/findWindow";
import { WindowHandle } from "../lib/windows/windowHandle";
import { type HotkeyRefusal, useRegisterGlobalHotkey } from "./useRegisterGlobalHotkey";

// Brings the capture window up and hides it again on its next loss of focus (its own, or the
// broadcast the capture window sends on Esc and on send). Each press adds one such listener.
// The show, the focus and the find leave together, in that order: the shell answers calls in the
// order they come, so a window that exists (every press but the first) is shown by the first
// message that reaches the shell instead of after three trips. When the find says there is no
// window, the show and focus sent before it failed for that reason: the window is requested,
// then shown and focused.
async function showQuickCapture(): Promise<void> {
  const expected = new WindowHandle(QUICK_CAPTURE_WINDOW_LABEL);
  const [shown, focused, found] = await Promise.allSettled([
    expected.show(),
    expected.setFocus(),
    getWindowByLabel(QUICK_CAPTURE_WINDOW_LABEL),
  ]);
  if (found.status === "rejected") throw found.reason;
  const window = found.value ?? createNewQuickCaptureWindow();
  if (found.value) {
    if (shown.status === "rejected") throw shown.reason;
    if (focused.status === "rejected") throw focused.reason;
  } else {
    await window.show();
    await window.setFocus();
  }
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
