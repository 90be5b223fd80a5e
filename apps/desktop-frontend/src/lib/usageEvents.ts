import posthog from "posthog-js";

// The one place usage events are recorded. Names are snake_case ("note_created").
export function captureUsageEvent(name: string, properties?: Record<string, unknown>): void {
  posthog.capture(name, properties);
}

// The client the usage-analytics provider of `App` hands to the views.
export { posthog as usageClient };
