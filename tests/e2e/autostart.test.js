// Start at log-in on the real program: enabling it through the bridge writes the XDG autostart entry,
// and a start with that entry present (the first of the day) begins hidden.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { startSession } from './harness/session.js';
import { binaryPath, startJotspark, waitForWindow } from './harness/jotspark.js';
import { connectMainPage, inspectorServer } from './harness/inspector.js';
import { run } from './harness/processes.js';
import { windowGeometry, windowState } from './harness/x11.js';
import { waitFor } from './harness/wait.js';

const entryOf = (session) => path.join(session.folders.config, 'autostart', 'Jotspark.desktop');

// Calls a bridge operation from the page and returns { ok, value } or { ok: false, error }.
async function invoke(page, command) {
  const key = `__answer_${command.replace(/\W/g, '_')}_${Date.now()}`;
  await page.evaluate(`window.__JOTSPARK_BRIDGE__.invoke(${JSON.stringify(command)}).then(
    (value) => { window.${key} = { ok: true, value: value ?? null }; },
    (error) => { window.${key} = { ok: false, error: String(error) }; }); true`);
  return waitFor(() => page.evaluate(`window.${key}`), { what: `the answer to ${command}` });
}

// Ids of the windows titled `title`, mapped or not.
async function windowsTitled(session, title) {
  try {
    const out = await run('xdotool', ['search', '--name', `^${title}$`], { env: session.env });
    return out.split('\n').filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

test('enabling start at log-in writes a valid autostart entry naming the program', async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  const inspector = await inspectorServer();
  const program = await startJotspark(session, { env: inspector.env });
  await waitForWindow(session, program, 'Jotspark', { timeoutMs: 30000 });
  const page = await connectMainPage(t, inspector.port, { ready: 'document.getElementById("root").childElementCount > 0' });

  assert.deepEqual(await invoke(page, 'autostart|is_enabled'), { ok: true, value: false });
  assert.deepEqual(await invoke(page, 'autostart|enable'), { ok: true, value: null });
  assert.deepEqual(await invoke(page, 'autostart|is_enabled'), { ok: true, value: true });

  // The program's path stands bare in Exec unless it holds a character that the format reserves.
  const entry = await readFile(entryOf(session), 'utf8');
  const binary = await binaryPath();
  if (!/[\s"'\\><~|&;$*?#()`%]/.test(binary)) assert.equal(/^Exec=(.*)$/m.exec(entry)[1], binary);
  assert.equal(await run('desktop-file-validate', [entryOf(session)]), '');

  assert.deepEqual(await invoke(page, 'autostart|disable'), { ok: true, value: null });
  assert.equal(existsSync(entryOf(session)), false);
  assert.deepEqual(await invoke(page, 'autostart|is_enabled'), { ok: true, value: false });
  assert.equal(program.running, true);
});

test('with the entry present, the first start of the day begins hidden', async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  await mkdir(path.dirname(entryOf(session)), { recursive: true });
  await writeFile(entryOf(session), `[Desktop Entry]\nType=Application\nName=Jotspark\nExec="${await binaryPath()}"\n`);
  const inspector = await inspectorServer();
  const program = await startJotspark(session, { env: inspector.env });
  const page = await connectMainPage(t, inspector.port, { ready: 'document.getElementById("root").childElementCount > 0' });

  // The page has asked and stored this start; "main" is minimised (or, with the shell's handler,
  // hidden): either way it is not on screen.
  await waitFor(() => page.evaluate('localStorage.getItem("lastStartedDate") !== null'), {
    what: 'the start to be recorded',
  });
  await waitFor(async () => {
    const [id] = await windowsTitled(session, 'Jotspark');
    if (!id) return false;
    const state = await windowState(session, id);
    const { mapState } = await windowGeometry(session, id);
    return state.includes('_NET_WM_STATE_HIDDEN') || mapState !== 'IsViewable';
  }, { timeoutMs: 30000, what: '"main" to be hidden' });
  assert.equal(program.running, true);
});
