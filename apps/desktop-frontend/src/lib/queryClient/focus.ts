import { focusManager } from "@tanstack/react-query";
import { listenToWindowFocus } from "../events/windowFocus";

// The layer's own focus detection (page visibility and focus) is replaced by the shell's focus
// events of every window, so the program counts as focused while any of its windows is. Until the
// first event, the library's fallback applies: focused while the page is visible.
export function trackWindowFocus(): void {
  focusManager.setEventListener((setFocused) => listenToWindowFocus(setFocused));
}
