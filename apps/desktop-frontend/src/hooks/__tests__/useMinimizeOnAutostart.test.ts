import { renderHook } from "@testing-library/react";
import { beforeEach, expect, it, vi } from "vitest";
import { installFakeShell, settle } from "../../lib/__tests__/fakeShell";
import { reportError } from "../../lib/errorReporting";
import { LAST_STARTED_KEY, useMinimizeOnAutostart } from "../useMinimizeOnAutostart";

vi.mock("../../lib/errorReporting", () => ({ reportError: vi.fn() }));

// A zone away from UTC, so that local midnight and UTC midnight differ.
process.env.TZ = "America/New_York";
const NOW = new Date(2026, 2, 1, 9, 30, 0, 123);
const earlierToday = new Date(2026, 2, 1, 0, 0, 0, 1).toISOString();
const lateYesterday = new Date(2026, 1, 28, 23, 59, 0, 0).toISOString();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  localStorage.clear();
  vi.mocked(reportError).mockClear();
});

async function startWindow(label: string, { startsAtLogin, lastStarted }: { startsAtLogin: boolean; lastStarted?: string }) {
  const shell = installFakeShell(label, ["main", label]);
  shell.handle("autostart|is_enabled", () => startsAtLogin);
  if (lastStarted !== undefined) localStorage.setItem(LAST_STARTED_KEY, lastStarted);
  renderHook(() => useMinimizeOnAutostart());
  if (label === "main") await vi.waitFor(() => expect(localStorage.getItem(LAST_STARTED_KEY)).toBe(NOW.toISOString()));
  await settle();
  return shell;
}

it.each([
  ["start at log-in, no earlier start", true, undefined, true],
  ["start at log-in, started earlier today", true, earlierToday, false],
  ["start at log-in, last started yesterday 23:59", true, lateYesterday, true],
  ["start at log-in, stored text that is not a date", true, "last Tuesday-ish", false],
  ["no start at log-in, no earlier start", false, undefined, false],
  ["no start at log-in, last started yesterday", false, lateYesterday, false],
])("main window, %s: minimised = %s, start time stored", async (_case, startsAtLogin, lastStarted, minimised) => {
  const shell = await startWindow("main", { startsAtLogin, lastStarted });
  expect(shell.callsOf("window|minimize")).toEqual(minimised ? [{ label: "main" }] : []);
  expect(localStorage.getItem(LAST_STARTED_KEY)).toBe("2026-03-01T14:30:00.123Z");
});

it.each(["quick-capture", "pinned-note-4"])("the %s window never minimises nor stores a start", async (label) => {
  const shell = await startWindow(label, { startsAtLogin: true });
  expect(shell.callsOf("autostart|is_enabled")).toEqual([]);
  expect(shell.callsOf("window|minimize")).toEqual([]);
  expect(localStorage.getItem(LAST_STARTED_KEY)).toBeNull();
});

it("reports a failed step and then stores nothing", async () => {
  const shell = installFakeShell("main");
  shell.handle("autostart|is_enabled", () => {
    throw "the login items cannot be read";
  });
  localStorage.setItem(LAST_STARTED_KEY, lateYesterday);
  renderHook(() => useMinimizeOnAutostart());
  await vi.waitFor(() => expect(reportError).toHaveBeenCalled());
  expect(String(vi.mocked(reportError).mock.calls[0][0])).toContain("the login items cannot be read");
  expect(shell.callsOf("window|minimize")).toEqual([]);
  expect(localStorage.getItem(LAST_STARTED_KEY)).toBe(lateYesterday);
});
