import { onlineManager } from "@tanstack/react-query";

const FIRST_DELAY_MS = 2000;
const LONGEST_DELAY_MS = 60_000;

export interface ReachRetry {
  // The back end could not be reached: `check` runs again after the next delay (2 s, then twice as
  // long each time, at most a minute), or as soon as the page reports the network back.
  unreachable(): void;
  // The back end answered: nothing more is planned. True when it had been unreachable before.
  stop(): boolean;
}

export function createReachRetry(check: () => void): ReachRetry {
  let delayMs = FIRST_DELAY_MS;
  let waiting = false;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const runCheck = () => {
    clearTimeout(timer);
    timer = undefined;
    check();
  };
  onlineManager.subscribe((online) => {
    if (online && waiting) runCheck();
  });

  return {
    unreachable() {
      waiting = true;
      clearTimeout(timer);
      timer = setTimeout(runCheck, delayMs);
      delayMs = Math.min(delayMs * 2, LONGEST_DELAY_MS);
    },
    stop() {
      const wasWaiting = waiting;
      waiting = false;
      clearTimeout(timer);
      timer = undefined;
      delayMs = FIRST_DELAY_MS;
      return wasWaiting;
    },
  };
}
