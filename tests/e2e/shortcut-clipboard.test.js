// The system-wide shortcut and clipboard facilities of the real program, called by its page through
// the bridge (run in the page through the inspector), with keys and clipboard from other X clients.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './harness/session.js';
import { startJotspark, waitForWindow } from './harness/jotspark.js';
import { inspectorServer, listPages, PageInspector } from './harness/inspector.js';
import { setClipboard } from './harness/clipboard.js';
import { run } from './harness/processes.js';
import { focusedWindow } from './harness/x11.js';
import { waitFor } from './harness/wait.js';

// The program with its main page, ready for script.
async function startWithPage(t) {
  const session = await startSession();
  t.after(() => session.stop());
  const inspector = await inspectorServer();
  const program = await startJotspark(session, { env: inspector.env });
  const main = await waitForWindow(session, program, 'Jotspark', { timeoutMs: 60000 });
  const [listed] = await waitFor(async () => {
    const pages = await listPages(inspector.port);
    return pages.length === 1 && pages[0].url.startsWith('app://localhost') && pages;
  }, { timeoutMs: 60000, what: 'the main page' });
  const page = await PageInspector.connect(inspector.port, listed.socketPath);
  t.after(() => page.close());
  await waitFor(() => page.evaluate('document.readyState === "complete"'), { timeoutMs: 60000, what: 'the page to load' });
  return { session, program, main, page };
}

// Starts a bridge call in the page; the outcome lands in window.__calls[name].
function startCall(page, name, command, argsExpression = '{}') {
  return page.evaluate(`(() => {
    window.__calls = window.__calls || {};
    window.__calls[${JSON.stringify(name)}] = { pending: true };
    window.__JOTSPARK_BRIDGE__.invoke(${JSON.stringify(command)}, ${argsExpression}).then(
      (value) => { window.__calls[${JSON.stringify(name)}] = { ok: true, value }; },
      (error) => { window.__calls[${JSON.stringify(name)}] = { ok: false, error: String(error) }; });
    return true;
  })()`);
}

async function call(page, command, argsExpression) {
  const name = `${command}#${Math.random()}`;
  await startCall(page, name, command, argsExpression);
  return waitFor(async () => {
    const outcome = await page.evaluate(`window.__calls[${JSON.stringify(name)}]`);
    return !outcome.pending && outcome;
  }, { timeoutMs: 30000, what: `the answer to ${command}` });
}

test('a shortcut the page registers reaches it, pressed then released, while another program has the focus', async (t) => {
  const { session, main, page } = await startWithPage(t);
  await page.evaluate(`(() => {
    window.__shortcutEvents = [];
    window.__shortcutChannel = window.__JOTSPARK_BRIDGE__.channel((event) => window.__shortcutEvents.push(event));
    return true;
  })()`);
  const registered = await call(page, 'global_shortcut|register',
    '{ shortcuts: ["CommandOrControl+Shift+K"], handler: window.__shortcutChannel }');
  assert.deepEqual(registered, { ok: true, value: null });
  assert.deepEqual(await call(page, 'global_shortcut|is_registered', '{ shortcut: "CommandOrControl+Shift+K" }'),
    { ok: true, value: true });

  // Another program's window takes the focus.
  session.spawn('xmessage', ['-name', 'other-program', 'another program']);
  const otherId = await waitFor(async () => (await run('xdotool', ['search', '--sync', '--onlyvisible', '--classname', 'other-program'],
    { env: session.env })).trim().split('\n')[0], { timeoutMs: 30000, what: 'the other program\'s window' });
  await run('xdotool', ['windowactivate', '--sync', otherId], { env: session.env });
  await waitFor(async () => (await focusedWindow(session)) !== main, { timeoutMs: 30000, what: 'the other window to take the focus' });

  await run('xdotool', ['key', 'ctrl+shift+k'], { env: session.env });
  const events = await waitFor(async () => {
    const received = await page.evaluate('window.__shortcutEvents');
    return received.length >= 2 && received;
  }, { timeoutMs: 30000, what: 'the shortcut events in the page' });
  assert.deepEqual(events, [
    { shortcut: 'CommandOrControl+Shift+K', state: 'Pressed' },
    { shortcut: 'CommandOrControl+Shift+K', state: 'Released' },
  ]);

  // Once unregistered, the key is the focused program's again.
  assert.deepEqual(await call(page, 'global_shortcut|unregister', '{ shortcuts: ["CommandOrControl+Shift+K"] }'),
    { ok: true, value: null });
  assert.deepEqual(await call(page, 'global_shortcut|is_registered', '{ shortcut: "CommandOrControl+Shift+K" }'),
    { ok: true, value: false });
});

test('the page reads the HTML another program copied, and "No string found" for a kind that is not there', async (t) => {
  const { session, page } = await startWithPage(t);
  const html = '<h1>Heading</h1><ul><li>gr\u00fc\u00df</li></ul><p><a href="https://example.test">link</a></p>';
  await setClipboard(session, html, { type: 'text/html' });
  assert.deepEqual(await call(page, 'clipboard|has_html'), { ok: true, value: true });
  assert.deepEqual(await call(page, 'clipboard|has_rtf'), { ok: true, value: false });
  assert.deepEqual(await call(page, 'clipboard|read_html'), { ok: true, value: html });
  assert.deepEqual(await call(page, 'clipboard|read_rtf'), { ok: false, error: 'No string found' });

  await setClipboard(session, 'plain <b & text');
  assert.deepEqual(await call(page, 'clipboard_manager|read_text'), { ok: true, value: 'plain <b & text' });
});
