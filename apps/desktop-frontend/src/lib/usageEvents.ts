import posthog from "posthog-js";

// Every usage event the program records.
export type UsageEventName =
  | "note_created"
  | "note_updated"
  | "note_deleted"
  | "note_sent_to_integrations"
  | "user_data_updated"
  | "clipboard_captured"
  | "note_pinned";

// The client is started after the page's first view (usageEventsSetup); it drops what it is
// given before. Calls made earlier wait here, in their order, and keep the time they were made.
const waiting: (() => void)[] = [];
let started = false;

function whenStarted(call: () => void): void {
  if (started) call();
  else waiting.push(call);
}

// Called once the client has been started: the waiting calls go to it now.
export function usageClientStarted(): void {
  started = true;
  for (const call of waiting.splice(0)) call();
}

// The one place usage events are recorded.
export function captureUsageEvent(name: UsageEventName, properties?: Record<string, unknown>): void {
  const timestamp = new Date();
  whenStarted(() => posthog.capture(name, properties, { timestamp }));
}

// Ties this page's later events to the signed-in user.
export function identifyUser(id: string, email: string | undefined): void {
  whenStarted(() => posthog.identify(id, { email }));
}

// The client the usage-analytics provider of `App` hands to the views.
export { posthog as usageClient };
