#!/usr/bin/env node
// Shortcut press → first pixels of the capture window on screen. The window is created hidden and
// its page loaded; an XTest key press (xtest_press, which reports when the press left for the X
// server) shows it, and the screen is polled straight from Xvfb's framebuffer until the window's
// centre shows the page's colour; the next press hides it again. Three subjects, each in a fresh
// desktop session of the same run:
//   gtk       a plain GTK window shown by a key grab (shortcut_show_reference --kind gtk)
//   webview   a pre-loaded hidden web view shown by the same grab (--kind webview)
//   jotspark  the program: its main page registers the shortcut through the bridge and, on each
//             press, finds "quick-capture", shows it and gives it the focus, as the capture
//             handler does; "quick-capture" is created hidden with the capture window's options,
//             its page covered in the same colour.
// The first press after start (the window's first-ever show) is reported apart from the others.
//
//   node bench/shortcut_show.js [--presses 40] [--bin build/shell/jotspark] [--build build]
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import path from 'node:path';
import readline from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';
import { startSession } from '../tests/e2e/harness/session.js';
import { Framebuffer } from '../tests/e2e/harness/framebuffer.js';
import { inspectorServer, listPages, PageInspector } from '../tests/e2e/harness/inspector.js';
import { startJotspark, waitForWindow } from '../tests/e2e/harness/jotspark.js';
import { waitFor } from '../tests/e2e/harness/wait.js';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { values: options } = parseArgs({
  options: {
    presses: { type: 'string', default: '40' },
    bin: { type: 'string', default: path.join(ROOT, 'build/shell/jotspark') },
    build: { type: 'string', default: path.join(ROOT, 'build') },
  },
});
const PRESSES = Number(options.presses);
// The harness starts the program named here.
process.env.JOTSPARK_BIN = options.bin;
const COLOUR = [0x0c, 0x22, 0x38];
const CSS_COLOUR = '#0c2238';
const SHORTCUT = { accelerator: 'Ctrl+Alt+J', keysyms: ['Control_L', 'Alt_L', 'j'] };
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

