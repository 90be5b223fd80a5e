// The restart after an update, on the real program: the running copy gives its second-launch socket
// up, starts a new copy of itself (without a sign-in link it was started with) and ends with 0.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { startSession } from './harness/session.js';
import { binaryPath, startJotspark, waitForWindow } from './harness/jotspark.js';
import { connectMainPage, inspectorServer } from './harness/inspector.js';
import { copiesOf } from './harness/processes.js';
import { findWindowsOfProcess } from './harness/x11.js';
import { waitFor } from './harness/wait.js';

test('process|restart starts a new copy that listens in place of the old one, which ends with 0', async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  const binary = await binaryPath();
  const socket = path.join(session.folders.tmp, 'com_jotspark_si.sock');
  const inspector = await inspectorServer();
  const link = 'jotspark://notion.login-callback#access_token=old&refresh_token=old&provider_token=old';
  const first = await startJotspark(session, { args: ['--keep-me', link], env: inspector.env });
  await waitForWindow(session, first, 'Jotspark', { timeoutMs: 30000 });
  assert.ok(existsSync(socket));
  const page = await connectMainPage(t, inspector.port);

  // The page's promise never settles: the process that would answer it ends.
  await page.evaluate(`window.__JOTSPARK_BRIDGE__.invoke('process|restart').catch((e) => { window.__restartFailed = String(e); }); true`)
    .catch(() => {}); // the inspector connection may go with the process
  assert.deepEqual(await first.waitForExit(30000), { code: 0, signal: null });

  const [next] = await waitFor(async () => {
    const copies = (await copiesOf(binary)).filter(({ pid }) => pid !== first.pid);
    return copies.length === 1 && copies;
  }, { timeoutMs: 30000, what: 'the new copy' });
  assert.deepEqual(next.args, [binary, '--keep-me'], 'the same program, without the sign-in link');
  await waitFor(async () => (await findWindowsOfProcess(session, next.pid)).length > 0, {
    timeoutMs: 30000,
    what: 'the new copy to show "main"',
  });
  await waitFor(() => existsSync(socket), { what: 'the new copy to listen' });

  // A launch now reaches the new copy and ends with 0 (it would find nobody if the old socket stayed).
  const third = await startJotspark(session, { args: ['after the restart'] });
  assert.deepEqual(await third.waitForExit(15000), { code: 0, signal: null });
  assert.ok((await copiesOf(binary)).some(({ pid }) => pid === next.pid), 'the new copy still runs');
});
