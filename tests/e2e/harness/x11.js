// What the X server says about windows, asked through the usual command-line clients.
import { run } from './processes.js';

const x = (session, command, args, options) => run(command, args, { env: session.env, ...options });

// Ids (decimal) of the mapped top-level windows whose title is exactly `title`. Windows that no
// window manager manages (a tray icon embedded in the tray host, say) are left out.
export async function findWindows(session, title) {
  const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
  let ids;
  try {
    const out = await x(session, 'xdotool', ['search', '--onlyvisible', '--name', pattern]);
    ids = out.split('\n').filter(Boolean).map(Number);
  } catch {
    return []; // xdotool search exits 1 when nothing matches
  }
  const managed = await Promise.all(ids.map(async (id) => (await property(session, id, 'WM_STATE').catch(() => null)) !== null));
  return ids.filter((_, i) => managed[i]);
}

// Ids of the mapped windows of the process `pid`.
export async function findWindowsOfProcess(session, pid) {
  try {
    const out = await x(session, 'xdotool', ['search', '--onlyvisible', '--pid', String(pid)]);
    return out.split('\n').filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

// Position (on the screen), inner size and map state of a window.
export async function windowGeometry(session, id) {
  const out = await x(session, 'xwininfo', ['-id', String(id)]);
  const field = (label) => {
    const match = new RegExp(`${label}:\\s+(\\S+)`).exec(out);
    if (!match) throw new Error(`xwininfo printed no "${label}" for window ${id}`);
    return match[1];
  };
  return {
    x: Number(field('Absolute upper-left X')),
    y: Number(field('Absolute upper-left Y')),
    width: Number(field('Width')),
    height: Number(field('Height')),
    mapState: field('Map State'),
  };
}

// A property of a window (or of the root window with id 'root') as xprop prints it, or null when unset.
async function property(session, id, name) {
  const target = id === 'root' ? ['-root'] : ['-id', String(id)];
  const out = await x(session, 'xprop', [...target, name]);
  const match = new RegExp(`^${name}\\([^)]*\\)(?:\\s*=\\s*|:\\s*)(.*)$`, 'm').exec(out);
  return match ? match[1] : null;
}

export async function windowTitle(session, id) {
  const value = await property(session, id, '_NET_WM_NAME');
  return value === null ? null : JSON.parse(value);
}

// The atoms of _NET_WM_STATE, e.g. ['_NET_WM_STATE_HIDDEN'].
export async function windowState(session, id) {
  const value = await property(session, id, '_NET_WM_STATE');
  return value ? value.split(',').map((s) => s.trim()).filter(Boolean) : [];
}

// The window the window manager calls active, or null.
export async function activeWindow(session) {
  const value = await property(session, 'root', '_NET_ACTIVE_WINDOW');
  const match = value && /0x[0-9a-f]+/i.exec(value);
  const id = match ? Number(match[0]) : 0;
  return id === 0 ? null : id;
}

// The window that holds the keyboard focus.
export async function focusedWindow(session) {
  return Number((await x(session, 'xdotool', ['getwindowfocus'])).trim());
}

// The outer rectangle of a managed window: the frame the window manager put around it.
export async function frameGeometry(session, id) {
  const tree = await x(session, 'xwininfo', ['-tree', '-id', String(id)]);
  const parent = /Parent window id: (0x[0-9a-f]+)/i.exec(tree);
  if (!parent) throw new Error(`xwininfo printed no parent of window ${id}`);
  return windowGeometry(session, Number(parent[1]));
}
