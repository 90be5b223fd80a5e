// A start that fails before the event loop runs ends with code 101 and says why on standard error.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmod, copyFile } from 'node:fs/promises';
import path from 'node:path';
import { startSession } from './harness/session.js';
import { binaryPath, startJotspark } from './harness/jotspark.js';

test('without a display the application cannot be built: exit 101 with the reason', async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  const program = await startJotspark(session, { env: { DISPLAY: '' } });
  const exit = await program.waitForExit(15000);
  assert.deepEqual(exit, { code: 101, signal: null });
  assert.match(program.stderr, /^running the application failed: .+\n$/);
  assert.equal(program.stdout, '');
});

// The limit binds only a user other than root, and only when that user runs nothing else: the
// program runs as a user id of its own (setting one needs root, as CI runs).
test('a thread that cannot be started while the application is built: exit 101 with the reason', {
  skip: process.getuid() !== 0 && 'running as another user needs root',
}, async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  // A copy of the program where that user can run it, and a /tmp it can write the channel's files to.
  const program = path.join(session.folders.root, 'jotspark');
  await copyFile(await binaryPath(), program);
  await chmod(session.folders.root, 0o755);
  await chmod(session.folders.tmp, 0o1777);
  const user = String(3000000 + (process.pid % 1000000));
  const startWithThreads = async (limit) => {
    const limited = session.spawn('setpriv', [`--reuid=${user}`, `--regid=${user}`, '--clear-groups',
      'prlimit', `--nproc=${limit}`, '--', program], { privateTmp: true });
    return { exit: await limited.waitForExit(15000), stderr: limited.stderr, stdout: limited.stdout };
  };
  // How many threads the process has before the context is built depends on the system's
  // libraries (the web engine's loads with one of its own, and ends the process without it): the
  // limit rises until the context-creation thread starts, so that the first thread refused is one
  // the building of the application asks for.
  let limited;
  for (let limit = 2; limit <= 16; limit += 1) {
    limited = await startWithThreads(limit);
    if (!limited.stderr.includes('unable to create thread with 8MiB stack')) break;
    assert.deepEqual(limited.exit, { code: 101, signal: null }, limited.stderr);
  }
  assert.deepEqual(limited.exit, { code: 101, signal: null }, limited.stderr);
  assert.match(limited.stderr, /^running the application failed: Resource temporarily unavailable\n$/);
  assert.equal(limited.stdout, '');
});
