// A start that fails before the event loop runs ends with code 101 and says why on standard error.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './harness/session.js';
import { startJotspark } from './harness/jotspark.js';

test('without a display the application cannot be built: exit 101 with the reason', async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  const program = await startJotspark(session, { env: { DISPLAY: '' } });
  const exit = await program.waitForExit(15000);
  assert.deepEqual(exit, { code: 101, signal: null });
  assert.match(program.stderr, /^running the application failed: .+\n$/);
  assert.equal(program.stdout, '');
});
