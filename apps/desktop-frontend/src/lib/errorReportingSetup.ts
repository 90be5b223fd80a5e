import * as Sentry from "@sentry/react";
import { useEffect } from "react";
import { env } from "./env";
import { reportError } from "./errorReporting";
import { scrubSecrets } from "./secretScrubbing";

// The feedback form: placed only where a view asks for it (useSentryFeedbackIntegration).
export const sentryFeedbackIntegration = Sentry.feedbackIntegration({
  autoInject: false,
  triggerLabel: "Send Feedback",
  formTitle: "Send Feedback",
  submitButtonLabel: "Send Feedback",
  messagePlaceholder: "Provide your feedback or describe an issue here.",
  enableScreenshot: false,
  colorScheme: "system",
  showBranding: true,
});

type Transport = ReturnType<typeof Sentry.makeFetchTransport>;
type Envelope = Parameters<Transport["send"]>[0];
type EnvelopeItem = [Record<string, unknown>, unknown];

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
}

// Every envelope is scrubbed of the sign-in's secrets on its way out. Items sent with a byte
// length (compressed replays, attachments) are left whole: replays are scrubbed per recording
// event before they are compressed.
function scrubbedEnvelope(envelope: Envelope): Envelope {
  const [headers, items] = envelope as unknown as [Record<string, unknown>, EnvelopeItem[]];
  const scrubbedItems = items.map(([itemHeaders, payload]) =>
    "length" in itemHeaders ? [itemHeaders, payload] : [itemHeaders, scrubSecrets(payload)],
  );
  return [scrubSecrets(headers), scrubbedItems] as unknown as Envelope;
}

function scrubbingTransport(options: Parameters<typeof Sentry.makeFetchTransport>[0]): Transport {
  const transport = Sentry.makeFetchTransport(options);
  return { ...transport, send: (envelope) => transport.send(scrubbedEnvelope(envelope)) };
}

// How the web view refuses a service worker for a page of the app-page scheme. The worker only
// ever serves pages over http or https, and the program works the same without it, so that
// refusal (an unhandled rejection of the page's registration script) is no fault to report.
const REFUSED_WORKER_REGISTRATION =
  "serviceWorker.register() must be called with a script URL whose protocol is either HTTP or HTTPS";

export function isRefusedWorkerRegistration(error: unknown, pageProtocol: string): boolean {
  return (
    pageProtocol !== "http:" &&
    pageProtocol !== "https:" &&
    error instanceof Error &&
    error.message === REFUSED_WORKER_REGISTRATION
  );
}

// Lets reports be matched to this build's source maps: the error-reporting client looks up the
// debug id of a script by the stack of an error made inside it.
function registerDebugId(debugId: string): void {
  const holder = globalThis as { _sentryDebugIds?: Record<string, string> };
  const stack = new Error().stack;
  if (stack) holder._sentryDebugIds = { ...holder._sentryDebugIds, [stack]: debugId };
}

// Sets up error reports, traces and feedback for this window. Called once per page, before the
// first render. Development builds send nothing. Session replays join with startSessionReplay.
export function setupSentry(): void {
  // The client takes the release from this global by default.
  (globalThis as { SENTRY_RELEASE?: { id: string } }).SENTRY_RELEASE = { id: env.SENTRY_RELEASE };
  registerDebugId(env.SENTRY_DEBUG_ID);
  Sentry.init({
    dsn: env.SENTRY_DSN,
    enabled: !env.IS_DEV,
    environment: env.IS_DEV ? "development" : "production",
    integrations: [
      Sentry.browserTracingIntegration(),
      sentryFeedbackIntegration,
    ],
    // Trace headers go only to the page's own origin.
    tracePropagationTargets: [new RegExp(`^${escapeRegExp(globalThis.location.origin)}(/|$)`), /^\/(?!\/)/],
    tracesSampleRate: 0.5,
    replaysSessionSampleRate: 0.1,
    replaysOnErrorSampleRate: 1.0,
    beforeSend: (event, hint) =>
      isRefusedWorkerRegistration(hint.originalException, globalThis.location.protocol) ? null : event,
    beforeBreadcrumb: (breadcrumb) => scrubSecrets(breadcrumb),
    transport: scrubbingTransport,
  });
}

// Loads and starts this window's session replays. Setting them up records the whole page and then
// every change of it, which would slow the first view down by a multiple of what it costs later:
// the page calls this once its first view is drawn, and the recorder's code is a chunk of its own,
// which the first view does not wait for. The recording starts with a full picture of the page as
// it is then.
export async function startSessionReplay(): Promise<void> {
  const { sessionReplayIntegration } = await import("./sessionReplay");
  Sentry.addIntegration(sessionReplayIntegration());
}

// Shows the feedback button (and, on demand, its form) while the calling view is mounted.
export function useSentryFeedbackIntegration(): void {
  useEffect(() => {
    let widget: ReturnType<typeof sentryFeedbackIntegration.createWidget> | undefined;
    try {
      widget = sentryFeedbackIntegration.createWidget();
    } catch (error) {
      reportError(error);
    }
    return () => widget?.removeFromDom();
  }, []);
}
