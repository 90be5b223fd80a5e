import { invoke } from "../bridge";
import { PINNED_NOTE_WINDOW_LABEL_PREFIX, QUICK_CAPTURE_WINDOW_LABEL } from "../consts";
import { captureUsageEvent } from "../usageEvents";
import { getWindowByLabel } from "./findWindow";
import { WindowHandle } from "./windowHandle";

// Options of a window-creation request: keys of the shell's window settings, in logical pixels.
// Options left out take the shell's defaults.
export interface WindowOptions {
  url: string;
  title?: string;
  width?: number;
  height?: number;
  center?: boolean;
  fullscreen?: boolean;
  maximized?: boolean;
  resizable?: boolean;
  minimizable?: boolean;
  maximizable?: boolean;
  closable?: boolean;
  decorations?: boolean;
  visible?: boolean;
  transparent?: boolean;
  alwaysOnTop?: boolean;
  skipTaskbar?: boolean;
  acceptFirstMouse?: boolean;
}

// Sends the creation request without waiting for it. The shell refuses a label in use and leaves
// that window as it is; the outcome is not looked at, so a refused request leaves no trace.
function requestWindow(label: string, options: WindowOptions): { handle: WindowHandle; sent: Promise<void> } {
  const sent = invoke<void>("webview|create_webview_window", { label, options }).catch(() => undefined);
  return { handle: new WindowHandle(label), sent };
}

// Callers check first that no quick-capture window exists.
export function createNewQuickCaptureWindow(): WindowHandle {
  return requestWindow(QUICK_CAPTURE_WINDOW_LABEL, {
    url: "/quick-capture",
    title: "Jotspark Quick Capture",
    height: 560,
    width: 700,
    fullscreen: false,
    center: true,
    resizable: false,
    minimizable: false,
    decorations: false,
    maximizable: false,
    closable: false,
    visible: false,
    skipTaskbar: true,
    acceptFirstMouse: true,
  }).handle;
}

// Labels whose creation request is still on its way, so that a second pin in the meantime does not
// count or request the window again.
const pinning = new Set<string>();

async function pinWindow(label: string, noteId: string) {
  if (await getWindowByLabel(label)) return undefined;
  captureUsageEvent("note_pinned", { note_id: noteId });
  return requestWindow(label, {
    url: `/pinned-note/${noteId}`,
    title: "Pinned note",
    height: 400,
    width: 300,
    maximized: false,
    decorations: false,
    visible: true,
    skipTaskbar: true,
    transparent: true,
    alwaysOnTop: true,
  });
}

// Opens the floating window of note `noteId` (decimal text); nothing when that window exists.
// Rejects when the windows cannot be listed.
export async function createNewPinnedNoteWindow(noteId: string): Promise<WindowHandle | undefined> {
  const label = `${PINNED_NOTE_WINDOW_LABEL_PREFIX}${noteId}`;
  if (pinning.has(label)) return undefined;
  pinning.add(label);
  const request = await pinWindow(label, noteId).catch((error: unknown) => {
    pinning.delete(label);
    throw error;
  });
  void (request?.sent ?? Promise.resolve()).then(() => pinning.delete(label));
  return request?.handle;
}
