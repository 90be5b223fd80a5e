import { describe, expect, it, vi } from "vitest";
import { testEnv } from "../../__tests__/support/testEnv";
import { usageEventsUnderTest } from "./support/usageSink";

vi.mock("../env", async () => ({ env: (await import("../../__tests__/support/testEnv")).testEnv }));

const { sink, setupUsageEvents, page, usageClient } = await usageEventsUnderTest();
const { captured } = sink;

describe("usage events in a development build", () => {
  it("opt out at once, turn recording off and send nothing", async () => {
    testEnv.IS_DEV = true;
    await setupUsageEvents();
    expect(usageClient.has_opted_out_capturing()).toBe(true);
    expect(usageClient.config.disable_session_recording).toBe(true);
    page.captureUsageEvent("note_deleted", { note_id: 99 });

    // A second client of another project, not opted out, shows what reaches the sink meanwhile.
    const control = usageClient.init("phc_control", { api_host: testEnv.POSTHOG_HOST }, "control")!;
    control.capture("control_event");
    await vi.waitFor(() => expect(captured().map((event) => event.event)).toContain("control_event"), { timeout: 30_000, interval: 100 });
    // The client still asks for its feature flags; no event and no recording leave.
    const fromThisProject = sink.received().filter((entry) => JSON.stringify(entry).includes(testEnv.POSTHOG_KEY));
    expect(fromThisProject.filter((entry) => !/\/flags\/?$/.test(entry.path))).toEqual([]);
  }, 40_000);
});
