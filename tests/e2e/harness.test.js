// The harness itself: a test that leaves processes or folders behind spoils every test after it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { clipboardTypes, readClipboard, setClipboard } from './harness/clipboard.js';
import { startCompositor, startTrayHost } from './harness/desktop.js';
import { startNotificationServer } from './harness/notifications.js';
import { run } from './harness/processes.js';
import { startSession } from './harness/session.js';
import { waitFor } from './harness/wait.js';
import { windowGeometry } from './harness/x11.js';

// A zombie has ended; it only waits for whoever inherited it to collect it.
const alive = (pid) => {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
};

test('a session is private and ends everything it started, grandchildren included', async () => {
  const session = await startSession();
  try {
    assert.match(session.display, /^:\d+$/);
    assert.notEqual(session.display, process.env.DISPLAY);
    for (const name of ['HOME', 'XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR']) {
      assert.ok(session.env[name].startsWith(session.folders.root), `${name} lies inside the session's folder`);
    }
    assert.notEqual(session.env.DBUS_SESSION_BUS_ADDRESS, process.env.DBUS_SESSION_BUS_ADDRESS);

    // A program that starts a helper of its own and ignores the polite signal.
    const pidFile = path.join(session.folders.root, 'helper.pid');
    const program = session.spawn('sh', ['-c', `trap '' TERM; sleep 300 & echo $! > ${pidFile}; wait`]);
    const helper = Number(await waitFor(async () => (await readFile(pidFile, 'utf8').catch(() => '')).trim(), {
      what: 'the helper to start',
    }));
    const started = [program.pid, helper];
    assert.ok(started.every(alive));

    await session.stop();
    await waitFor(() => !started.some(alive), { timeoutMs: 5000, what: 'every process to end' });
    assert.equal(existsSync(session.folders.root), false);
  } finally {
    await session.stop();
  }
});

test('programs started with a private /tmp share the session\'s folder there, and only that', async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  const name = `jotspark-e2e-marker-${process.pid}`;
  const writer = session.spawn('sh', ['-c', `echo written > /tmp/${name}`], { privateTmp: true });
  assert.equal((await writer.waitForExit(5000)).code, 0, writer.stderr);
  const reader = session.spawn('cat', [`/tmp/${name}`], { privateTmp: true });
  assert.equal((await reader.waitForExit(5000)).code, 0, reader.stderr);
  assert.equal(reader.stdout, 'written\n');
  assert.equal(existsSync(path.join(session.folders.tmp, name)), true);
  assert.equal(existsSync(path.join('/tmp', name)), false);

  // The session's own folders stay where the environment says they are.
  const home = session.spawn('sh', ['-c', 'echo at home > "$HOME/note" && ls "$XDG_RUNTIME_DIR"'], { privateTmp: true });
  assert.equal((await home.waitForExit(5000)).code, 0, home.stderr);
  assert.equal(readFileSync(path.join(session.folders.home, 'note'), 'utf8'), 'at home\n');
  assert.match(home.stdout, /^bus$/m);
});

test('a tray host and a compositor come up in the session and end with it', async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  const tray = await startTrayHost(session);
  const compositor = await startCompositor(session);
  assert.equal((await windowGeometry(session, tray.panel)).mapState, 'IsViewable');
  assert.ok(tray.process.running && compositor.process.running);
  await session.stop();
  assert.ok(!tray.process.running && !compositor.process.running);
});

test('the notification server records what the session bus brings it, in order', async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  const server = await startNotificationServer(session);
  const notify = (summary, body) => run('gdbus', ['call', '--session', '--dest', 'org.freedesktop.Notifications',
    '--object-path', '/org/freedesktop/Notifications', '--method', 'org.freedesktop.Notifications.Notify',
    // Arguments in GVariant text form, whose string escapes are JSON's.
    JSON.stringify('tester'), 'uint32 0', '""', JSON.stringify(summary), JSON.stringify(body), '@as []', '@a{sv} {}',
    'int32 -1'], { env: session.env });
  await notify('Success', 'first "quoted"\nline');
  await notify('Error', '');
  assert.deepEqual(await server.waitForCount(2), [
    { app_name: 'tester', summary: 'Success', body: 'first "quoted"\nline' },
    { app_name: 'tester', summary: 'Error', body: '' },
  ]);
});

test('the clipboard offers what a test put there under its type, and only that', async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  await setClipboard(session, '<b>bold</b>', { type: 'text/html' });
  assert.equal(await readClipboard(session, { type: 'text/html' }), '<b>bold</b>');
  assert.ok(!(await clipboardTypes(session)).includes('UTF8_STRING'));
  // A later owner replaces the first.
  await setClipboard(session, 'plain');
  assert.equal(await readClipboard(session), 'plain');
  assert.ok(!(await clipboardTypes(session)).includes('text/html'));
});
