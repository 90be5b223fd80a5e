#!/usr/bin/env node
// The capture road on the real program, signed in, in one desktop session (Xvfb, openbox, picom):
// the capture window open on the newest of 150 recent notes, that note pinned beside it, and, in
// the same session, the floor pages in a bare host (reference_host) in windows of the capture
// window's size and frame, each with the editor in the same place, font and text:
//   tiptap          a bare TipTap editor (@tiptap/core and its starter kit), nothing else
//   contenteditable a contenteditable doing one raw IndexedDB put of a note record per input event,
//                   into a store of the app's shape
// Every figure runs from an XTest press (xtest_press: the moment the key left for the X server,
// CLOCK_MONOTONIC) to
//   - the typed glyph's first pixels: the first change of the screen around the end of the text,
//     read straight from Xvfb's framebuffer (busy-polled);
//   - the note durable: the last write into the store's write-ahead log of the first transaction
//     after the press, seen from outside by file_write_watch (inotify) on the same clock;
//   - the pinned copy's first changed pixels (the program only).
// The presses ("x", then BackSpace, in turn) come in blocks, one subject after the other in an
// order that turns each round, so that the machine's load falls on all of them alike. Each press
// waits until everything the previous one set off in the page is over. Beside the figures, the
// press → keydown (on the page's clock, whole milliseconds) of each subject says where the time goes.
//
// bench/run gives it the program built around the production-mode front end, as users run it.
//
//   node bench/capture_road.js [--bin build/shell/jotspark] [--build build] [--edits 200] [--block 10]
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { startSession } from '../tests/e2e/harness/session.js';
import { startCompositor } from '../tests/e2e/harness/desktop.js';
import { Framebuffer } from '../tests/e2e/harness/framebuffer.js';
import { inspectorServer } from '../tests/e2e/harness/inspector.js';
import { waitForWindow } from '../tests/e2e/harness/jotspark.js';
import { run } from '../tests/e2e/harness/processes.js';
import { findWindowsOfProcess, windowGeometry, windowTitle } from '../tests/e2e/harness/x11.js';
import { waitFor } from '../tests/e2e/harness/wait.js';
import { CAPTURE_TITLE, openCaptureWindow } from './lib/capture_window.js';
import { header, percentile, printLoad, row, verdict } from './lib/figures.js';
import { addNotes } from './lib/notes.js';
import { programOptions } from './lib/options.js';
import { pageAt, TIMEOUT_MS, waitInPage } from './lib/page.js';
import { startPageServer } from './lib/page_server.js';
import { startStandIns } from './lib/signed_in.js';
import { databaseFolder, startWriteWatch } from './lib/write_watch.js';
import { msSince, startPresser } from './lib/xtest.js';

const options = programOptions({ edits: 200, block: 10 });
const EDITS = options.edits;
// Even, so that each block leaves the text as it found it.
const BLOCK = Math.max(2, options.block - (options.block % 2));
const FLOOR_PAGES = path.join(path.dirname(fileURLToPath(import.meta.url)), 'floor_pages');

const SCREEN = { width: 2400, height: 1400 };
const WINDOW_SIZE = { width: 700, height: 560 };
// The floor windows, left of the centred capture window and clear of it and of each other.
const FLOOR_PLACES = [{ x: 20, y: 20 }, { x: 20, y: 720 }];
const PINNED_OPTIONS = {
  title: 'Pinned note', height: 400, width: 300, maximized: false, decorations: false, visible: true,
  skipTaskbar: true, transparent: true, alwaysOnTop: true,
};
// Right of the centred capture window, clear of it.
const PINNED_PLACE = { x: SCREEN.width - 320, y: 100 };
// The pinned window's text, below its title strip.
const PINNED_TEXT = { x: 4, y: 24, width: 290, height: 120 };
// The contenteditable floor page's database (floor_pages/contenteditable.js).
const RAW_PUT_DATABASE = 'floor-raw-put';
const NOTE_TEXT = 'Call the plumber about the kitchen tap before Friday';
const RECENT_NOTES = 150;
// A press's work is taken as over once the store has been idle this long after its last step.
const QUIET_MS = 40;
// The caret does not blink in the session, so that only the typing changes the pixels around it.
const GTK_SETTINGS = '[Settings]\ngtk-cursor-blink = false\n';

