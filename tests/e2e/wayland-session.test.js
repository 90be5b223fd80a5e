// In a Wayland session (WAYLAND_DISPLAY names a running compositor, GDK_BACKEND is not set) the
// program still opens on the X display, where its tray icon and system-wide shortcuts work.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { startSession } from './harness/session.js';
import { startJotspark, waitForWindow } from './harness/jotspark.js';
import { connectMainPage, inspectorServer } from './harness/inspector.js';
import { evaluateAsync } from './harness/page-script.js';
import { waitFor } from './harness/wait.js';

// A headless Weston in the session's runtime folder, the compositor of a Wayland session.
async function startWayland(session, name = 'wayland-jotspark') {
  const weston = session.spawn('weston', ['--backend=headless-backend.so', `--socket=${name}`, '--idle-time=0']);
  await waitFor(() => {
    if (!weston.running) throw new Error(`weston ended: ${weston.stderr.trim()}`);
    return existsSync(path.join(session.folders.runtime, name)) && /launching '.*weston-desktop-shell'/.test(weston.stderr);
  }, { timeoutMs: 30000, what: 'weston to listen' });
  return name;
}

test('in a Wayland session the program opens on the X display and registers its shortcuts there', async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  assert.equal(session.env.GDK_BACKEND, undefined);
  const waylandDisplay = await startWayland(session);
  const inspector = await inspectorServer();
  const program = await startJotspark(session, { env: { ...inspector.env, WAYLAND_DISPLAY: waylandDisplay } });
  await waitForWindow(session, program, 'Jotspark', { timeoutMs: 60000 });

  const page = await connectMainPage(t, inspector.port);
  const registered = await evaluateAsync(page, `window.__JOTSPARK_BRIDGE__.invoke('global_shortcut|register',
    { shortcuts: ['CommandOrControl+Shift+K'], handler: window.__JOTSPARK_BRIDGE__.channel(() => {}) })`);
  assert.equal(registered, null);
  assert.equal(program.running, true);
});
