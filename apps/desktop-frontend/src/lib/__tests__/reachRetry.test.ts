import { onlineManager } from "@tanstack/react-query";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { createReachRetry } from "../reachRetry";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  onlineManager.setOnline(true);
});

// The times, in seconds from the start, at which `check` ran while it kept finding no back end.
function checksWhileUnreachable(untilSeconds: number): number[] {
  const times: number[] = [];
  const retry = createReachRetry(() => {
    times.push(Date.now() / 1000);
    retry.unreachable();
  });
  vi.setSystemTime(0);
  retry.unreachable();
  vi.advanceTimersByTime(untilSeconds * 1000);
  retry.stop();
  return times;
}

it("checks again later and later, at most a minute apart", () => {
  expect(checksWhileUnreachable(300)).toEqual([2, 6, 14, 30, 62, 122, 182, 242]);
});

it("checks at once when the page reports the network back, and not after it was stopped", () => {
  const check = vi.fn();
  const retry = createReachRetry(check);
  retry.unreachable();
  onlineManager.setOnline(false);
  onlineManager.setOnline(true);
  expect(check).toHaveBeenCalledOnce();

  expect(retry.stop()).toBe(true);
  onlineManager.setOnline(false);
  onlineManager.setOnline(true);
  vi.advanceTimersByTime(120_000);
  expect(check).toHaveBeenCalledOnce();
  expect(retry.stop()).toBe(false);
});
