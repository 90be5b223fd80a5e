#!/usr/bin/env node
// Ctrl+Enter → the page exists at the Notion stand-in, on the real program, signed in, beside curl
// sending the same requests to the same stand-in. The stand-ins run inside this process, so the
// moment a page is created there is taken on the same clock as the press (CLOCK_MONOTONIC).
// Each round brings the capture window up with the capture shortcut (the program's own handler),
// on a note of a few lines among many, and presses Ctrl+Enter through XTest; the program and curl
// take turns going first. curl sends the requests the program sent in the round before (recorded
// in the page: the database read and the page creation, with their headers and bodies), one curl
// process for both, from its start to its end. In the capture page, from the press on: the time
// until the database read leaves, and the longest stretch in which the page's main thread took no
// task (a message loop beside the page's own work), against the goal of one frame (50 ms), and when
// it began (these on the page's clock, which counts whole milliseconds).
//
// bench/run gives it the program built around the production-mode front end, as users run it.
//
//   node bench/send.js [--bin build/shell/jotspark] [--build build] [--sends 60]
import { execFile } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import { startDevServices } from '../tools/dev-services/src/dev-services.js';
import { inspectorServer } from '../tests/e2e/harness/inspector.js';
import { evaluateAsync } from '../tests/e2e/harness/page-script.js';
import { startSession } from '../tests/e2e/harness/session.js';
import { findWindows } from '../tests/e2e/harness/x11.js';
import { waitFor } from '../tests/e2e/harness/wait.js';
import { CAPTURE_TITLE, openCaptureWindow } from './lib/capture_window.js';
import { header, percentile, printLoad, row, verdict } from './lib/figures.js';
import { addNotes } from './lib/notes.js';
import { programOptions } from './lib/options.js';
import { TIMEOUT_MS, waitInPage } from './lib/page.js';
import { SERVICES } from './lib/signed_in.js';
import { msSince, startPresser } from './lib/xtest.js';

const options = programOptions({ sends: 60 });
const SENDS = options.sends;
const SHORTCUT = { combination: 'Control&Alt&J', keysyms: ['Control_L', 'Alt_L', 'j'] };
const SEND_KEYS = ['Control_L', 'Return'];
// How long after the press the page's main thread is watched: longer than a send takes.
const WATCH_MS = 1500;
const FRAME_MS = 50;
const execFileAsync = promisify(execFile);

// Notes of a title and a few lines, a minute apart up to now: one more than the sends.
const seedNotes = (count) => addNotes(count, (i, { newest, last }) => ({
  user_id: 'bench-user', created_at: new Date(newest - (last - i) * 60000), title: 'Errand ' + i,
  content: JSON.stringify({ type: 'doc', content: [
    { type: 'paragraph', content: [{ type: 'text', text: 'Call the plumber about the kitchen tap before Friday, note ' + i }] },
    { type: 'bulletList', content: ['Ask about the price', 'Ask when they can come', 'Write it down'].map((text) => (
      { type: 'listItem', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] })) },
    { type: 'paragraph', content: [{ type: 'text', text: 'a line of what was on my mind. '.repeat(6) }] }] }),
}), { newest: Date.now(), last: count - 1 }, { replacing: true });

// The probes of the capture page: each Ctrl+Enter's time and the longest task-free stretch after
// it, and the requests to Notion as the page makes them.
const SEND_PROBES = `(() => {
  const probe = window.__sendProbe = { keys: [], longest: [], requests: [] };
  addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || !event.ctrlKey || event.repeat) return;
    const started = performance.now();
    probe.keys.push(started);
    const channel = new MessageChannel();
    let last = started;
    let longest = { ms: 0, from: 0 };
    channel.port1.onmessage = () => {
      const now = performance.now();
      if (now - last > longest.ms) longest = { ms: now - last, from: last - started };
      last = now;
      if (now - started < ${WATCH_MS}) channel.port2.postMessage(0);
      else { probe.longest.push(longest); channel.port1.close(); }
    };
    channel.port2.postMessage(0);
  }, true);
  const fetchBefore = window.fetch;
  window.fetch = function (input, init) {
    const url = String(input instanceof Request ? input.url : input);
    if (url.includes('/https://api.notion.com/')) {
      probe.requests.push({ url, method: init?.method ?? 'GET', headers: init?.headers ?? {}, body: init?.body, at: performance.now() });
    }
    return fetchBefore.apply(this, arguments);
  };
  return true;
})()`;

