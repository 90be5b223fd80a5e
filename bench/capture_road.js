#!/usr/bin/env node
// The capture road on the real program, in one desktop session (Xvfb, openbox, picom): the capture
// window open on the newest of 150 recent notes, and that note pinned beside it.
//   1. keystroke → note durable: XTest presses ("x", then BackSpace, in turn) into the capture
//      window's editor; in the page, from the key's arrival to the end of everything it set off:
//      "NoteUpdated" sent (the app sends it once the write has committed), the re-reads done. Beside it, after
//      each press, a raw IndexedDB put of the same note into a database of its own in the same page.
//   2. keystroke → the pinned copy shows it: from the XTest press (CLOCK_MONOTONIC) to the first
//      changed pixel of the pinned window's text, read straight from Xvfb's framebuffer.
// Page times come from probes put into the capture page through the web view's inspector: a
// keydown listener ahead of the editor's, the store's transactions (start, end), and the bridge
// calls that leave the page.
//
// bench/run gives it the program built around the production-mode front end, as users run it.
//
//   node bench/capture_road.js [--bin build/shell/jotspark] [--build build] [--edits 200]
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';
import { startSession } from '../tests/e2e/harness/session.js';
import { startCompositor } from '../tests/e2e/harness/desktop.js';
import { Framebuffer } from '../tests/e2e/harness/framebuffer.js';
import { inspectorServer, listPages, PageInspector } from '../tests/e2e/harness/inspector.js';
import { startJotspark, waitForWindow } from '../tests/e2e/harness/jotspark.js';
import { run } from '../tests/e2e/harness/processes.js';
import { windowGeometry } from '../tests/e2e/harness/x11.js';
import { waitFor } from '../tests/e2e/harness/wait.js';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { values: options } = parseArgs({
  options: {
    bin: { type: 'string', default: path.join(ROOT, 'build/shell/jotspark') },
    build: { type: 'string', default: path.join(ROOT, 'build') },
    edits: { type: 'string', default: '200' },
  },
});
process.env.JOTSPARK_BIN = options.bin;
const EDITS = Number(options.edits);

const SCREEN = { width: 1600, height: 1000 };
const CAPTURE_TITLE = 'Jotspark Quick Capture';
const CAPTURE_OPTIONS = {
  url: '/quick-capture', title: CAPTURE_TITLE, height: 560, width: 700, fullscreen: false, center: true,
  resizable: false, minimizable: false, decorations: false, maximizable: false, closable: false, visible: true,
  skipTaskbar: true, acceptFirstMouse: true,
};
const PINNED_OPTIONS = {
  title: 'Pinned note', height: 400, width: 300, maximized: false, decorations: false, visible: true,
  skipTaskbar: true, transparent: true, alwaysOnTop: true,
};
// Right of the centred capture window, clear of it.
const PINNED_PLACE = { x: SCREEN.width - 320, y: 100 };
// The pinned window's text, below its title strip.
const PINNED_TEXT = { x: 4, y: 24, width: 290, height: 120 };
const NOTE_TEXT = 'Call the plumber about the kitchen tap before Friday';
const RECENT_NOTES = 150;
const TIMEOUT_MS = 20000;
// A press's work is taken as over once the store has been idle this long after "NoteUpdated".
const QUIET_MS = 40;

const xdotool = (session, args) => run('xdotool', args, { env: session.env });

// Runs async `expression` in the page and waits for its value (the inspector evaluates only
// synchronous expressions here).
async function evaluateAsync(page, expression) {
  await page.evaluate(`(window.__bench = null, Promise.resolve().then(() => ${expression})
    .then((value) => { window.__bench = { value: JSON.stringify(value) }; }, (error) => { window.__bench = { error: String(error) }; }), true)`);
  const settled = await waitFor(() => page.evaluate('window.__bench'), { timeoutMs: TIMEOUT_MS, intervalMs: 5, what: expression });
  if (settled.error) throw new Error(`${expression}: ${settled.error}`);
  return settled.value === undefined ? undefined : JSON.parse(settled.value);
}

// Waits until `expression` holds in the page; the failure tells where the page is and what it shows.
async function waitInPage(page, expression, what) {
  try {
    return await waitFor(() => page.evaluate(expression), { timeoutMs: TIMEOUT_MS, what });
  } catch (error) {
    const shown = await page.evaluate('location.href + ": " + document.body.innerText.slice(0, 300)').catch(() => '?');
    throw new Error(`${error.message} (the page: ${shown})`);
  }
}

