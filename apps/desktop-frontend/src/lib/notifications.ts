import { invoke } from "./bridge";
import { reportError } from "./errorReporting";

// Shows a system notification. Nobody waits for it; a notification that cannot be shown is
// reported rather than left as an unhandled rejection.
export function showNotification(title: string, body: string): void {
  invoke<void>("notification|notify", { title, body }).catch(reportError);
}
