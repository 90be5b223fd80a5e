// One hermetic desktop session per test: private HOME and XDG folders, its own X display (Xvfb) with a
// window manager (openbox), and its own D-Bus session bus. `stop()` ends every process it started.
import { mkdtemp, mkdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { Child, run } from './processes.js';
import { waitFor } from './wait.js';

const SCREEN = { width: 1280, height: 1024 };

// A mount namespace of its own with the session's tmp folder bound over /tmp; the X server stays
// reachable through its abstract socket. The session's own folder (HOME, the XDG folders and the bus
// live there) and the program's folder stay at their paths, bound back inside the new /tmp when they
// lie under /tmp (a checkout under /tmp, as CI may use). Without root the namespace comes with a user
// namespace that maps us to root.
function withPrivateTmp(folders, command, args) {
  const user = process.getuid() === 0 ? [] : ['--map-root-user'];
  // A program inside the session's folder comes with it: binding its folder on its own would make
  // that folder a mount point, which cannot be renamed (as an update of an installed copy does).
  const programFolder = path.dirname(path.resolve(command));
  const keep = [folders.root, ...(programFolder.startsWith(`${folders.root}/`) ? [] : [programFolder])]
    .filter((dir) => dir.startsWith('/tmp/'));
  const bindBack = keep.map((dir) => {
    const inside = path.join(folders.tmp, dir.slice('/tmp/'.length));
    return `mkdir -p ${shellQuote(inside)} && mount --bind ${shellQuote(dir)} ${shellQuote(inside)} && `;
  }).join('');
  return ['unshare', [...user, '--mount', '--propagation', 'private', 'sh', '-c',
    `${bindBack}mount --rbind ${shellQuote(folders.tmp)} /tmp && exec "$@"`, 'sh', command, ...args]];
}

function shellQuote(text) {
  return `'${text.replaceAll("'", `'\\''`)}'`;
}

async function makeFolders() {
  const root = await mkdtemp(path.join(tmpdir(), 'jotspark-e2e-'));
  const folders = {
    root,
    home: path.join(root, 'home'),
    config: path.join(root, 'home/.config'),
    data: path.join(root, 'home/.local/share'),
    state: path.join(root, 'home/.local/state'),
    cache: path.join(root, 'home/.cache'),
    runtime: path.join(root, 'runtime'),
    framebuffer: path.join(root, 'framebuffer'),
    tmp: path.join(root, 'tmp'),
  };
  for (const [name, dir] of Object.entries(folders)) {
    if (name !== 'root') await mkdir(dir, { recursive: true, mode: 0o700 });
  }
  return folders;
}

// Xvfb picks a free display itself and writes its number to the given descriptor once it accepts clients.
async function startXvfb(session, { width, height }) {
  const xvfb = session.spawn(
    'Xvfb',
    // -fbdir keeps the screen in a memory-mapped file, which pictures are read from directly.
    ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-fbdir', session.folders.framebuffer,
      '-nolisten', 'tcp', '-noreset'],
    { extraStdio: ['pipe'] },
  );
  let announced = '';
  xvfb.proc.stdio[3].setEncoding('utf8').on('data', (s) => { announced += s; });
  const display = await waitFor(() => {
    if (!xvfb.running) throw new Error(`Xvfb ended: ${xvfb.stderr.trim()}`);
    const match = /^(\d+)\n/.exec(announced);
    return match && `:${match[1]}`;
  }, { timeoutMs: 10000, what: 'Xvfb to announce its display' });
  return display;
}

async function startWindowManager(session) {
  const wm = session.spawn('openbox', ['--sm-disable']);
  await waitFor(async () => {
    if (!wm.running) throw new Error(`openbox ended: ${wm.stderr.trim()}`);
    return /window id #/.test(await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: session.env }));
  }, { timeoutMs: 10000, what: 'openbox to manage the screen' });
}

async function startSessionBus(session) {
  const address = `unix:path=${path.join(session.folders.runtime, 'bus')}`;
  const bus = session.spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', `--address=${address}`, '--print-address=1']);
  await waitFor(() => {
    if (!bus.running) throw new Error(`dbus-daemon ended: ${bus.stderr.trim()}`);
    return bus.stdout.includes('\n');
  }, { timeoutMs: 10000, what: 'the session bus' });
  return bus.stdout.trim().split('\n')[0];
}

export async function startSession({ screen = SCREEN } = {}) {
  const folders = await makeFolders();
  const children = [];
  const baseEnv = {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    HOME: folders.home,
    XDG_CONFIG_HOME: folders.config,
    XDG_DATA_HOME: folders.data,
    XDG_STATE_HOME: folders.state,
    XDG_CACHE_HOME: folders.cache,
    XDG_RUNTIME_DIR: folders.runtime,
    // Nothing may start a bus of its own behind our back (autolaunch leaves daemons behind).
    DBUS_SESSION_BUS_ADDRESS: 'disabled:',
  };
  const session = {
    folders,
    screen,
    env: baseEnv,
    display: null,
    // Starts a program inside the session; it is ended by stop() at the latest. With `privateTmp`
    // the program sees the session's own folder as /tmp (shared by every such program of the
    // session), so that fixed paths there, like the second-launch socket, never meet another run's.
    spawn(command, args = [], { env = {}, cwd, stdout, extraStdio, privateTmp = false } = {}) {
      if (privateTmp) [command, args] = withPrivateTmp(folders, command, args);
      const child = new Child(command, args, {
        env: { ...session.env, ...env },
        cwd: cwd ?? folders.home,
        stdout,
        extraStdio,
      });
      children.push(child);
      return child;
    },
    async stop() {
      // Programs first, then the desktop they ran on.
      for (const child of children.reverse()) await child.stop();
      children.length = 0;
      await rm(folders.root, { recursive: true, force: true });
    },
  };
  try {
    session.display = await startXvfb(session, screen);
    session.env = { ...session.env, DISPLAY: session.display };
    session.env = { ...session.env, DBUS_SESSION_BUS_ADDRESS: await startSessionBus(session) };
    await startWindowManager(session);
  } catch (error) {
    await session.stop();
    throw error;
  }
  return session;
}
