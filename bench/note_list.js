#!/usr/bin/env node
// The capture window's list of the 150 recent notes, read and drawn by the app's own list path,
// with the store holding those 150 alone and with 10,000 notes older than 30 days beside them.
// One program, signed in, one capture window open on the newest note. Two measures, timed in the page by
// probes that the web view's inspector puts in ahead of the page's own scripts at every load:
//   1. page start → the 150 rows drawn: the capture page loaded anew with its persisted copy of
//      the list gone, so that the list comes from the store; from the page's start to the
//      moment all its rows are in the document (a MutationObserver).
//   2. keystroke → the row shows the title: an XTest keystroke into the open note's title field
//      ("x", then BackSpace, in turn); the title is written, the list read again and its rows
//      drawn. From the key's arrival (a keydown probe ahead of the app's) to the moment the open
//      note's row holds the new title.
// Beside each, the list's own read in the store (from the request to the cursor's last step).
// The work comes in blocks, with and without the old notes in turn (A B B A …), so that drift
// and the machine's load fall on both: before a block with them, 10,000 notes created 31 days
// ago and earlier, with documents of the sizes users write, go into the store through IndexedDB
// in the app's schema; after the block they are deleted again.
//
// bench/run gives it the program built around the production-mode front end, as users run it.
//
//   node bench/note_list.js [--bin build/shell/jotspark] [--build build] [--blocks 8] [--starts 6] [--presses 25]
import { inspectorServer } from '../tests/e2e/harness/inspector.js';
import { waitForWindow } from '../tests/e2e/harness/jotspark.js';
import { evaluateAsync } from '../tests/e2e/harness/page-script.js';
import { run } from '../tests/e2e/harness/processes.js';
import { startSession } from '../tests/e2e/harness/session.js';
import { waitFor } from '../tests/e2e/harness/wait.js';
import { CAPTURE_TITLE, openCaptureWindow } from './lib/capture_window.js';
import { programOptions } from './lib/options.js';
import { header, percentile, printLoad, row, verdict } from './lib/figures.js';
import { addNotes, countNotes, deleteNotes } from './lib/notes.js';
import { ANSWER_MS, evaluateWithin, TIMEOUT_MS, waitInPage } from './lib/page.js';
import { startStandIns } from './lib/signed_in.js';
import { startPresser } from './lib/xtest.js';

const options = programOptions({ blocks: 8, starts: 6, presses: 25 });
const { blocks: BLOCKS, presses: PRESSES, starts: STARTS } = options;
// The first presses of a block follow the store's big write: they are not counted.
const WARM_UP_PRESSES = 3;

const RECENT_NOTES = 150;
const OLD_NOTES = 10000;
const GOAL_RATIO = 1.2;
const DAY_MS = 24 * 60 * 60 * 1000;
// A start's or a press's work is taken as over once the store has been idle this long after the rows changed.
const QUIET_MS = 40;

