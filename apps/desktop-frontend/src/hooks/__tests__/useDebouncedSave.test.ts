import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushDebouncedSaves, SAVE_DELAY_MS, useDebouncedSave } from "../useDebouncedSave";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function mountSave(save = vi.fn((_value: number) => Promise.resolve())) {
  const hook = renderHook(() => useDebouncedSave(save));
  return { save, schedule: (value: number) => act(() => hook.result.current(value)), unmount: hook.unmount };
}

describe("debounced save", () => {
  it("writes the last value once, 300 ms after the last change", () => {
    const { save, schedule } = mountSave();
    for (const value of [75, 60, 45, 35]) {
      schedule(value);
      vi.advanceTimersByTime(SAVE_DELAY_MS - 1);
    }
    expect(save).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(save.mock.calls).toEqual([[35]]);
    vi.advanceTimersByTime(10 * SAVE_DELAY_MS);
    expect(save).toHaveBeenCalledOnce();
  });

  it("writes again for a change after the write", () => {
    const { save, schedule } = mountSave();
    schedule(1);
    vi.advanceTimersByTime(SAVE_DELAY_MS);
    schedule(2);
    vi.advanceTimersByTime(SAVE_DELAY_MS);
    expect(save.mock.calls).toEqual([[1], [2]]);
  });

  it("writes a waiting value when the view unmounts, and nothing more later", () => {
    const { save, schedule, unmount } = mountSave();
    schedule(5);
    unmount();
    expect(save.mock.calls).toEqual([[5]]);
    vi.advanceTimersByTime(10 * SAVE_DELAY_MS);
    expect(save).toHaveBeenCalledOnce();
  });

  it("writes nothing at unmount when nothing waits", () => {
    const { save, unmount } = mountSave();
    unmount();
    expect(save).not.toHaveBeenCalled();
  });

  it("on a flush, starts every waiting save at once and resolves when all have settled", async () => {
    let finish!: () => void;
    const slow = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const failing = vi.fn(() => Promise.reject(new Error("offline")));
    const first = mountSave(slow);
    const second = mountSave(failing);
    first.schedule(1);
    second.schedule(2);

    let flushed = false;
    const flush = flushDebouncedSaves().then(() => (flushed = true));
    expect(slow.mock.calls).toEqual([[1]]);
    expect(failing.mock.calls).toEqual([[2]]);
    await vi.advanceTimersByTimeAsync(0);
    expect(flushed).toBe(false);
    finish();
    await flush;
    expect(flushed).toBe(true);
    vi.advanceTimersByTime(10 * SAVE_DELAY_MS);
    expect(slow).toHaveBeenCalledOnce();
    expect(failing).toHaveBeenCalledOnce();
  });
});