// The XTest presser: one line in, one press out, answered with the press's monotonic time in ns.
function startPresser(session) {
  const child = spawn(path.join(options.build, 'bench/xtest_press'), SHORTCUT.keysyms, {
    env: session.env,
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lines = readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  return {
    async press(whilePressed) {
      // Once the request has left (the busy poll below holds up Node's own writes), poll at once:
      // the window may show before the presser's answer is read.
      await new Promise((resolve) => child.stdin.write('\n', resolve));
      const shownAt = whilePressed();
      const { value } = await lines.next();
      return Number(shownAt - BigInt(value)) / 1e6;
    },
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

async function measure(session) {
  const framebuffer = new Framebuffer(session);
  const presser = startPresser(session);
  const figures = [];
  try {
    for (let i = 0; i <= PRESSES; i += 1) {
      figures.push(await presser.press(() => pollUntilShown(framebuffer)));
      // The next press hides it. The window manager moves the focus after each show and hide, and a
      // press that comes while it does so is its own, not the program's: let it settle each time.
      await sleep(SETTLE_MS);
      await presser.press(() => process.hrtime.bigint());
      await waitFor(() => !showsColour(framebuffer), { timeoutMs: SHOW_TIMEOUT_MS, intervalMs: 5, what: 'the window to hide' });
      await sleep(SETTLE_MS);
    }
  } finally {
    await presser.stop();
    framebuffer.close();
  }
  return { first: figures[0], rest: figures.slice(1) };
}

async function reference(kind) {
  const session = await startSession({ screen: SCREEN });
  try {
    const program = session.spawn(path.join(options.build, 'bench/shortcut_show_reference'),
      ['--kind', kind, '--shortcut', SHORTCUT.accelerator]);
    await waitFor(() => {
      if (!program.running) throw new Error(`the reference ended: ${program.stderr}`);
      return program.stdout.includes('ready');
    }, { timeoutMs: 60000, what: `the ${kind} reference to be ready` });
    return await measure(session);
  } finally {
    await session.stop();
  }
}

async function evaluateUntil(page, expression, what) {
  return waitFor(() => page.evaluate(expression), { timeoutMs: 60000, what });
}

async function jotspark() {
  const session = await startSession({ screen: SCREEN });
  try {
    const inspector = await inspectorServer();
    const program = await startJotspark(session, { env: inspector.env });
    await waitForWindow(session, program, 'Jotspark', { timeoutMs: 60000 });
    const [mainPage] = await waitFor(async () => {
      const pages = await listPages(inspector.port);
      return pages.length === 1 && pages[0].url.startsWith('app://localhost') && pages;
    }, { timeoutMs: 60000, what: 'the main page' });
    const main = await PageInspector.connect(inspector.port, mainPage.socketPath);
    try {
      await evaluateUntil(main, 'document.readyState === "complete"', 'the main page to load');
      await main.evaluate(`(() => {
        const bridge = window.__JOTSPARK_BRIDGE__;
        window.__bench = { registered: false, error: null };
        bridge.invoke('webview|create_webview_window', { label: 'quick-capture', options: {
          url: '/quick-capture', title: 'Jotspark Quick Capture', width: 700, height: 560, fullscreen: false,
          center: true, resizable: false, minimizable: false, decorations: false, maximizable: false,
          closable: false, visible: false, skipTaskbar: true, acceptFirstMouse: true } }).catch((e) => { window.__bench.error = String(e); });
        let shown = false;
        // As the capture handler: find the window, show it, focus it (here the next press hides it).
        const onShortcut = async ({ state }) => {
          if (state !== 'Pressed') return;
          const labels = await bridge.invoke('window|get_all_windows', {});
          if (!labels.includes('quick-capture')) return;
          if (shown) {
            shown = false;
            await bridge.invoke('window|hide', { label: 'quick-capture' });
          } else {
            shown = true;
            await bridge.invoke('window|show', { label: 'quick-capture' });
            await bridge.invoke('window|set_focus', { label: 'quick-capture' });
          }
        };
        bridge.invoke('global_shortcut|register', { shortcuts: [${JSON.stringify(SHORTCUT.accelerator)}], handler: bridge.channel(onShortcut) })
          .then(() => { window.__bench.registered = true; }, (e) => { window.__bench.error = String(e); });
        return true;
      })()`);
      await evaluateUntil(main, 'window.__bench.registered || Promise.reject(new Error(window.__bench.error))', 'the shortcut to be registered');
      // The capture page, loaded while hidden, covered in the colour.
      const [capturePage] = await waitFor(async () => {
        const pages = (await listPages(inspector.port)).filter((p) => p.socketPath !== mainPage.socketPath);
        return pages.length === 1 && pages;
      }, { timeoutMs: 60000, what: 'the capture page' });
      const capture = await PageInspector.connect(inspector.port, capturePage.socketPath);
      try {
        await evaluateUntil(capture, 'document.readyState === "complete"', 'the capture page to load');
        await capture.evaluate(`(() => {
          const cover = document.createElement('div');
          cover.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:${CSS_COLOUR}';
          document.documentElement.appendChild(cover);
          return true;
        })()`);
        return await measure(session);
      } finally {
        capture.close();
      }
    } finally {
      main.close();
    }
  } finally {
    await session.stop();
  }
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

function summary(name, { first, rest }) {
  const sorted = [...rest].sort((a, b) => a - b);
  return { name, first, p50: percentile(sorted, 50), p95: percentile(sorted, 95), max: sorted.at(-1), n: sorted.length };
}

const results = [
  summary('gtk window (reference)', await reference('gtk')),
  summary('pre-loaded web view (reference)', await reference('webview')),
  summary('jotspark capture window', await jotspark()),
];
const ms = (value) => `${value.toFixed(2)} ms`.padStart(10);
console.log(`shortcut press → first pixels, ${PRESSES} presses after the first`);
console.log(`${'subject'.padEnd(34)}${'first'.padStart(10)}${'p50'.padStart(10)}${'p95'.padStart(10)}${'max'.padStart(10)}`);
for (const r of results) console.log(`${r.name.padEnd(34)}${ms(r.first)}${ms(r.p50)}${ms(r.p95)}${ms(r.max)}`);
const [, webview, program] = results;
console.log(`goal p50 ≤ 1.2 × pre-loaded web view (${(1.2 * webview.p50).toFixed(2)} ms): ${program.p50 <= 1.2 * webview.p50 ? 'met' : 'NOT met'}`);
console.log(`goal p95 < 16.7 ms: ${program.p95 < 16.7 ? 'met' : 'NOT met'}`);
