// Where the windows were survives the program: "Quit" and the system's end write the window-state
// file, the next start puts "main" back before it is first shown, and no interrupted save leaves
// a file that cannot be read.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startSession } from './harness/session.js';
import { startTrayHost, trayIconCentre } from './harness/desktop.js';
import { quitFromTray, startJotspark, waitForWindow } from './harness/jotspark.js';
import { inspectorServer, listPages, PageInspector } from './harness/inspector.js';
import { run } from './harness/processes.js';
import { frameGeometry, windowGeometry, windowState } from './harness/x11.js';
import { waitFor } from './harness/wait.js';

const stateFile = (session) => path.join(session.folders.config, 'com.jotspark', '.window-state.json');

// The fields of a record, in the order the file writes them.
const FIELDS = ['width', 'height', 'x', 'y', 'prev_x', 'prev_y', 'maximized', 'visible', 'decorated', 'fullscreen'];

// The file's text for these records, as the program writes it.
function fileText(records) {
  const entries = Object.entries(records).map(([label, record]) => {
    const lines = FIELDS.map((name) => `    "${name}": ${record[name]}`);
    return `  "${label}": {\n${lines.join(',\n')}\n  }`;
  });
  return entries.length ? `{\n${entries.join(',\n')}\n}` : '{}';
}

const record = (fields) => ({ prev_x: 0, prev_y: 0, maximized: false, visible: true, decorated: true, fullscreen: false, ...fields });

async function startWithTray(t, { env } = {}) {
  const session = await startSession();
  t.after(() => session.stop());
  const tray = await startTrayHost(session);
  return { session, tray, env };
}

async function launch(session, tray, env) {
  const program = await startJotspark(session, { env });
  const main = await waitForWindow(session, program, 'Jotspark');
  const icon = await trayIconCentre(session, tray);
  return { program, main, icon };
}

test('"Quit" writes the window-state file in its exact form, with the size and outer position of "main"', async (t) => {
  const { session, tray } = await startWithTray(t);
  const { program, main, icon } = await launch(session, tray);
  const before = await frameGeometry(session, main);
  // Moved by the user to a place of their own.
  await run('xdotool', ['windowmove', String(main), '400', '300'], { env: session.env });
  const frame = await waitFor(async () => {
    const at = await frameGeometry(session, main);
    return at.x === 400 && at.y === 300 && at;
  }, { what: '"main" to move' });
  const inner = await windowGeometry(session, main);

  assert.deepEqual(await quitFromTray(session, program, icon), { code: 0, signal: null });
  assert.equal(await readFile(stateFile(session), 'utf8'),
    fileText({ main: record({ width: inner.width, height: inner.height, x: frame.x, y: frame.y, prev_x: before.x, prev_y: before.y }) }));
});

test('the next start puts "main" where the file says before it is first shown, and keeps prev_x and prev_y', async (t) => {
  const { session, tray } = await startWithTray(t);
  const saved = fileText({ main: record({ width: 640, height: 480, x: 300, y: 150, prev_x: 21, prev_y: 42 }) });
  await mkdir(path.dirname(stateFile(session)), { recursive: true });
  await writeFile(stateFile(session), saved);

  const { program, main, icon } = await launch(session, tray);
  // Seen at once where it belongs, at the size it had.
  const [frame, inner] = [await frameGeometry(session, main), await windowGeometry(session, main)];
  assert.deepEqual([frame.x, frame.y, inner.width, inner.height], [300, 150, 640, 480]);

  // The window manager reports that placement once it maps the window, so before the clicks of
  // "Quit" reach the program (the X server keeps its events in order): those reports are no move
  // of the user's and leave the file as it was.
  assert.deepEqual(await quitFromTray(session, program, icon), { code: 0, signal: null });
  assert.equal(await readFile(stateFile(session), 'utf8'), saved);
});

