// Parts of a desktop that some tests need beside the window manager: a tray host and a compositor.
// Each runs inside the session and ends with it.
import { run } from './processes.js';
import { waitFor } from './wait.js';

const xdotool = (session, args) => run('xdotool', args, { env: session.env }).catch(() => '');

// trayer, docked at the top right, as wide as its icons. Resolves once its panel is mapped (it owns
// the tray selection by then); returns the panel's window id and the child process.
export async function startTrayHost(session) {
  const trayer = session.spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request',
    '--height', '32', '--SetDockType', 'true', '--expand', 'false', '--transparent', 'false']);
  const panel = await waitFor(async () => {
    if (!trayer.running) throw new Error(`trayer ended: ${trayer.stderr.trim()}`);
    const [id] = (await xdotool(session, ['search', '--onlyvisible', '--classname', '^panel$'])).split('\n');
    return id && Number(id);
  }, { timeoutMs: 15000, what: 'the tray host\'s panel' });
  return { process: trayer, panel };
}

// picom with the plain X renderer (Xvfb has no GL). Resolves once it has made the window that owns
// the compositing selection.
export async function startCompositor(session) {
  const picom = session.spawn('picom', ['--backend', 'xrender', '--no-fading-openclose']);
  await waitFor(async () => {
    if (!picom.running) throw new Error(`picom ended: ${picom.stderr.trim()}`);
    return (await xdotool(session, ['search', '--name', '^picom$'])).trim() !== '';
  }, { timeoutMs: 15000, what: 'the compositor' });
  return { process: picom };
}
