#!/usr/bin/env node
// Shortcut press → first pixels of the capture window on screen. The window is created hidden and
// its page loaded; an XTest key press (xtest_press, which reports when the press left for the X
// server) shows it, and the screen is polled straight from Xvfb's framebuffer until the window's
// centre shows the page's colour; the next press hides it again. Three subjects, each in a desktop
// session of its own, all started first and then pressed in turn, round after round:
//   gtk       a plain GTK window shown by a key grab (shortcut_show_reference --kind gtk)
//   webview   a pre-loaded hidden web view shown by the same grab (--kind webview)
//   jotspark  the program, signed in, with the shortcut in its settings: its own capture handler
//             shows the capture window, which its settings view made hidden; the capture page is
//             covered in the same colour. Bringing the main window to the front hides it again.
// The first press after start (the window's first-ever show) is reported apart from the others.
// Beside the pixels, the time from the press until the window manager mapped the window splits
// each figure into the program's own work (up to the map) and the paint that follows.
//
// With --before, another build of the program (say, of the branch it came from) is measured as a
// fourth subject in the same run, so that a change shows beside the figures it changes.
//
//   node bench/shortcut_show.js [--presses 200] [--bin build/shell/jotspark] [--build build] [--before BIN]
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import path from 'node:path';
import readline from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';
import { startSession } from '../tests/e2e/harness/session.js';
import { Framebuffer } from '../tests/e2e/harness/framebuffer.js';
import { inspectorServer } from '../tests/e2e/harness/inspector.js';
import { waitFor } from '../tests/e2e/harness/wait.js';
import { run } from '../tests/e2e/harness/processes.js';
import { activeWindow } from '../tests/e2e/harness/x11.js';
import { printLoad } from './lib/figures.js';
import { pageAt } from './lib/page.js';
import { startSignedIn, startStandIns } from './lib/signed_in.js';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { values: options } = parseArgs({
  options: {
    presses: { type: 'string', default: '200' },
    bin: { type: 'string', default: path.join(ROOT, 'build/shell/jotspark') },
    build: { type: 'string', default: path.join(ROOT, 'build') },
    before: { type: 'string' },
  },
});
const PRESSES = Number(options.presses);
const COLOUR = [0x0c, 0x22, 0x38];
const CSS_COLOUR = '#0c2238';
// The shortcut as the settings row keeps it, as the program registers it, and as its keys.
const SHORTCUT = { combination: 'Control&Alt&J', accelerator: 'CommandOrControl+Alt+J', keysyms: ['Control_L', 'Alt_L', 'j'] };
const SCREEN = { width: 1280, height: 1024 };
// A patch inside the centred 700 x 560 window, off the screen's centre, where Xvfb draws the pointer.
const PATCH = { x: SCREEN.width / 2 - 200, y: SCREEN.height / 2 - 150, width: 4, height: 4 };
const SHOW_TIMEOUT_MS = 30000;
const SETTLE_MS = 250;

// Cairo rounds a colour a step differently from the web view: a small tolerance.
const showsColour = (framebuffer) => {
  const image = framebuffer.read(PATCH);
  return image.isUniform() && image.pixel(0, 0).every((c, i) => Math.abs(c - COLOUR[i]) <= 2);
};

