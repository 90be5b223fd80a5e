// A copy started while another runs hands its arguments over and ends, before showing anything.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { startSession } from './harness/session.js';
import { binaryPath, startJotspark, waitForWindow } from './harness/jotspark.js';
import { waitFor } from './harness/wait.js';

test('a second launch ends with 0 and writes nothing; the running copy prints its arguments once', async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  const first = await startJotspark(session);
  await waitForWindow(session, first, 'Jotspark');
  assert.ok(existsSync(path.join(session.folders.tmp, 'com_jotspark_si.sock')), 'the running copy listens');

  const second = await startJotspark(session, { args: ['alpha', 'two words'] });
  assert.deepEqual(await second.waitForExit(15000), { code: 0, signal: null });
  assert.deepEqual([second.stdout, second.stderr], ['', '']);

  const bin = await binaryPath();
  const line = `a new app instance was opened with ["${bin}", "alpha", "two words"] and the deep link event was already triggered\n`;
  await waitFor(() => first.stdout === line, { timeoutMs: 5000, what: `the running copy to print ${line}` })
    .catch(() => assert.equal(first.stdout, line));
  assert.equal(first.running, true);
});
