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

// The one place usage events are recorded.
export function captureUsageEvent(name: UsageEventName, properties?: Record<string, unknown>): void {
  posthog.capture(name, properties);
}

// Ties this page's later events to the signed-in user.
export function identifyUser(id: string, email: string | undefined): void {
  posthog.identify(id, { email });
}

// The client the usage-analytics provider of `App` hands to the views.
export { posthog as usageClient };