// The XTest presser: `press` presses the shortcut and answers with the press's monotonic time in
// ns; `map` with the time the window manager then mapped a top-level window (0 if none was).
function startPresser(session) {
  const child = spawn(path.join(options.build, 'bench/xtest_press'), SHORTCUT.keysyms, {
    env: session.env,
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lines = readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const ask = async (command) => {
    await new Promise((resolve) => child.stdin.write(`${command}\n`, resolve));
    return BigInt((await lines.next()).value);
  };
  return {
    // Once the request has left (the busy poll below holds up Node's own writes), poll at once:
    // the window may show before the presser's answer is read.
    async press(whilePressed) {
      await new Promise((resolve) => child.stdin.write('press\n', resolve));
      const shownAt = whilePressed();
      const pressedAt = BigInt((await lines.next()).value);
      return { pressedAt, shownAt };
    },
    mappedAt: () => ask('map'),
    async stop() {
      child.stdin.end();
      if (child.exitCode === null) await once(child, 'exit');
    },
  };
}

// Busy-polls the framebuffer until the window's colour shows; the monotonic time then (ns).
function pollUntilShown(framebuffer) {
  const deadline = process.hrtime.bigint() + BigInt(SHOW_TIMEOUT_MS) * 1000000n;
  for (;;) {
    const now = process.hrtime.bigint();
    if (showsColour(framebuffer)) return now;
    if (now > deadline) throw new Error('the window did not show within the time limit');
  }
}

const toMs = (ns) => Number(ns) / 1e6;

// One show and hide of a subject's window: press → first pixels, and press → map.
async function showAndHide({ framebuffer, presser, hide }) {
  const { pressedAt, shownAt } = await presser.press(() => pollUntilShown(framebuffer));
  const mappedAt = await presser.mappedAt();
  // The next press (or, for the program, the focus moving away) hides it. The window manager
  // moves the focus after each show and hide, and a press that comes while it does so is its own,
  // not the program's: let it settle each time.
  await sleep(SETTLE_MS);
  await (hide ?? (() => presser.press(() => process.hrtime.bigint())))();
  await waitFor(() => !showsColour(framebuffer), { timeoutMs: SHOW_TIMEOUT_MS, intervalMs: 5, what: 'the window to hide' });
  await sleep(SETTLE_MS);
  return { shown: toMs(shownAt - pressedAt), mapped: mappedAt === 0n ? NaN : toMs(mappedAt - pressedAt) };
}

// A subject runs in a desktop session of its own; `start` brings its window to the point where a
// press shows it, `stop` ends everything it started.
async function startReference(kind) {
  const session = await startSession({ screen: SCREEN });
  try {
    const program = session.spawn(path.join(options.build, 'bench/shortcut_show_reference'),
      ['--kind', kind, '--shortcut', SHORTCUT.accelerator]);
    await waitFor(() => {
      if (!program.running) throw new Error(`the reference ended: ${program.stderr}`);
      return program.stdout.includes('ready');
    }, { timeoutMs: 60000, what: `the ${kind} reference to be ready` });
    return { session, stop: () => session.stop() };
  } catch (error) {
    await session.stop();
    throw error;
  }
}

async function evaluateUntil(page, expression, what) {
  return waitFor(() => page.evaluate(expression), { timeoutMs: 60000, what });
}

// Covers the loaded capture page in the colour (once); true once it is.
const COVER_CAPTURE_PAGE = `(() => {
  if (document.readyState !== 'complete') return false;
  if (!document.getElementById('bench-cover')) {
    const cover = document.createElement('div');
    cover.id = 'bench-cover';
    cover.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:${CSS_COLOUR}';
    document.documentElement.appendChild(cover);
  }
  return true;
})()`;

// The program signed in, its settings row holding the shortcut: the settings view registers it and
// makes the capture window hidden, and each press runs the program's own capture handler (find,
// show, focus, and a hide on the window's next loss of focus). Bringing the main window to the
// front hides it again.
async function startProgram(bin) {
  // The harness starts the program named here.
  process.env.JOTSPARK_BIN = bin;
  const session = await startSession({ screen: SCREEN });
  const pages = [];
  const stop = async () => {
    for (const page of pages) page.close();
    await session.stop();
  };
  try {
    const inspector = await inspectorServer();
    const { main, mainWindow } = await startSignedIn(session, inspector, { settings: { quick_capture_hotkey: SHORTCUT.combination } });
    pages.push(main);
    await evaluateUntil(main, `window.__JOTSPARK_BRIDGE__.invoke('global_shortcut|is_registered', { shortcut: ${JSON.stringify(SHORTCUT.accelerator)} })`,
      'the settings view to register the shortcut');
    const capture = await pageAt(inspector, /^app:\/\/localhost\/quick-capture/);
    pages.push(capture);
    await evaluateUntil(capture, 'document.readyState === "complete" && !!document.querySelector(".ProseMirror")', 'the capture page to load');
    await evaluateUntil(capture, COVER_CAPTURE_PAGE, 'the capture page to be covered');
    // The first press finds the desktop at rest: the main window up and focused.
    await waitFor(async () => (await activeWindow(session)) === mainWindow,
      { timeoutMs: 60000, what: 'the main window to take the focus' });
    // On a loaded machine the capture page is sometimes loaded a second time while all this goes
    // on, without the cover.
    await evaluateUntil(capture, COVER_CAPTURE_PAGE, 'the capture page to be covered');
    // The capture window hides when it loses the focus: the main window is brought to the front,
    // as a click on it would (the hide is not timed).
    const hide = () => run('xdotool', ['windowactivate', String(mainWindow)], { env: session.env });
    return { session, stop, hide };
  } catch (error) {
    await stop();
    throw error;
  }
}

const SUBJECTS = [
  { name: 'gtk window (reference)', start: () => startReference('gtk') },
  { name: 'pre-loaded web view (reference)', start: () => startReference('webview') },
  { name: 'jotspark capture window', start: () => startProgram(options.bin) },
  ...(options.before ? [{ name: 'jotspark, before (--before)', start: () => startProgram(options.before) }] : []),
];

// Every subject is started first; then each round shows and hides every subject's window once, in
// an order that turns each round, so that a busy spell of the machine falls on all of them alike.
async function measureInterleaved(subjects) {
  const running = [];
  try {
    for (const subject of subjects) {
      const started = await subject.start();
      running.push({
        name: subject.name, ...started, framebuffer: new Framebuffer(started.session), presser: startPresser(started.session),
        figures: [],
      });
    }
    for (let round = 0; round <= PRESSES; round += 1) {
      for (let i = 0; i < running.length; i += 1) {
        const subject = running[(round + i) % running.length];
        subject.figures.push(await showAndHide(subject).catch((error) => {
          throw new Error(`${subject.name}, press ${round + 1}: ${error.message}`);
        }));
      }
    }
    return running.map(({ figures }) => ({ first: figures[0], rest: figures.slice(1) }));
  } finally {
    for (const { presser, framebuffer, stop } of running) {
      await presser.stop();
      framebuffer.close();
      await stop();
    }
  }
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

function stats(values) {
  const sorted = values.filter((v) => !Number.isNaN(v)).sort((a, b) => a - b);
  return { p50: percentile(sorted, 50), p95: percentile(sorted, 95), max: sorted.at(-1) };
}

function summary(name, { first, rest }) {
  return { name, first, shown: stats(rest.map((f) => f.shown)), mapped: stats(rest.map((f) => f.mapped)) };
}

const standIns = await startStandIns();
const measured = await measureInterleaved(SUBJECTS).finally(() => standIns.stop());
const results = SUBJECTS.map((subject, i) => summary(subject.name, measured[i]));
const ms = (value) => (value === undefined || Number.isNaN(value) ? '-' : `${value.toFixed(2)} ms`).padStart(10);
console.log(`shortcut press → first pixels (and → the window mapped), ${PRESSES} presses after the first, interleaved`);
console.log(`${'subject'.padEnd(34)}${'first'.padStart(10)}${'p50'.padStart(10)}${'p95'.padStart(10)}${'max'.padStart(10)}` +
  `${'map p50'.padStart(10)}${'map p95'.padStart(10)}${'first map'.padStart(10)}`);
for (const r of results) {
  console.log(`${r.name.padEnd(34)}${ms(r.first.shown)}${ms(r.shown.p50)}${ms(r.shown.p95)}${ms(r.shown.max)}` +
    `${ms(r.mapped.p50)}${ms(r.mapped.p95)}${ms(r.first.mapped)}`);
}
const [, webview, program] = results;
printLoad();
for (const p of ['p50', 'p95']) {
  const ratio = program.shown[p] / webview.shown[p];
  console.log(`goal ${p} ≤ 1.2 × pre-loaded web view: ${program.shown[p].toFixed(2)} / ${webview.shown[p].toFixed(2)} ms = ` +
    `${ratio.toFixed(2)} × — ${ratio <= 1.2 ? 'met' : 'NOT met'}`);
}
