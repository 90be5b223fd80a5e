import posthog from "posthog-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { captureUsageEvent, forgetUsageUser, identifyUser, usageClientStarted } from "../usageEvents";

vi.mock("posthog-js", () => ({ default: { capture: vi.fn(), identify: vi.fn(), reset: vi.fn() } }));

// What reached the client, in order.
function handedOver(): string[] {
  const captures = vi.mocked(posthog.capture).mock;
  const identities = vi.mocked(posthog.identify).mock;
  const resets = vi.mocked(posthog.reset).mock;
  const calls = [
    ...captures.invocationCallOrder.map((order, i) => ({ order, call: `capture ${captures.calls[i][0]}` })),
    ...identities.invocationCallOrder.map((order) => ({ order, call: "identify" })),
    ...resets.invocationCallOrder.map((order) => ({ order, call: "reset" })),
  ];
  return calls.sort((a, b) => a.order - b.order).map(({ call }) => call);
}

beforeEach(() => {
  vi.useFakeTimers({ now: new Date(2024, 3, 1, 12, 0, 0) });
  vi.mocked(posthog.capture).mockClear();
  vi.mocked(posthog.identify).mockClear();
  vi.mocked(posthog.reset).mockClear();
  usageClientStarted(posthog);
});

afterEach(() => {
  // Nothing waiting is left for the next case.
  vi.runAllTimers();
  vi.useRealTimers();
});

// Past the quiet moment: the calls go over one a turn of the loop.
const afterQuiet = (ms: number) => {
  vi.advanceTimersByTime(ms);
  vi.runAllTimers();
};

describe("handing usage events to the client", () => {
  it("waits for a quiet moment, then hands over every call in its order with the time it was recorded at", () => {
    captureUsageEvent("note_updated", { note_id: 1 });
    vi.advanceTimersByTime(200);
    identifyUser("u-1", "someone@example.com");
    captureUsageEvent("note_updated", { note_id: 2 });
    vi.advanceTimersByTime(200);
    expect(handedOver()).toEqual([]);

    afterQuiet(100);
    expect(handedOver()).toEqual(["capture note_updated", "identify", "capture note_updated"]);
    expect(vi.mocked(posthog.capture).mock.calls[0]).toEqual(["note_updated", { note_id: 1 }, { timestamp: new Date(2024, 3, 1, 12, 0, 0) }]);
    expect(vi.mocked(posthog.capture).mock.calls[1][2]).toEqual({ timestamp: new Date(2024, 3, 1, 12, 0, 0, 200) });
  });

  it("forgets the user between the events recorded before and after a sign-out", () => {
    identifyUser("u-1", "someone@example.com");
    captureUsageEvent("note_created", { note_id: 1 });
    forgetUsageUser();
    captureUsageEvent("note_created", { note_id: 2 });
    afterQuiet(300);
    expect(handedOver()).toEqual(["identify", "capture note_created", "reset", "capture note_created"]);
  });

  it("hands the waiting calls over one a turn of the page's loop, so that other work can come between them", () => {
    const between: string[][] = [];
    vi.mocked(posthog.capture).mockImplementationOnce(() => {
      setTimeout(() => between.push(handedOver()), 0);
      return undefined;
    });
    captureUsageEvent("note_updated", { note_id: 1 });
    captureUsageEvent("note_updated", { note_id: 2 });
    identifyUser("u-1", "someone@example.com");
    afterQuiet(300);
    expect(between).toEqual([["capture note_updated"]]);
    expect(handedOver()).toEqual(["capture note_updated", "capture note_updated", "identify"]);
  });

  it("hands over at once when the page goes away", () => {
    captureUsageEvent("note_deleted", { note_id: 3 });
    dispatchEvent(new PageTransitionEvent("pagehide"));
    expect(handedOver()).toEqual(["capture note_deleted"]);
  });

  it("hands over within a second while events keep coming", () => {
    for (let elapsed = 0; elapsed < 1000; elapsed += 100) {
      captureUsageEvent("note_updated", { note_id: elapsed });
      vi.advanceTimersByTime(100);
    }
    // The first went over at the second's end; the others follow, one a turn.
    expect(posthog.capture).toHaveBeenCalled();
    vi.runAllTimers();
    expect(posthog.capture).toHaveBeenCalledTimes(10);
  });
});
