import { useEffect } from "react";
import type { UnlistenFn } from "../lib/bridge";
import { QUICK_CAPTURE_WINDOW_LABEL } from "../lib/consts";
import { reportError } from "../lib/errorReporting";
import type { ShortcutEvent } from "../lib/hotkeys/globalShortcut";
import { createNewQuickCaptureWindow } from "../lib/windows/createWindow";
import { getWindowByLabel } from "../lib/windows/findWindow";
import { WindowHandle } from "../lib/windows/windowHandle";
import { type GlobalHotkey, useRegisterGlobalHotkey } from "./useRegisterGlobalHotkey";

const captureWindow = new WindowHandle(QUICK_CAPTURE_WINDOW_LABEL);

// The capture window hides on every loss of focus (its own, or the broadcast it sends on Esc and
// on send). One listener does it for as long as the shortcut is mounted; it is in place before
// the first show, so no loss of focus can come before it. A subscription that failed is made
// again at the next press, before the window is shown (which a failure again does not stop: the
// window hides itself on Esc and on send).
let hideListener: Promise<UnlistenFn> | undefined;

function armHideListener(): Promise<UnlistenFn> {
  hideListener ??= captureWindow.listen("WindowBlurred", () => {
    captureWindow.hide().catch(reportError);
  }).catch((error: unknown) => {
    hideListener = undefined;
    throw error;
  });
  return hideListener;
}

function disarmHideListener(): void {
  const armed = hideListener;
  hideListener = undefined;
  void armed?.then((unlisten) => unlisten()).catch(reportError);
}

// Brings the capture window up. The show, the focus and the find leave together, in that order:
// the shell answers calls in the order they come, so a window that exists (every press but the
// first) is shown by the first message that reaches the shell instead of after three trips. When
// the find says there is no window, the show and focus sent before it failed for that reason: the
// window is requested, then shown and focused.
async function showQuickCapture(): Promise<void> {
  await armHideListener().catch(reportError);
  const [shown, focused, found] = await Promise.allSettled([
    captureWindow.show(),
    captureWindow.setFocus(),
    getWindowByLabel(QUICK_CAPTURE_WINDOW_LABEL),
  ]);
  if (found.status === "rejected") throw found.reason;
  if (found.value) {
    if (shown.status === "rejected") throw shown.reason;
    if (focused.status === "rejected") throw focused.reason;
  } else {
    const window = createNewQuickCaptureWindow();
    await window.show();
    await window.setFocus();
  }
}

// One function for the life of the page, so the registration is redone only for a new combination.
function onCaptureShortcut(event: ShortcutEvent): void {
  if (event.state !== "Pressed") return;
  showQuickCapture().catch(reportError);
}

export function useRegisterCaptureHotkey(quickCaptureHotkey: string | null | undefined): GlobalHotkey {
  useEffect(() => {
    armHideListener().catch(reportError);
    return disarmHideListener;
  }, []);
  return useRegisterGlobalHotkey(quickCaptureHotkey, onCaptureShortcut);
}
