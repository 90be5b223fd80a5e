import posthog from "posthog-js";

// The one place usage events are recorded. Names are snake_case ("note_created").
export function captureUsageEvent(name: string, properties?: Record<string, unknown>): void {
  posthog.capture(name, properties);
}

// Ties this page's later events to the signed-in user.
export function identifyUser(id: string, email: string | undefined): void {
  posthog.identify(id, { email });
}

// The client the usage-analytics provider of `App` hands to the views.
export { posthog as usageClient };