const xdotool = (session, args) => run('xdotool', args, { env: session.env });

// The notes: `count` notes a minute apart up to now, replacing what the store held. The newest, the
// note typed into, holds NOTE_TEXT alone, in view in its pinned copy.
const seedNotes = (count) => addNotes(count, (i, { newest, last, text }) => ({
  user_id: 'bench-user', created_at: new Date(newest - (last - i) * 60000), title: 'Recent note ' + i,
  content: JSON.stringify({ type: 'doc', content: [
    ...(i === last ? [] : [{ type: 'paragraph', content: [{ type: 'text', text: 'Note ' + i + ': ' + 'a line of what was on my mind. '.repeat(8) }] }]),
    { type: 'paragraph', content: [{ type: 'text', text }] }] }),
}), { newest: Date.now(), last: count - 1, text: NOTE_TEXT }, { replacing: true });

// The probes of the capture page: the keys as they arrive and the note store's transactions (the
// store's library binds the database's transaction method when it opens the database, so its
// transactions are seen where they reach the notes store).
const PROGRAM_PROBES = `(() => {
  const probe = window.__probe = { keys: [], transactions: [] };
  addEventListener('keydown', () => probe.keys.push(performance.now()), true);
  const seen = new WeakSet();
  const objectStore = IDBTransaction.prototype.objectStore;
  IDBTransaction.prototype.objectStore = function (name) {
    if (!seen.has(this) && this.db.name === 'Jotspark' && name === 'notes') {
      seen.add(this);
      const record = { started: performance.now(), writes: this.mode === 'readwrite', done: undefined };
      probe.transactions.push(record);
      const finish = () => { record.done ??= performance.now(); };
      this.addEventListener('complete', finish);
      this.addEventListener('abort', finish);
    }
    return objectStore.call(this, name);
  };
  return true;
})()`;

// What the press at index `k` set off, in the page's time, once it is over and the page quiet:
// null while it is not. The program's work is the note store's transactions, the contenteditable
// page's its commits; a page with a store is not done before a write after the key has ended.
const pressOutcome = (k, { program, database }) => `(() => {
  const probe = window.__probe;
  const key = probe.keys[${k}];
  if (key === undefined) return null;
  const ours = ${program ? 'probe.transactions' : 'probe.commits'}.filter((t) => t.started >= key);
  if (${database !== undefined} && !ours.some((t) => ${program ? 't.writes && ' : ''}t.done !== undefined)) return null;
  if (ours.some((t) => t.done === undefined)) return null;
  const end = Math.max(key, ...ours.map((t) => t.done));
  if (performance.now() - end < ${QUIET_MS}) return null;
  return { keyAt: performance.timeOrigin + key };
})()`;

// The screen area around the end of the editor's text (page coordinates): from the last
// character's right edge, room for a glyph, the line's height.
const GLYPH_AREA = (editorSelector) => `(() => {
  const walker = document.createTreeWalker(document.querySelector(${JSON.stringify(editorSelector)}), NodeFilter.SHOW_TEXT);
  let last;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) if (node.textContent.length > 0) last = node;
  const range = document.createRange();
  range.setStart(last, last.textContent.length - 1);
  range.setEnd(last, last.textContent.length);
  const box = range.getBoundingClientRect();
  return { x: Math.round(box.right) - 2, y: Math.round(box.top), width: 18, height: Math.round(box.height) };
})()`;

// The capture editor's box, font and colours, for the floor pages to copy.
const EDITOR_LAYOUT = `(() => {
  const editor = document.querySelector('.ProseMirror');
  const style = getComputedStyle(editor);
  const box = editor.getBoundingClientRect();
  let background = 'rgb(255, 255, 255)';
  for (let element = editor; element; element = element.parentElement) {
    const colour = getComputedStyle(element).backgroundColor;
    if (colour !== 'rgba(0, 0, 0, 0)' && colour !== 'transparent') { background = colour; break; }
  }
  return {
    left: box.left, top: box.top, width: box.width, height: box.height, padding: style.padding,
    font: style.fontStyle + ' ' + style.fontWeight + ' ' + style.fontSize + ' ' + style.fontFamily,
    lineHeight: style.lineHeight, color: style.color, background,
    paragraphMargin: getComputedStyle(editor.querySelector('p')).margin, text: ${JSON.stringify(NOTE_TEXT)},
  };
})()`;

