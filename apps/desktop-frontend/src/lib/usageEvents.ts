import type { PostHog } from "posthog-js";

// Every usage event the program records.
export type UsageEventName =
  | "note_created"
  | "note_updated"
  | "note_deleted"
  | "note_sent_to_integrations"
  | "user_data_updated"
  | "clipboard_captured"
  | "note_pinned";

// What this module asks of the usage-analytics client.
export type UsageClient = Pick<PostHog, "capture" | "identify" | "reset">;

// The client is loaded and started after the page's first view (usageEventsSetup); this module
// does not load it, so that the first view does not wait for its code. Calls made earlier wait
// here, in their order, and keep the time they were made.
const waiting: ((client: UsageClient) => void)[] = [];
let startedClient: UsageClient | undefined;

function whenStarted(call: (client: UsageClient) => void): void {
  if (startedClient) call(startedClient);
  else waiting.push(call);
}

// Called once the client has been started: the waiting calls go to it now.
export function usageClientStarted(client: UsageClient): void {
  startedClient = client;
  for (const call of waiting.splice(0)) call(client);
}

// The client's work for an event (its properties, its stored queue) would hold up what the event
// was recorded beside, such as a keystroke's save and the other windows that show it: the calls
// wait until the page has been quiet for a moment, or the longest wait has passed, and are then
// handed over in the order they were made, one a turn of the page's loop (a few milliseconds of
// work each), so that a key pressed meanwhile is not held up by all of them. A new call meanwhile
// waits for quiet again; a page that goes away hands over every call at once.
const USAGE_QUIET_MS = 300;
const USAGE_LONGEST_WAIT_MS = 1000;
const handOver: (() => void)[] = [];
let handOverTimer: ReturnType<typeof setTimeout> | undefined;
let handOverBy = Infinity;

function handOverNow(): void {
  clearTimeout(handOverTimer);
  handOverTimer = undefined;
  handOverBy = Infinity;
  for (const waiting of handOver.splice(0)) waiting();
}
addEventListener("pagehide", handOverNow);

function handOverNext(): void {
  handOverTimer = undefined;
  handOver.shift()?.();
  if (handOver.length > 0) handOverTimer ??= setTimeout(handOverNext, 0);
  else handOverBy = Infinity;
}

function whenQuiet(call: () => void): void {
  handOver.push(call);
  const now = Date.now();
  if (handOverBy === Infinity) handOverBy = now + USAGE_LONGEST_WAIT_MS;
  clearTimeout(handOverTimer);
  handOverTimer = setTimeout(handOverNext, Math.max(0, Math.min(USAGE_QUIET_MS, handOverBy - now)));
}

// The one place usage events are recorded. An event keeps the time it was recorded at.
export function captureUsageEvent(name: UsageEventName, properties?: Record<string, unknown>): void {
  const timestamp = new Date();
  whenStarted((client) => whenQuiet(() => client.capture(name, properties, { timestamp })));
}

// Ties this page's later events to the signed-in user.
export function identifyUser(id: string, email: string | undefined): void {
  whenStarted((client) => whenQuiet(() => client.identify(id, { email })));
}

// This page's later events belong to no account (after a sign-out); the events recorded before
// keep the user they were recorded for.
export function forgetUsageUser(): void {
  whenStarted((client) => whenQuiet(() => client.reset()));
}
