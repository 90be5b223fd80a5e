import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { clipboardCaptureTitle } from "../captureTitle";

// A zone whose clock is far from UTC, so that a title in UTC time would show.
beforeAll(() => vi.stubEnv("TZ", "Pacific/Auckland"));
afterAll(() => vi.unstubAllEnvs());

describe("clipboard note title", () => {
  it.each([
    ["2027-01-03T09:05:00+13:00", "Clipboard note 09:05, 3 Jan"],
    ["2026-12-31T23:59:30+13:00", "Clipboard note 23:59, 31 Dec"],
    ["2027-05-01T00:07:00+12:00", "Clipboard note 00:07, 1 May"],
    ["2027-09-10T12:00:00+12:00", "Clipboard note 12:00, 10 Sep"],
  ])("a press at %s is titled %s", (at, title) => {
    expect(clipboardCaptureTitle(new Date(at))).toBe(title);
  });
});
