// Polling for conditions that the X server or another process makes true in its own time.
import { setTimeout as sleep } from 'node:timers/promises';

// Calls `probe` until it returns something truthy and returns that. The default ceiling is
// generous: a loaded machine (a first-ever web-view start beside other suites) is slow.
// A probe may throw while the condition is not yet met; the last error is kept for the message.
export async function waitFor(probe, { timeoutMs = 30000, intervalMs = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() >= deadline) {
      const reason = lastError ? `: ${lastError.message}` : '';
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${reason}`);
    }
    await sleep(intervalMs);
  }
}
