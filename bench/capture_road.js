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
import { setTimeout as sleep } from 'node:timers/promises';
import { startSession } from '../tests/e2e/harness/session.js';
import { startCompositor } from '../tests/e2e/harness/desktop.js';
import { Framebuffer } from '../tests/e2e/harness/framebuffer.js';
import { inspectorServer } from '../tests/e2e/harness/inspector.js';
import { waitForWindow } from '../tests/e2e/harness/jotspark.js';
import { evaluateAsync } from '../tests/e2e/harness/page-script.js';
import { run } from '../tests/e2e/harness/processes.js';
import { windowGeometry } from '../tests/e2e/harness/x11.js';
import { waitFor } from '../tests/e2e/harness/wait.js';
import { CAPTURE_TITLE, openCaptureWindow } from './lib/capture_window.js';
import { header, percentile, printLoad, row, verdict } from './lib/figures.js';
import { addNotes } from './lib/notes.js';
import { programOptions } from './lib/options.js';
import { pageAt, TIMEOUT_MS, waitInPage } from './lib/page.js';
import { startPresser } from './lib/xtest.js';

const options = programOptions({ edits: 200 });
const EDITS = options.edits;

const SCREEN = { width: 1600, height: 1000 };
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
// A press's work is taken as over once the store has been idle this long after "NoteUpdated".
const QUIET_MS = 40;

const xdotool = (session, args) => run('xdotool', args, { env: session.env });

// The notes: `count` notes a minute apart up to now. The newest, the note typed into, holds
// NOTE_TEXT alone, in view in its pinned copy.
const seedNotes = (count) => addNotes(count, (i, { newest, last, text }) => ({
  user_id: 'bench-user', created_at: new Date(newest - (last - i) * 60000), title: 'Recent note ' + i,
  content: JSON.stringify({ type: 'doc', content: [
    ...(i === last ? [] : [{ type: 'paragraph', content: [{ type: 'text', text: 'Note ' + i + ': ' + 'a line of what was on my mind. '.repeat(8) }] }]),
    { type: 'paragraph', content: [{ type: 'text', text }] }] }),
}), { newest: Date.now(), last: count - 1, text: NOTE_TEXT });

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
  const { program, capture, ids } = await openCaptureWindow(session, inspector, seedNotes(RECENT_NOTES));
  const noteId = ids.at(-1);
  await waitInPage(capture, `!!document.querySelector('.ProseMirror')?.innerText.includes(${JSON.stringify(NOTE_TEXT)})`, 'the open note');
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
  const pressers = [startPresser(session, options.build, 'x'), startPresser(session, options.build, 'BackSpace')];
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
      printLoad();
      header();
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