test('"main" saved maximised comes back maximised, and keeps where it was before it was maximised', async (t) => {
  const { session, tray } = await startWithTray(t);
  // The maximised place is no longer where it was (a panel came or went since).
  const saved = { width: 640, height: 480, x: 0, y: 32, prev_x: 300, prev_y: 150, maximized: true };
  await mkdir(path.dirname(stateFile(session)), { recursive: true });
  await writeFile(stateFile(session), fileText({ main: record(saved) }));

  const { program, main, icon } = await launch(session, tray);
  await waitFor(async () => (await windowState(session, main)).includes('_NET_WM_STATE_MAXIMIZED_HORZ'), {
    what: '"main" to be maximised',
  });
  const frame = await frameGeometry(session, main);
  assert.deepEqual(await quitFromTray(session, program, icon), { code: 0, signal: null });
  assert.equal(await readFile(stateFile(session), 'utf8'),
    fileText({ main: record({ ...saved, x: frame.x, y: frame.y }) }));
});

test('the system\'s end (SIGTERM) also saves the windows and removes the second-launch socket', async (t) => {
  const { session, tray } = await startWithTray(t);
  const { program, main } = await launch(session, tray);
  const socket = path.join(session.folders.tmp, 'com_jotspark_si.sock');
  assert.ok(existsSync(socket));
  await run('xdotool', ['windowsize', String(main), '700', '500'], { env: session.env });
  await waitFor(async () => (await windowGeometry(session, main)).width === 700, { what: '"main" to be resized' });

  process.kill(program.pid, 'SIGTERM');
  assert.deepEqual(await program.waitForExit(15000), { code: 0, signal: null });
  const text = await readFile(stateFile(session), 'utf8');
  assert.match(text, /^\{\n  "main": \{\n    "width": 700,\n    "height": 500,\n/);
  assert.equal(existsSync(socket), false);
});

// The temporary files that saves in progress write beside the window-state file.
const temporaries = async (session) =>
  (await readdir(path.dirname(stateFile(session)))).filter((name) => name.startsWith('.window-state.json.tmp-'));

test('a program killed while it saves over and over leaves the old file or a new one, never a broken one, and the next start clears what the save left', async (t) => {
  const { session } = await startWithTray(t);
  const inspector = await inspectorServer();
  const placed = fileText({ main: record({ width: 640, height: 480, x: 300, y: 150 }) });
  await mkdir(path.dirname(stateFile(session)), { recursive: true });
  await writeFile(stateFile(session), placed);

  // A save cut short in an earlier life, besides those the kills below leave.
  const leftOver = [...await temporaries(session), '.window-state.json.tmp-999999999-0'];
  await writeFile(path.join(path.dirname(stateFile(session)), leftOver.at(-1)), '{\n  "main": {');
  // Starts the program and checks that the files the killed saves left are gone once it is up.
  const startClearing = async (what) => {
    const program = await startJotspark(session, { env: inspector.env });
    await waitForWindow(session, program, 'Jotspark');
    const remaining = (await temporaries(session)).filter((name) => leftOver.includes(name));
    assert.deepEqual(remaining, [], `${what}: the temporary files of the killed saves are gone`);
    return program;
  };
  for (let round = 0; round < 5; round += 1) {
    const program = await startClearing(`round ${round}`);
    const [listed] = await waitFor(() => listPages(inspector.port).then((pages) => pages.length && pages), {
      what: 'the inspector to list the page',
    });
    const page = await PageInspector.connect(inspector.port, listed.socketPath);
    await waitFor(() => page.evaluate('!!window.__JOTSPARK_BRIDGE__'), { what: 'the bridge in the page' });
    await page.evaluate(`window.__saves = 0;
      (async () => {
        for (;;) {
          await window.__JOTSPARK_BRIDGE__.invoke('window_state|save_window_state', { flags: 63 });
          window.__saves += 1;
        }
      })();`);
    await waitFor(() => page.evaluate('window.__saves >= 20'), { what: 'the saves to run' });
    await sleep(Math.floor(Math.random() * 50)); // a different moment of a save each round
    page.close();
    process.kill(program.pid, 'SIGKILL');
    await program.waitForExit(10000);
    await program.stop();

    const text = await readFile(stateFile(session), 'utf8');
    const parsed = JSON.parse(text); // throws on a truncated file
    assert.deepEqual(Object.keys(parsed.main), FIELDS, `round ${round}`);
    leftOver.splice(0, leftOver.length, ...await temporaries(session));
  }
  await (await startClearing('the start after the last kill')).stop();
});