// The monotonic clock (ms) against the wall clock, which the pages' own clock starts from
// (performance.timeOrigin): wall time minus monotonic time.
const WALL_MINUS_MONOTONIC_MS = performance.timeOrigin + performance.now() - Number(process.hrtime.bigint()) / 1e6;

// Busy-polls the framebuffer until every watched area differs from its picture before the press;
// the monotonic time (ns) of each one's first change.
function pollUntilChanged(framebuffer, watches) {
  const deadline = process.hrtime.bigint() + BigInt(TIMEOUT_MS) * 1000000n;
  const changedAt = watches.map(() => undefined);
  for (;;) {
    const now = process.hrtime.bigint();
    watches.forEach(({ area, before }, i) => {
      if (changedAt[i] === undefined && !framebuffer.read(area).data.equals(before.data)) changedAt[i] = now;
    });
    if (changedAt.every((at) => at !== undefined)) return changedAt;
    if (now > deadline) return changedAt;
  }
}

// The pictures of the areas once they have stayed the same for a while.
async function steadyImages(framebuffer, areas) {
  let previous = areas.map((area) => framebuffer.read(area));
  return waitFor(async () => {
    await sleep(30);
    const images = areas.map((area) => framebuffer.read(area));
    const steady = images.every((image, i) => image.data.equals(previous[i].data));
    previous = images;
    return steady && images;
  }, { timeoutMs: TIMEOUT_MS, intervalMs: 0, what: 'a steady screen before the press' });
}

const onScreen = (box, area) => ({ ...area, x: box.x + area.x, y: box.y + area.y });

