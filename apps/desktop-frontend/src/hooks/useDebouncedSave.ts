import { useCallback, useEffect, useRef } from "react";

export const SAVE_DELAY_MS = 300;

// Saves whose timer is still running, and saves already started and not yet settled, of every
// mounted view of this page.
const waitingSaves = new Set<() => void>();
const runningSaves = new Set<Promise<void>>();

// Starts every waiting save now and resolves once all saves have settled (sign-out waits for them,
// since the writes need the session it ends).
export function flushDebouncedSaves(): Promise<void> {
  for (const start of [...waitingSaves]) start();
  return Promise.all([...runningSaves]).then(() => undefined);
}

// Returns `schedule(value)`: each call starts or restarts the timer, and when it runs out `save` is
// called with the last value. A save still waiting when the view unmounts is started then, not
// dropped. Failures are the save's own business.
export function useDebouncedSave<T>(save: (value: T) => Promise<unknown>, delayMs = SAVE_DELAY_MS): (value: T) => void {
  const latestSave = useRef(save);
  useEffect(() => {
    latestSave.current = save;
  }, [save]);
  const waiting = useRef<{ value: T; timer: ReturnType<typeof setTimeout> }>(undefined);

  const start = useCallback(() => {
    const entry = waiting.current;
    if (!entry) return;
    waiting.current = undefined;
    clearTimeout(entry.timer);
    waitingSaves.delete(start);
    const running: Promise<void> = latestSave
      .current(entry.value)
      .then(
        () => undefined,
        () => undefined,
      )
      .finally(() => runningSaves.delete(running));
    runningSaves.add(running);
  }, []);

  useEffect(() => start, [start]);

  return useCallback(
    (value: T) => {
      if (waiting.current) clearTimeout(waiting.current.timer);
      waiting.current = { value, timer: setTimeout(start, delayMs) };
      waitingSaves.add(start);
    },
    [start, delayMs],
  );
}
