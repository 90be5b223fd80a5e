// Starting the built program inside a session.
import { access, constants } from 'node:fs/promises';
import path from 'node:path';
import { run } from './processes.js';
import { findWindows } from './x11.js';
import { waitFor } from './wait.js';

export async function binaryPath() {
  const bin = process.env.JOTSPARK_BIN;
  if (!bin) throw new Error('JOTSPARK_BIN must name the built program (build/shell/jotspark)');
  const resolved = path.resolve(bin);
  await access(resolved, constants.X_OK);
  return resolved;
}

// The second-launch socket has a fixed path under /tmp: each session's copies get a /tmp of their own.
export async function startJotspark(session, { args = [], env = {}, stdout } = {}) {
  return session.spawn(await binaryPath(), args, { env, stdout, privateTmp: true });
}

// The id of the one mapped window titled `title`; fails early when the program ends meanwhile.
export async function waitForWindow(session, program, title, { timeoutMs = 20000 } = {}) {
  return waitFor(async () => {
    if (!program.running) {
      throw new Error(`the program ended (${JSON.stringify(program.exit)}) before showing "${title}":\n${program.stderr}`);
    }
    const ids = await findWindows(session, title);
    if (ids.length > 1) throw new Error(`${ids.length} windows are titled "${title}"`);
    return ids[0];
  }, { timeoutMs, what: `a window titled "${title}"` });
}

// Chooses "Quit" in the tray menu: a right click on the icon opens the menu, whose one item the
// first Down selects. Resolves with the program's exit.
export async function quitFromTray(session, program, icon) {
  const xdotool = (...args) => run('xdotool', args, { env: session.env });
  await xdotool('mousemove', String(icon.x), String(icon.y), 'click', '3');
  // Until the menu is up the keys go elsewhere; ask again until the program ends.
  await waitFor(async () => {
    await xdotool('key', 'Down', 'Return');
    return program.waitForExit(1000).then(() => true, () => false);
  }, { timeoutMs: 30000, what: 'the tray menu to take "Quit"' });
  return program.waitForExit(10000);
}
