// The stand-in's usage-event sink with the page's analytics client pointed at it, and a signed-in
// session in the page's storage whose tokens must never reach the sink. The test file must mock
// the env module with testEnv; each file gets its own copy of the page's modules.
import { afterAll, beforeEach } from "vitest";
import { signInTokens, startStandIn } from "../../../__tests__/support/backEnd";
import { testEnv } from "../../../__tests__/support/testEnv";

export type CapturedEvent = { event: string; properties: Record<string, unknown> };
type PosthogSink = { path: string; events: CapturedEvent[] }[];

export async function startUsageSink() {
  const standIn = await startStandIn();
  testEnv.POSTHOG_HOST = `${standIn.url}/posthog`;
  const tokens = await signInTokens(standIn, "counted@example.com");
  const received = () => (standIn.state as unknown as { sinks: { posthog: PosthogSink } }).sinks.posthog;
  return {
    tokens,
    received,
    captured: () => received().flatMap((entry) => entry.events),
    holdSession: () => localStorage.setItem("sb-127-auth-token", JSON.stringify({ ...tokens, user: { id: "u-2" } })),
    close: () => standIn.close(),
  };
}

// The sink, held for the whole file and given the session before each test, and the page's
// usage-event modules loaded against it.
export async function usageEventsUnderTest() {
  const sink = await startUsageSink();
  afterAll(sink.close);
  beforeEach(sink.holdSession);
  const { setupUsageEvents } = await import("../../usageEventsSetup");
  const page = await import("../../usageEvents");
  // The client that setupUsageEvents loads and starts.
  const { default: usageClient } = await import("posthog-js");
  return { sink, setupUsageEvents, page, usageClient };
}