async function pageAt(inspector, pattern) {
  let listed = [];
  const found = await waitFor(async () => {
    listed = await listPages(inspector.port);
    return listed.find((page) => pattern.test(page.url));
  }, { timeoutMs: TIMEOUT_MS, what: `a page at ${pattern}` }).catch((error) => {
    throw new Error(`${error.message} (listed: ${listed.map((page) => page.url).join(', ')})`);
  });
  return PageInspector.connect(inspector.port, found.socketPath);
}

// The notes, written with IndexedDB itself into the schema the app made: `count` notes a minute
// apart up to now. Resolves with their ids. The newest, the note typed into, holds NOTE_TEXT alone,
// in view in its pinned copy.
const seedNotes = (count) => `new Promise((resolve, reject) => {
  const opening = indexedDB.open('Jotspark');
  opening.onerror = () => reject(opening.error);
  opening.onsuccess = () => {
    const database = opening.result;
    const transaction = database.transaction('notes', 'readwrite');
    const store = transaction.objectStore('notes');
    const ids = [];
    const newest = Date.now();
    const typedInto = ${count} - 1;
    const content = (i) => JSON.stringify({ type: 'doc', content: [
      ...(i === typedInto ? [] : [{ type: 'paragraph', content: [{ type: 'text', text: 'Note ' + i + ': ' + 'a line of what was on my mind. '.repeat(8) }] }]),
      { type: 'paragraph', content: [{ type: 'text', text: ${JSON.stringify(NOTE_TEXT)} }] }] });
    for (let i = 0; i < ${count}; i += 1) {
      const request = store.add({ user_id: 'bench-user', created_at: new Date(newest - (${count} - 1 - i) * 60000),
        title: 'Recent note ' + i, content: content(i) });
      request.onsuccess = () => ids.push(request.result);
    }
    transaction.oncomplete = () => { database.close(); resolve(ids); };
    transaction.onerror = () => reject(transaction.error);
  };
})`;

// The probes of the capture page (see the head of this file).
const PROBES = `(() => {
  const probe = window.__probe = { keys: [], transactions: [], updates: [] };
  addEventListener('keydown', () => probe.keys.push(performance.now()), true);
  // The store's library binds the database's transaction method when it opens the database, so
  // its transactions are seen where they reach the notes store.
  const seen = new WeakSet();
  const objectStore = IDBTransaction.prototype.objectStore;
  IDBTransaction.prototype.objectStore = function (name) {
    if (!seen.has(this) && this.db.name === 'Jotspark' && name === 'notes') {
      seen.add(this);
      const record = { started: performance.now(), done: undefined };
      probe.transactions.push(record);
      const finish = () => { record.done ??= performance.now(); };
      this.addEventListener('complete', finish);
      this.addEventListener('abort', finish);
    }
    return objectStore.call(this, name);
  };
  document.addEventListener('__jotspark_bridge_call', (event) => {
    if (/"cmd":"event\\|emit"/.test(event.detail) && /"event":"NoteUpdated"/.test(event.detail)) probe.updates.push(performance.now());
  });
  return true;
})()`;

// What the press at index `k` set off, once it is over: null while it is not.
const pressOutcome = (k) => `(() => {
  const probe = window.__probe;
  const key = probe.keys[${k}];
  if (key === undefined) return null;
  const update = probe.updates.find((t) => t >= key);
  const ours = probe.transactions.filter((t) => t.started >= key);
  if (update === undefined || ours.some((t) => t.done === undefined)) return null;
  const end = Math.max(update, ...ours.map((t) => t.done));
  if (performance.now() - end < ${QUIET_MS}) return null;
  return { pathMs: end - key };
})()`;

// A raw put of the open note as stored, into a database of its own, timed to its commit.
const RAW_PUT = `new Promise((resolve, reject) => {
  const put = (database) => {
    const opening = indexedDB.open('Jotspark');
    opening.onsuccess = () => {
      const get = opening.result.transaction('notes').objectStore('notes').get(window.__benchNoteId);
      get.onsuccess = () => {
        opening.result.close();
        const started = performance.now();
        const transaction = database.transaction('notes', 'readwrite');
        transaction.objectStore('notes').put(get.result);
        transaction.oncomplete = () => resolve(performance.now() - started);
        transaction.onerror = () => reject(transaction.error);
      };
    };
  };
  if (window.__rawDatabase) return put(window.__rawDatabase);
  const opening = indexedDB.open('capture-road-raw-put', 1);
  opening.onupgradeneeded = () => opening.result.createObjectStore('notes', { keyPath: 'id' });
  opening.onsuccess = () => put((window.__rawDatabase = opening.result));
  opening.onerror = () => reject(opening.error);
})`;

