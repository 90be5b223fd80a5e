import { describe, expect, it, vi } from "vitest";
import { testEnv } from "../../__tests__/support/testEnv";
import { type CapturedEvent, usageEventsUnderTest } from "./support/usageSink";

vi.mock("../env", async () => ({ env: (await import("../../__tests__/support/testEnv")).testEnv }));

const { sink, setupUsageEvents, page, usageClient } = await usageEventsUnderTest();
const { tokens, captured } = sink;

describe("usage events in a production build", () => {
  it("go out with their properties, scrubbed of every token, those recorded before the start too", async () => {
    testEnv.IS_DEV = false;
    const beforeStart = Date.now();
    page.captureUsageEvent("note_deleted", { note_id: 4 });
    await setupUsageEvents();
    expect(usageClient.has_opted_out_capturing()).toBe(false);
    expect(usageClient.config).toMatchObject({ api_host: testEnv.POSTHOG_HOST, session_recording: { maskAllInputs: true, maskTextSelector: "*" } });
    page.identifyUser("u-2", "counted@example.com");
    page.captureUsageEvent("note_created", { note_id: 5 });
    page.captureUsageEvent("note_pinned", { note_id: "5" });
    page.captureUsageEvent("user_data_updated", { theme: "dark", leaked: `Bearer ${tokens.provider_token}`, refresh_token: tokens.refresh_token });

    // Each may come in a batch of its own.
    await vi.waitFor(
      () => expect(captured().map((event) => event.event)).toEqual(expect.arrayContaining(["note_deleted", "note_created", "note_pinned", "user_data_updated"])),
      { timeout: 30_000, interval: 100 },
    );
    const byName = Object.fromEntries(captured().map((event) => [event.event, event.properties]));
    expect(byName.note_created).toMatchObject({ note_id: 5, distinct_id: "u-2", token: testEnv.POSTHOG_KEY });
    expect(byName.note_pinned).toMatchObject({ note_id: "5" });
    // Recorded before the client started: it goes out with the time it was recorded at.
    const early = captured().find((event) => event.event === "note_deleted")!;
    expect(early.properties).toMatchObject({ note_id: 4 });
    const recordedAt = Date.parse((early as CapturedEvent & { timestamp: string }).timestamp);
    expect(recordedAt).toBeGreaterThanOrEqual(beforeStart);
    expect(recordedAt).toBeLessThanOrEqual(Date.now());
    expect(byName.user_data_updated).toMatchObject({ theme: "dark", leaked: "Bearer [Filtered]", refresh_token: "[Filtered]" });
    const everything = JSON.stringify(sink.received());
    for (const secret of [tokens.access_token, tokens.refresh_token, tokens.provider_token]) expect(everything).not.toContain(secret);
  }, 40_000);
});