// The program with the capture window on the newest of the recent notes and that note pinned.
async function openProgram(session, inspector) {
  const { program, capture, ids } = await openCaptureWindow(session, inspector, seedNotes(RECENT_NOTES));
  const noteId = ids.at(-1);
  await waitInPage(capture, `!!document.querySelector('.ProseMirror')?.innerText.includes(${JSON.stringify(NOTE_TEXT)})`, 'the open note');
  const pinnedOptions = { ...PINNED_OPTIONS, url: `/pinned-note/${noteId}` };
  await capture.evaluate(`void window.__JOTSPARK_BRIDGE__.invoke('webview|create_webview_window',
    { label: 'pinned-note-${noteId}', options: ${JSON.stringify(pinnedOptions)} }); true`);
  const pinnedWindow = await waitForWindow(session, program, 'Pinned note', { timeoutMs: TIMEOUT_MS });
  const pinned = await pageAt(inspector, /^app:\/\/localhost\/pinned-note\//);
  await waitInPage(pinned, `document.querySelector('.ProseMirror')?.innerText.includes(${JSON.stringify(NOTE_TEXT)})`, 'the pinned copy');
  await xdotool(session, ['windowmove', '--sync', String(pinnedWindow), String(PINNED_PLACE.x), String(PINNED_PLACE.y)]);
  const pinnedBox = await waitFor(async () => {
    const box = await windowGeometry(session, pinnedWindow);
    return Math.abs(box.x - PINNED_PLACE.x) < 10 && Math.abs(box.y - PINNED_PLACE.y) < 10 && box;
  }, { timeoutMs: TIMEOUT_MS, what: 'the pinned window to move' });
  const window = await waitForWindow(session, program, CAPTURE_TITLE, { timeoutMs: TIMEOUT_MS });
  await xdotool(session, ['windowactivate', '--sync', String(window)]);
  // The keys go to the end of the note's text.
  await capture.evaluate(`document.querySelector('.ProseMirror').editor.commands.focus('end'), true`);
  await capture.evaluate(PROGRAM_PROBES);
  return {
    name: 'jotspark', program: true, window, page: capture, editor: '.ProseMirror', others: [pinned],
    pinnedText: onScreen(pinnedBox, PINNED_TEXT), figures: { glyph: [], durable: [], pinned: [], keydown: [] },
  };
}

// The floor pages, built from bench/floor_pages into `outDir`.
async function buildFloorPages(outDir) {
  await build({
    root: FLOOR_PAGES, base: './', logLevel: 'error', configFile: false,
    build: { outDir, emptyOutDir: true, rollupOptions: { input: ['tiptap.html', 'contenteditable.html'].map((page) => path.join(FLOOR_PAGES, page)) } },
  });
}

// The floor pages in the bare host, each window where FLOOR_PLACES puts it.
async function openFloors(session, layout, url) {
  const inspector = await inspectorServer();
  const hash = `#${encodeURIComponent(JSON.stringify(layout))}`;
  const pages = ['tiptap', 'contenteditable'];
  const host = session.spawn(path.join(options.build, 'bench/reference_host'),
    ['--size', `${WINDOW_SIZE.width}x${WINDOW_SIZE.height}`, '--undecorated', ...pages.map((page) => `${url}${page}.html${hash}`)],
    { env: inspector.env });
  const windows = await waitFor(async () => {
    if (!host.running) throw new Error(`the bare host ended: ${host.stderr}`);
    const found = await findWindowsOfProcess(session, host.pid);
    return found.length === pages.length && found;
  }, { timeoutMs: TIMEOUT_MS, what: 'the floor windows' });
  const floors = [];
  for (const [i, name] of pages.entries()) {
    const page = await pageAt(inspector, new RegExp(`/${name}\\.html`));
    await waitInPage(page, 'window.__probe?.ready === true', `the ${name} floor page`);
    const title = await page.evaluate('location.href');
    const titles = await Promise.all(windows.map((id) => windowTitle(session, id)));
    const window = windows[titles.indexOf(title)];
    await xdotool(session, ['windowmove', '--sync', String(window), String(FLOOR_PLACES[i].x), String(FLOOR_PLACES[i].y)]);
    floors.push({
      name, program: false, window, page, editor: name === 'tiptap' ? '.ProseMirror' : '#editor', others: [],
      figures: { glyph: [], durable: [], keydown: [] },
    });
  }
  return floors;
}

// One block of presses into `subject`, in front and with its editor taking the keys.
async function pressBlock({ session, framebuffer, pressers, writes }, subject, first) {
  await xdotool(session, ['windowactivate', '--sync', String(subject.window)]);
  await waitInPage(subject.page, `document.hasFocus() && document.activeElement === document.querySelector(${JSON.stringify(subject.editor)})`,
    `the ${subject.name} editor to take the keys`);
  const box = await windowGeometry(session, subject.window);
  const glyph = onScreen(box, await subject.page.evaluate(GLYPH_AREA(subject.editor)));
  const areas = [glyph, ...(subject.pinnedText ? [subject.pinnedText] : [])];
  for (let k = first; k < first + BLOCK; k += 1) {
    const before = await steadyImages(framebuffer, areas);
    const { pressedAt, seen } = await pressers[k % 2].press(() => pollUntilChanged(framebuffer, areas.map((area, i) => ({ area, before: before[i] }))));
    if (seen.some((at) => at === undefined)) {
      const text = await subject.page.evaluate(`document.querySelector(${JSON.stringify(subject.editor)}).innerText.slice(-40)`);
      throw new Error(`press ${k} into ${subject.name} changed nothing on the screen within ${TIMEOUT_MS} ms (the editor ends: ${JSON.stringify(text)})`);
    }
    const outcome = await waitFor(() => subject.page.evaluate(pressOutcome(k, subject)), {
      timeoutMs: TIMEOUT_MS, intervalMs: 10, what: `the work of press ${k} into ${subject.name}`,
    });
    subject.figures.glyph.push(msSince(pressedAt, seen[0]));
    if (subject.pinnedText) subject.figures.pinned.push(msSince(pressedAt, seen[1]));
    subject.figures.keydown.push(outcome.keyAt - WALL_MINUS_MONOTONIC_MS - Number(pressedAt) / 1e6);
    if (subject.database !== undefined) {
      // The watch's report of the write may still be on its way.
      const committed = await waitFor(() => writes.committedAfter(subject.database, pressedAt), {
        timeoutMs: TIMEOUT_MS, intervalMs: 5, what: `the store's log write of press ${k} into ${subject.name}`,
      }).catch((error) => {
        throw new Error(`${error.message} (the last writes, ms from the press: ${writes.lastWrites(subject.database).map((at) => msSince(pressedAt, at).toFixed(1)).join(', ')})`);
      });
      subject.figures.durable.push(msSince(pressedAt, committed));
    }
  }
}

function report(program, tiptap, contenteditable) {
  console.log(`capture road: ${EDITS} presses into each, in blocks of ${BLOCK} turning between the three; the program signed in, ` +
    `its note among ${RECENT_NOTES} and pinned`);
  printLoad();
  header();
  row('press → glyph pixels, jotspark', program.figures.glyph);
  row('press → glyph pixels, bare TipTap (reference)', tiptap.figures.glyph);
  row('press → glyph pixels, contenteditable', contenteditable.figures.glyph);
  row('press → note committed, jotspark', program.figures.durable);
  row('press → raw put committed (reference)', contenteditable.figures.durable);
  row('press → pinned copy pixels, jotspark', program.figures.pinned);
  for (const subject of [program, tiptap, contenteditable]) row(`  press → keydown in the page, ${subject.name}`, subject.figures.keydown);
  console.log('(the keydowns are on the pages\' own clock, which counts whole milliseconds; every other figure is sub-millisecond)');
  const goal = (name, ours, reference, limit) => {
    for (const p of [50, 95]) {
      const ratio = percentile(ours, p) / percentile(reference, p);
      console.log(`goal ${name} p${p} ≤ ${limit} ×: ${percentile(ours, p).toFixed(2)} / ${percentile(reference, p).toFixed(2)} ms = ` +
        `${ratio.toFixed(2)} × — ${verdict(ratio <= limit)}`);
    }
  };
  goal('typing, glyph vs bare TipTap', program.figures.glyph, tiptap.figures.glyph, 1.15);
  goal('durability, committed vs raw put', program.figures.durable, contenteditable.figures.durable, 1.5);
  goal('pinned copy vs bare TipTap glyph', program.figures.pinned, tiptap.figures.glyph, 2);
}

async function main() {
  const session = await startSession({ screen: SCREEN });
  const standIns = await startStandIns();
  const built = await mkdtemp(path.join(tmpdir(), 'jotspark-floor-pages-'));
  let server;
  const pressers = [];
  let framebuffer;
  let writes;
  try {
    await mkdir(path.join(session.folders.config, 'gtk-3.0'), { recursive: true });
    await writeFile(path.join(session.folders.config, 'gtk-3.0/settings.ini'), GTK_SETTINGS);
    await run('xdotool', ['mousemove', String(SCREEN.width - 1), String(SCREEN.height - 1)], { env: session.env });
    await startCompositor(session);
    await buildFloorPages(built);
    server = await startPageServer(built);
    const program = await openProgram(session, await inspectorServer());
    const layout = await program.page.evaluate(EDITOR_LAYOUT);
    const [tiptap, contenteditable] = await openFloors(session, layout, server.url);
    const subjects = [program, tiptap, contenteditable];
    program.database = 0;
    contenteditable.database = 1;
    writes = await startWriteWatch(options.build, [await databaseFolder(session.folders.root, 'Jotspark'),
      await databaseFolder(session.folders.root, RAW_PUT_DATABASE)]);
    framebuffer = new Framebuffer(session);
    pressers.push(startPresser(session, options.build, 'x'), startPresser(session, options.build, 'BackSpace'));
    for (let round = 0; round * BLOCK < EDITS; round += 1) {
      for (let i = 0; i < subjects.length; i += 1) {
        await pressBlock({ session, framebuffer, pressers, writes }, subjects[(round + i) % subjects.length], round * BLOCK);
      }
    }
    report(program, tiptap, contenteditable);
    for (const subject of subjects) for (const page of [subject.page, ...subject.others]) page.close();
  } finally {
    for (const presser of pressers) await presser.stop();
    framebuffer?.close();
    await writes?.stop();
    await server?.stop();
    await standIns.stop();
    await session.stop();
    await rm(built, { recursive: true, force: true });
  }
}

await main();