// The XTest presser: one line in, one press out, answered with the press's monotonic time in ns.
function startPresser(session, keysym) {
  const child = spawn(path.join(options.build, 'bench/xtest_press'), [keysym], { env: session.env, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  return {
    async press(whilePressed) {
      await new Promise((resolve) => child.stdin.write('\n', resolve));
      const seenAt = whilePressed();
      const { value } = await lines.next();
      return Number(seenAt - BigInt(value)) / 1e6;
    },
    async stop() {
      child.stdin.end();
      if (child.exitCode === null) await once(child, 'exit');
    },
  };
}

// Busy-polls the framebuffer until `area` differs from `before`; the monotonic time then (ns).
function pollUntilChanged(framebuffer, area, before) {
  const deadline = process.hrtime.bigint() + BigInt(TIMEOUT_MS) * 1000000n;
  for (;;) {
    const now = process.hrtime.bigint();
    if (!framebuffer.read(area).data.equals(before.data)) return now;
    if (now > deadline) throw new Error('the pinned copy did not change within the time limit');
  }
}

async function steadyImage(framebuffer, area) {
  let previous = framebuffer.read(area);
  return waitFor(async () => {
    await sleep(30);
    const image = framebuffer.read(area);
    const steady = image.data.equals(previous.data);
    previous = image;
    return steady && image;
  }, { timeoutMs: TIMEOUT_MS, intervalMs: 0, what: 'a steady pinned window' });
}

// The program with the capture window on the newest of the recent notes and that note pinned.
async function openCaptureRoad(session, inspector) {
  const program = await startJotspark(session, { env: inspector.env });
  await waitForWindow(session, program, 'Jotspark', { timeoutMs: TIMEOUT_MS });
  const main = await pageAt(inspector, /^app:\/\/localhost\/?$/);
  await waitInPage(main, 'document.readyState === "complete" && !!window.__JOTSPARK_BRIDGE__', 'the main page');
  // Writes wait while the web view believes it is offline (a network namespace with loopback alone
  // and no route): the typing would set off nothing.
  if (!(await main.evaluate('navigator.onLine'))) {
    throw new Error('the web view reports no network, so the app holds its writes: give the machine a route (one over lo will do)');
  }
  // Opened on an empty store (no settings row, so no note is made), the capture page makes the schema.
  await main.evaluate(`void window.__JOTSPARK_BRIDGE__.invoke('webview|create_webview_window', { label: 'quick-capture', options: ${JSON.stringify(CAPTURE_OPTIONS)} })`);
  main.close();
  let capture = await pageAt(inspector, /^app:\/\/localhost\/quick-capture/);
  await waitInPage(capture, 'document.body.innerText.includes("to create a new note")', 'the empty capture window');
  const ids = await evaluateAsync(capture, seedNotes(RECENT_NOTES));
  const noteId = ids.at(-1);
  // The page shows its persisted copy of the empty list on a reload: that copy goes first.
  await capture.evaluate(`(() => {
    const opening = indexedDB.open('keyval-store');
    opening.onsuccess = () => {
      const transaction = opening.result.transaction('keyval', 'readwrite');
      transaction.objectStore('keyval').clear();
      transaction.oncomplete = () => location.reload();
    };
    return true;
  })()`);
  capture.close();
  // The inspector lists a page by the address it was loaded at.
  capture = await pageAt(inspector, /^app:\/\/localhost\/quick-capture/);
  await waitInPage(capture, `location.pathname === '/quick-capture/${noteId}' &&
    !!document.querySelector('.ProseMirror')?.innerText.includes(${JSON.stringify(NOTE_TEXT)})`, 'the open note');
  const pinnedOptions = { ...PINNED_OPTIONS, url: `/pinned-note/${noteId}` };
  await capture.evaluate(`window.__benchNoteId = ${noteId}; void window.__JOTSPARK_BRIDGE__.invoke('webview|create_webview_window',
    { label: 'pinned-note-${noteId}', options: ${JSON.stringify(pinnedOptions)} }); true`);
  const pinnedWindow = await waitForWindow(session, program, 'Pinned note', { timeoutMs: TIMEOUT_MS });
  const pinned = await pageAt(inspector, /^app:\/\/localhost\/pinned-note\//);
  await waitInPage(pinned, `document.querySelector('.ProseMirror')?.innerText.includes(${JSON.stringify(NOTE_TEXT)})`, 'the pinned copy');
  await xdotool(session, ['windowmove', '--sync', String(pinnedWindow), String(PINNED_PLACE.x), String(PINNED_PLACE.y)]);
  const pinnedBox = await waitFor(async () => {
    const box = await windowGeometry(session, pinnedWindow);
    return Math.abs(box.x - PINNED_PLACE.x) < 10 && Math.abs(box.y - PINNED_PLACE.y) < 10 && box;
  }, { timeoutMs: TIMEOUT_MS, what: 'the pinned window to move' });

  // The keys go to the end of the note's text in the capture window.
  const captureWindow = await waitForWindow(session, program, CAPTURE_TITLE, { timeoutMs: TIMEOUT_MS });
  await xdotool(session, ['windowactivate', '--sync', String(captureWindow)]);
  await capture.evaluate(`document.querySelector('.ProseMirror').editor.commands.focus('end'), true`);
  await waitInPage(capture, `document.activeElement === document.querySelector('.ProseMirror')`, 'the editor to take the keys');
  await capture.evaluate(PROBES);
  return { capture, pinned, noteId, pinnedText: { ...PINNED_TEXT, x: pinnedBox.x + PINNED_TEXT.x, y: pinnedBox.y + PINNED_TEXT.y } };
}

async function typing(session, road) {
  const framebuffer = new Framebuffer(session);
  const pressers = [startPresser(session, 'x'), startPresser(session, 'BackSpace')];
  const figures = { path: [], rawPut: [], pixels: [] };
  try {
    for (let k = 0; k < EDITS; k += 1) {
      const before = await steadyImage(framebuffer, road.pinnedText);
      figures.pixels.push(await pressers[k % 2].press(() => pollUntilChanged(framebuffer, road.pinnedText, before)).catch(async (error) => {
        const state = await road.capture.evaluate(`JSON.stringify({ keys: window.__probe.keys.length,
          text: document.querySelector('.ProseMirror').innerText.slice(-40), focused: document.hasFocus() })`);
        const shown = await road.pinned.evaluate(`document.querySelector('.ProseMirror').innerText.slice(-40)`);
        throw new Error(`${error.message} (press ${k}; the capture page: ${state}; the pinned copy: ${JSON.stringify(shown)})`);
      }));
      const outcome = await waitFor(() => road.capture.evaluate(pressOutcome(k)), { timeoutMs: TIMEOUT_MS, intervalMs: 10, what: `the work of press ${k}` });
      figures.path.push(outcome.pathMs);
      figures.rawPut.push(await evaluateAsync(road.capture, RAW_PUT));
    }
  } finally {
    for (const presser of pressers) await presser.stop();
    framebuffer.close();
  }
  return figures;
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

const ms = (value) => `${value.toFixed(2)} ms`.padStart(11);
const row = (name, values) => console.log(`${name.padEnd(46)}${ms(percentile(values, 50))}${ms(percentile(values, 95))}${ms(Math.max(...values))}`);
const verdict = (met) => (met ? 'met' : 'NOT met');

async function main() {
  const session = await startSession({ screen: SCREEN });
  try {
    await run('xdotool', ['mousemove', String(SCREEN.width - 1), String(SCREEN.height - 1)], { env: session.env });
    await startCompositor(session);
    const inspector = await inspectorServer();
    const road = await openCaptureRoad(session, inspector);
    try {
      const typed = await typing(session, road);

      console.log(`capture road: ${EDITS} edits of a note among ${RECENT_NOTES}, a raw put after each`);
      // Figures under load are no measure of the goals; the load says how far to trust them.
      console.log(`load average (1, 5, 15 min): ${os.loadavg().map((load) => load.toFixed(2)).join(', ')} on ${os.cpus().length} cores`);
      console.log(`${''.padEnd(46)}${'p50'.padStart(11)}${'p95'.padStart(11)}${'max'.padStart(11)}`);
      row('keystroke → written, announced, re-read', typed.path);
      row('raw IndexedDB put of the note (reference)', typed.rawPut);
      row('keystroke → pinned copy shows it (pixels)', typed.pixels);
      const pathRatio = percentile(typed.path, 95) / percentile(typed.rawPut, 95);
      console.log(`goal keystroke path p95 ≤ 1.5 × raw put p95: ${pathRatio.toFixed(2)} × — ${verdict(pathRatio <= 1.5)}`);
      const pixels95 = percentile(typed.pixels, 95);
      console.log(`goal pinned copy p95 < 33 ms: ${pixels95.toFixed(2)} ms — ${verdict(pixels95 < 33)}`);
    } finally {
      road.capture.close();
      road.pinned.close();
    }
  } finally {
    await session.stop();
  }
}

await main();
