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

// Hands `call` to the client once the page has nothing else to do: the client's work for an
// event (its properties, its stored queue) would otherwise hold up what the event was recorded
// beside, such as a keystroke's save and the other windows that show it. Every call waits so,
// in the order made, and a second at the most.
function whenIdle(call: () => void): void {
  if (typeof requestIdleCallback === "function") requestIdleCallback(call, { timeout: 1000 });
  else setTimeout(call, 0);
}

// The one place usage events are recorded. An event keeps the time it was recorded at.
export function captureUsageEvent(name: UsageEventName, properties?: Record<string, unknown>): void {
  const timestamp = new Date();
  whenStarted(() => whenIdle(() => posthog.capture(name, properties, { timestamp })));
}

// Ties this page's later events to the signed-in user.
export function identifyUser(id: string, email: string | undefined): void {
  whenStarted(() => whenIdle(() => posthog.identify(id, { email })));
}

// The client the usage-analytics provider of `App` hands to the views.
export { posthog as usageClient };