// curl sending `requests` (as the page sent them) in one process; resolves with the milliseconds
// from its start to its end.
async function curlSend(requests) {
  const args = requests.flatMap((request, i) => [
    ...(i > 0 ? ['--next'] : []), '--silent', '--show-error', '--fail', '--output', '/dev/null', '--request', request.method,
    ...Object.entries(request.headers).flatMap(([name, value]) => ['--header', `${name}: ${value}`]),
    ...(request.body === undefined ? [] : ['--data-binary', request.body]), request.url,
  ]);
  const started = process.hrtime.bigint();
  await execFileAsync('curl', args);
  return msSince(started, process.hrtime.bigint());
}

async function main() {
  const services = await startDevServices({ port: Number(new URL(SERVICES).port) });
  // Each page the stand-in creates, on the press's clock.
  const createdAt = [];
  const push = services.state.pages.push;
  services.state.pages.push = function (...pages) {
    createdAt.push(process.hrtime.bigint());
    return push.apply(this, pages);
  };
  const session = await startSession();
  const figures = { program: [], curl: [], toRead: [], toCreate: [], longest: [], longestFrom: [] };
  let pressers = [];
  try {
    const inspector = await inspectorServer();
    const { main: mainPage, capture } = await openCaptureWindow(session, inspector, seedNotes(SENDS + 2),
      { settings: { quick_capture_hotkey: SHORTCUT.combination } });
    await evaluateAsync(mainPage, "window.__JOTSPARK_BRIDGE__.invoke('window|hide', { label: 'quick-capture' })");
    await capture.evaluate(SEND_PROBES);
    const shortcut = startPresser(session, options.build, SHORTCUT.keysyms);
    const send = startPresser(session, options.build, SEND_KEYS);
    pressers = [shortcut, send];
    let requests;
    for (let round = 0; round <= SENDS; round += 1) {
      // Round 0 only records the requests for curl.
      if (round > 0 && round % 2 === 0) figures.curl.push(await curlSend(requests));
      await shortcut.press();
      await waitInPage(capture, 'document.hasFocus() && !!document.querySelector(".ProseMirror")', 'the capture window in front');
      const openNote = await capture.evaluate('location.pathname');
      await sleep(200);
      const pages = createdAt.length;
      const requestsBefore = await capture.evaluate('window.__sendProbe.requests.length');
      const { pressedAt } = await send.press();
      await waitFor(() => createdAt.length > pages, { timeoutMs: TIMEOUT_MS, intervalMs: 1, what: `the page of send ${round}` });
      const sent = await waitFor(() => capture.evaluate(`(() => {
        const probe = window.__sendProbe;
        return probe.longest.length === probe.keys.length && location.pathname !== ${JSON.stringify(openNote)} &&
          { key: probe.keys.at(-1), longest: probe.longest.at(-1), requests: probe.requests.slice(${requestsBefore}) };
      })()`), { timeoutMs: TIMEOUT_MS, what: `send ${round} to settle` });
      await waitFor(async () => (await findWindows(session, CAPTURE_TITLE)).length === 0, { timeoutMs: TIMEOUT_MS, what: 'the capture window to hide' });
      requests = sent.requests.map(({ at, ...request }) => request);
      if (round === 0) continue;
      figures.program.push(msSince(pressedAt, createdAt.at(-1)));
      figures.toRead.push(sent.requests[0].at - sent.key);
      figures.toCreate.push(sent.requests.at(-1).at - sent.key);
      figures.longest.push(sent.longest.ms);
      figures.longestFrom.push(sent.longest.from);
      if (round % 2 === 1) figures.curl.push(await curlSend(requests));
    }
  } finally {
    for (const presser of pressers) await presser.stop();
    await session.stop();
    await services.close();
  }

  console.log(`send: ${SENDS} notes sent with Ctrl+Enter, each beside curl sending the same requests (${figures.curl.length} runs), in turns`);
  printLoad();
  header();
  row('Ctrl+Enter → page created, jotspark', figures.program);
  row('curl, the same requests (reference)', figures.curl);
  row('  keydown → the database read leaves', figures.toRead);
  row('  keydown → the page creation leaves', figures.toCreate);
  row('  longest stretch without a task', figures.longest);
  row('  keydown → that stretch begins', figures.longestFrom);
  for (const p of [50, 95]) {
    const ratio = percentile(figures.program, p) / percentile(figures.curl, p);
    console.log(`goal send p${p} ≤ 2 × curl: ${percentile(figures.program, p).toFixed(2)} / ${percentile(figures.curl, p).toFixed(2)} ms = ` +
      `${ratio.toFixed(2)} × — ${verdict(ratio <= 2)}`);
  }
  const worst = Math.max(...figures.longest);
  console.log(`goal nothing blocks the page for more than ${FRAME_MS} ms: the longest stretch ${worst.toFixed(2)} ms — ${verdict(worst <= FRAME_MS)}`);
}

await main();
