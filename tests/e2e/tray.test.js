// The program lives in the tray: closing or minimising "main" hides it, the tray icon brings it
// back, and the tray's "Quit" is the program's own way to end.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './harness/session.js';
import { startTrayHost, trayIconCentre } from './harness/desktop.js';
import { quitFromTray, startJotspark, waitForWindow } from './harness/jotspark.js';
import { run } from './harness/processes.js';
import { activeWindow, findWindows, findWindowsOfProcess, windowGeometry, windowState } from './harness/x11.js';
import { waitFor } from './harness/wait.js';

const xdotool = (session, ...args) => run('xdotool', args, { env: session.env });

async function startInTray(t) {
  const session = await startSession();
  t.after(() => session.stop());
  const tray = await startTrayHost(session);
  const program = await startJotspark(session);
  const main = await waitForWindow(session, program, 'Jotspark');
  const icon = await trayIconCentre(session, tray);
  return { session, tray, program, main, icon };
}

const mapState = async (session, id) => (await windowGeometry(session, id)).mapState;

async function waitUntilHidden(session, program, id) {
  await waitFor(async () => (await mapState(session, id)) !== 'IsViewable', { what: '"main" to be hidden' });
  assert.equal(program.running, true, 'the program keeps running');
}

async function clickIcon(session, icon, button) {
  await xdotool(session, 'mousemove', String(icon.x), String(icon.y), 'click', String(button));
}

// A right click on the icon; resolves once the program has mapped the menu, so once it has handled
// everything that reached it before the click.
async function openMenu(session, program, icon) {
  const before = (await findWindowsOfProcess(session, program.pid)).length;
  await clickIcon(session, icon, 3);
  await waitFor(async () => (await findWindowsOfProcess(session, program.pid)).length > before, {
    what: 'the tray menu to open',
  });
}

test('closing "main" hides it and a left click on the tray icon shows and focuses it again', async (t) => {
  const { session, program, main, icon } = await startInTray(t);
  await waitFor(async () => (await activeWindow(session)) === main, { what: '"main" to be active' });
  // The window manager's close: openbox binds Alt+F4 to it.
  await xdotool(session, 'key', 'alt+F4');
  await waitUntilHidden(session, program, main);

  await clickIcon(session, icon, 1);
  await waitFor(async () => (await mapState(session, main)) === 'IsViewable', { what: '"main" to be shown' });
  // The left click also opens the menu; closing it gives the focus back to "main".
  await xdotool(session, 'key', 'Escape');
  await waitFor(async () => (await activeWindow(session)) === main, { what: '"main" to be focused' });
  assert.deepEqual(await findWindows(session, 'Jotspark'), [main], 'the same window, not a new one');
});

test('minimising "main" hides it; a right click only opens the menu', async (t) => {
  const { session, program, main, icon } = await startInTray(t);
  await xdotool(session, 'windowminimize', String(main));
  await waitUntilHidden(session, program, main);

  // The right click has been handled once its menu is mapped; "main" stays hidden.
  await openMenu(session, program, icon);
  assert.notEqual(await mapState(session, main), 'IsViewable');
  await xdotool(session, 'key', 'Escape');

  await clickIcon(session, icon, 1);
  await waitFor(async () => (await mapState(session, main)) === 'IsViewable', { what: '"main" to be shown' });
  assert.ok(!(await windowState(session, main)).includes('_NET_WM_STATE_HIDDEN'), 'no longer minimised');
});

test('"Quit" in the tray menu ends the program with exit code 0', async (t) => {
  const { session, program, icon } = await startInTray(t);
  assert.deepEqual(await quitFromTray(session, program, icon), { code: 0, signal: null });
  assert.equal(program.stderr, '');
});

test('after "main" is closed the program still takes second launches, and they leave "main" hidden', async (t) => {
  const { session, program, main, icon } = await startInTray(t);
  await waitFor(async () => (await activeWindow(session)) === main, { what: '"main" to be active' });
  await xdotool(session, 'key', 'alt+F4');
  await waitUntilHidden(session, program, main);

  const second = await startJotspark(session);
  assert.deepEqual(await second.waitForExit(15000), { code: 0, signal: null });
  await waitFor(() => program.stdout.includes('a new app instance was opened with '), {
    what: 'the running copy\'s line',
  });
  await openMenu(session, program, icon);
  assert.notEqual(await mapState(session, main), 'IsViewable');
});

test('without a tray host, a second launch without a link brings "main" back', async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  const program = await startJotspark(session);
  const main = await waitForWindow(session, program, 'Jotspark');
  await waitFor(async () => (await activeWindow(session)) === main, { what: '"main" to be active' });
  await xdotool(session, 'key', 'alt+F4');
  await waitUntilHidden(session, program, main);

  const second = await startJotspark(session);
  assert.deepEqual(await second.waitForExit(15000), { code: 0, signal: null });
  await waitFor(async () => (await mapState(session, main)) === 'IsViewable', { what: '"main" to be shown' });
  await waitFor(async () => (await activeWindow(session)) === main, { what: '"main" to be focused' });
});
