// The desktop's notification server, played by a recorder on the session's bus: it owns
// org.freedesktop.Notifications and keeps what it was sent, so a test can read it back.
import path from 'node:path';
import { access, constants } from 'node:fs/promises';
import { waitFor } from './wait.js';

// Built beside the program: build/shell/jotspark → build/test-support/mock-notification-server.
export async function recorderPath() {
  const bin = process.env.JOTSPARK_BIN;
  if (!bin) throw new Error('JOTSPARK_BIN must name the built program (build/shell/jotspark)');
  const recorder = path.resolve(path.dirname(bin), '..', 'test-support', 'mock-notification-server');
  await access(recorder, constants.X_OK);
  return recorder;
}

// Resolves once the name is owned. `received()` lists { app_name, summary, body } in arrival order;
// `waitForCount(n)` waits until at least n have arrived and returns them.
export async function startNotificationServer(session) {
  const server = session.spawn(await recorderPath());
  const lines = () => server.stdout.split('\n').filter(Boolean).map((line) => JSON.parse(line));
  await waitFor(() => {
    if (!server.running) throw new Error(`the notification server ended: ${server.stderr.trim()}`);
    return lines().some((line) => line.ready);
  }, { timeoutMs: 15000, what: 'the notification server to own its name' });
  const received = () => lines().filter((line) => !line.ready);
  return {
    process: server,
    received,
    waitForCount: (count, { timeoutMs = 30000 } = {}) => waitFor(() => {
      const got = received();
      return got.length >= count && got;
    }, { timeoutMs, what: `${count} notification(s) at the server` }),
  };
}