// The recent notes, a minute apart up to now.
const recentNotes = () => addNotes(RECENT_NOTES, (i, { newest, last }) => ({
  user_id: 'bench-user', created_at: new Date(newest - (last - i) * 60000), title: 'Recent note ' + i,
  content: JSON.stringify({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Note ' + i + ': ' + 'a line of what was on my mind. '.repeat(4) }] }] }),
}), { newest: Date.now(), last: RECENT_NOTES - 1 }, { replacing: true });

// The old notes, ten minutes apart going back from 31 days ago (about ten weeks in all): short
// ones, a few paragraphs, lists of tasks, a heading with a link; a few hundred bytes to a few KB.
const oldNotes = () => addNotes(OLD_NOTES, (i, { newestOld }) => {
  const text = (words) => ({ type: 'text', text: 'Thought ' + i + ' ' + 'about the week ahead and what to do next '.repeat(words) });
  const paragraph = (words) => ({ type: 'paragraph', content: [text(words)] });
  const item = (words) => ({ type: 'listItem', content: [paragraph(words)] });
  const shapes = [
    () => [paragraph(1)],
    () => [paragraph(3), paragraph(6), paragraph(2)],
    () => [{ type: 'heading', attrs: { level: 2 }, content: [text(1)] }, { type: 'bulletList', content: [item(1), item(2), item(1), item(3)] }],
    () => [paragraph(2), { type: 'paragraph', content: [{ type: 'text', text: 'see the notes', marks: [{ type: 'link', attrs: { href: 'https://example.com/notes/' + i } }] }] }, paragraph(12)],
  ];
  return {
    user_id: 'bench-user', created_at: new Date(newestOld - i * 600000), title: i % 7 === 0 ? '' : 'Old note ' + i,
    content: JSON.stringify({ type: 'doc', content: shapes[i % shapes.length]() }),
  };
}, { newestOld: Date.now() - 31 * DAY_MS });

const FRESH_LIST_FLAG = '__benchFreshList';

// The probes of the capture page, put in ahead of the page's own scripts at every load: the start's
// list (the time from the page's start until all its rows are drawn), the keys as they arrive,
// the open note's row as its title changes, the reads of many notes and every transaction of the
// note store.
const PROBES = `(() => {
  // A start the benchmark asked for lists from the store: the persisted copy of the list goes
  // before the page's own scripts read it (the page before the reload may have saved it again
  // after any clear of its own). A store that is not there is left uncreated.
  if (sessionStorage.getItem('${FRESH_LIST_FLAG}')) {
    sessionStorage.removeItem('${FRESH_LIST_FLAG}');
    const opening = indexedDB.open('keyval-store');
    opening.onupgradeneeded = () => opening.transaction.abort();
    opening.onsuccess = () => {
      if (!opening.result.objectStoreNames.contains('keyval')) return opening.result.close();
      const clearing = opening.result.transaction('keyval', 'readwrite');
      clearing.objectStore('keyval').clear();
      clearing.oncomplete = () => opening.result.close();
    };
  }
  const probe = window.__probe = { rowsShown: undefined, keys: [], titles: [], listReads: [], transactions: [] };
  addEventListener('keydown', () => probe.keys.push(performance.now()), true);
  const openNoteId = () => location.pathname.split('/')[2];
  const rowTitle = () => document.querySelector('a[href="/quick-capture/' + openNoteId() + '"] .truncate')?.textContent;
  let shown;
  new MutationObserver(() => {
    if (probe.rowsShown === undefined && document.querySelectorAll('a[href^="/quick-capture/"]').length === ${RECENT_NOTES}) {
      probe.rowsShown = performance.now();
    }
    const now = rowTitle();
    if (now !== shown) probe.titles.push({ at: performance.now(), title: (shown = now) });
  }).observe(document, { subtree: true, childList: true, characterData: true });
  const transaction = IDBDatabase.prototype.transaction;
  IDBDatabase.prototype.transaction = function (...args) {
    const opened = transaction.apply(this, args);
    if (this.name === 'Jotspark') {
      const record = { started: performance.now(), done: undefined };
      probe.transactions.push(record);
      const finish = () => { record.done ??= performance.now(); };
      opened.addEventListener('complete', finish);
      opened.addEventListener('abort', finish);
    }
    return opened;
  };
  // The list's read: a read of many notes, whichever way it walks the store.
  for (const kind of [IDBObjectStore, IDBIndex]) {
    for (const method of ['openCursor', 'getAll']) {
      const read = kind.prototype[method];
      kind.prototype[method] = function (...args) {
        const request = read.apply(this, args);
        const store = this.objectStore ?? this;
        if (store.name === 'notes' && store.transaction.db.name === 'Jotspark') {
          // A cursor answers once a step; the reader stops stepping at the end of what it wants.
          const record = { started: performance.now(), done: undefined };
          probe.listReads.push(record);
          request.addEventListener('success', () => { record.done = performance.now(); });
        }
        return request;
      };
    }
  }
})()`;

// How long the list read that ended last before `at` (ms of the page) took.
const LAST_READ_BEFORE = `const lastReadBefore = (from, at) => {
  const read = window.__probe.listReads.filter((r) => r.started >= from && r.done !== undefined && r.done <= at).at(-1);
  if (read === undefined) throw new Error('the rows changed without a read of the list');
  return read.done - read.started;
};`;

// The page's start, once its rows are drawn and its store idle: null until then.
const START_OUTCOME = `(() => {
  ${LAST_READ_BEFORE}
  const probe = window.__probe;
  if (!probe || probe.rowsShown === undefined || probe.transactions.some((t) => t.done === undefined)) return null;
  if (performance.now() - Math.max(probe.rowsShown, ...probe.transactions.map((t) => t.done)) < ${QUIET_MS}) return null;
  return { shownMs: probe.rowsShown, readMs: lastReadBefore(0, probe.rowsShown) };
})()`;

// What the press at index `k` of this page, which set the title to `title`, set off once it is
// over: null while it is not.
const pressOutcome = (k, title) => `(() => {
  ${LAST_READ_BEFORE}
  const probe = window.__probe;
  const key = probe.keys[${k}];
  if (key === undefined) return null;
  const shown = probe.titles.find((change) => change.at >= key && change.title === ${JSON.stringify(title)});
  const ours = probe.transactions.filter((t) => t.started >= key);
  if (shown === undefined || ours.some((t) => t.done === undefined)) return null;
  if (performance.now() - Math.max(shown.at, ...ours.map((t) => t.done)) < ${QUIET_MS}) return null;
  return { shownMs: shown.at - key, readMs: lastReadBefore(key, shown.at) };
})()`;

// Starts the page again with its persisted copy of the list gone, so that its list comes from
// the store, and resolves with the start's figures. The inspector connection stays.
async function restart(capture) {
  await capture.evaluate(`window.__probe = undefined; sessionStorage.setItem('${FRESH_LIST_FLAG}', '1'); setTimeout(() => location.reload(), 0); true`);
  return waitFor(() => evaluateWithin(capture, START_OUTCOME, ANSWER_MS), { timeoutMs: TIMEOUT_MS, intervalMs: 10, what: 'the page to start and draw its list' });
}

// Puts the keys at the end of the open note's title; resolves with the title.
async function focusTitle(capture) {
  await waitInPage(capture, `(() => {
    const field = document.querySelector('[aria-label="Note title"]');
    if (!field?.value) return false;
    field.focus();
    field.setSelectionRange(field.value.length, field.value.length);
    return document.hasFocus() && document.activeElement === field;
  })()`, 'the title field to take the keys');
  return capture.evaluate(`document.querySelector('[aria-label="Note title"]').value`);
}

async function main() {
  const session = await startSession({ screen: { width: 1280, height: 800 } });
  const standIns = await startStandIns();
  const figures = {};
  for (const store of ['recent', 'withOld']) figures[store] = { start: [], startRead: [], shown: [], read: [] };
  try {
    const inspector = await inspectorServer();
    const { program, capture } = await openCaptureWindow(session, inspector, recentNotes());
    // The page agent runs the bootstrap script only once it is enabled.
    await capture.send('Page.enable', {});
    await capture.send('Page.setBootstrapScript', { source: PROBES });
    const captureWindow = await waitForWindow(session, program, CAPTURE_TITLE, { timeoutMs: TIMEOUT_MS });
    await run('xdotool', ['windowactivate', '--sync', String(captureWindow)], { env: session.env });
    const pressers = [startPresser(session, options.build, 'x'), startPresser(session, options.build, 'BackSpace')];
    try {
      for (let block = 0; block < BLOCKS; block += 1) {
        const withOld = block % 4 === 1 || block % 4 === 2;
        const kept = withOld ? figures.withOld : figures.recent;
        const old = withOld ? await evaluateAsync(capture, oldNotes()) : undefined;
        const stored = await evaluateAsync(capture, countNotes);
        if (stored !== RECENT_NOTES + (withOld ? OLD_NOTES : 0)) throw new Error(`the store holds ${stored} notes in block ${block}`);
        // The first start after the store's big write is not counted.
        for (let start = 0; start <= STARTS; start += 1) {
          const outcome = await restart(capture);
          if (start === 0) continue;
          kept.start.push(outcome.shownMs);
          kept.startRead.push(outcome.readMs);
        }
        const title = await focusTitle(capture);
        for (let k = 0; k < PRESSES; k += 1) {
          await pressers[k % 2].press();
          const outcome = await waitFor(() => evaluateWithin(capture, pressOutcome(k, k % 2 === 0 ? `${title}x` : title), ANSWER_MS), {
            timeoutMs: TIMEOUT_MS, intervalMs: 10, what: `the row to show the title of press ${k}`,
          });
          if (k < WARM_UP_PRESSES) continue;
          kept.shown.push(outcome.shownMs);
          kept.read.push(outcome.readMs);
        }
        if (old) await evaluateAsync(capture, deleteNotes(old[0], old.at(-1)));
        console.error(`block ${block + 1} of ${BLOCKS} (${withOld ? 'with' : 'without'} the old notes) done`);
      }
    } finally {
      for (const presser of pressers) await presser.stop();
      capture.close();
    }
  } finally {
    await standIns.stop();
    await session.stop();
  }

  console.log(`note list: ${BLOCKS} blocks, with and without ${OLD_NOTES} notes older than 30 days in turn, each of`);
  console.log(`  ${STARTS} page starts (after one uncounted) and ${PRESSES - WARM_UP_PRESSES} title keystrokes (after ${WARM_UP_PRESSES} uncounted)`);
  printLoad();
  header();
  const stores = [['recent', `${RECENT_NOTES} notes`], ['withOld', `+${OLD_NOTES} old`]];
  for (const [store, name] of stores) row(`page start → ${RECENT_NOTES} rows drawn, ${name}`, figures[store].start);
  for (const [store, name] of stores) row(`  its list read in the store, ${name}`, figures[store].startRead);
  for (const [store, name] of stores) row(`keystroke → row shows the title, ${name}`, figures[store].shown);
  for (const [store, name] of stores) row(`  its list read in the store, ${name}`, figures[store].read);
  for (const [measure, name] of [['start', 'page start'], ['shown', 'keystroke']]) {
    for (const p of [50, 95]) {
      const ratio = percentile(figures.withOld[measure], p) / percentile(figures.recent[measure], p);
      console.log(`goal ${name} with the old notes p${p} ≤ ${GOAL_RATIO} × without: ${ratio.toFixed(2)} × — ${verdict(ratio <= GOAL_RATIO)}`);
    }
  }
}

await main();
