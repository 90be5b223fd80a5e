#!/usr/bin/env node
// Cold start of the program beside Debian's MiniBrowser showing the same built front end (served
// from a loopback HTTP server, with a stand-in of the shell's bridge so that it renders the same
// sign-in view): the time from exec to the first content, the first frame that shows the page's
// own pixels (the sign-in view's heading and button, not the web view's empty white), and the
// memory of the program with every helper process it started (PSS, once started). The memory with
// three windows ("main", "quick-capture" and a pinned note) is also set beside a minimal host that
// shows the same three pages as related views on one web process (memory_reference_host). All run with
// the same renderer setting (the program's: no DMABuf renderer). Give both a production-mode
// front end (bench/run builds one): development React alone costs more than the whole start.
// Every run gets a fresh desktop session: its own X display, HOME and web-view data, so both
// programs start from the same empty state: no disk cache and no stored script bytecode for either
// (MiniBrowser's http answers, compiled scripts with them, could otherwise come from its disk
// cache, in which the app page's answers have no part).
// One discarded round comes first: it fills the system's file cache for both programs and builds
// GStreamer's plugin registry, which both then share (MiniBrowser would otherwise scan every
// plugin again in each fresh HOME, seconds that say nothing about showing a page).
//
// Start-up times vary a lot from run to run (a loaded machine doubles some). The starts are
// measured in pairs, the two programs one right after the other (who goes first alternates), and
// the verdict is the median of the ratios within each pair, where both met nearly the same load,
// given with its quartiles and range. The memory passes come after all the starts.
//
//   node bench/cold_start.js [--runs 15] [--memory-runs 3] [--bin build/shell/jotspark]
//                            [--frontend dist/apps/desktop-frontend] [--reference build/bench/memory_reference_host]
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { startSession } from '../tests/e2e/harness/session.js';
import { run } from '../tests/e2e/harness/processes.js';
import { Framebuffer } from '../tests/e2e/harness/framebuffer.js';
import { freePort } from '../tests/e2e/harness/ports.js';
import { findWindowsOfProcess, windowGeometry } from '../tests/e2e/harness/x11.js';
import { inspectorServer, listPages, PageInspector } from '../tests/e2e/harness/inspector.js';
import { waitFor } from '../tests/e2e/harness/wait.js';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const SETTLE_MS = 3000; // memory is read this long after the first paint
const GOAL_RATIO = 0.8; // first content, Jotspark / MiniBrowser
// A ceiling, not an expectation: a loaded machine can take many times longer than a quiet one.
const PAINT_TIMEOUT_MS = 120000;

const { values: options } = parseArgs({
  options: {
    runs: { type: 'string', default: '15' },
    'memory-runs': { type: 'string', default: '3' },
    bin: { type: 'string', default: path.join(ROOT, 'build/shell/jotspark') },
    frontend: { type: 'string', default: path.join(ROOT, 'dist/apps/desktop-frontend') },
    reference: { type: 'string', default: path.join(ROOT, 'build/bench/memory_reference_host') },
  },
});

// Every descendant of `pid`, itself included, from the parent links in /proc.
function processTree(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  const tree = [];
  for (const queue = [pid]; queue.length;) {
    const next = queue.shift();
    tree.push(next);
    queue.push(...(children.get(next) ?? []));
  }
  return tree;
}

function pssKiB(pid) {
  try {
    return Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
  } catch {
    return 0; // ended meanwhile
  }
}

// The central half of the window's inner area: inside the web view for both programs, whatever
// toolbar MiniBrowser adds above it.
const centralArea = ({ x, y, width, height }) => ({
  x: x + Math.floor(width / 4),
  y: y + Math.floor(height / 4),
  width: Math.floor(width / 2),
  height: Math.floor(height / 2),
});

// The sign-in view is white with its heading and its button in the middle. The first content is
// the first frame that shows a good part of the button in the button's own colour. A frame merely
// not of one colour is not enough: the toolkit's window background beside the web view's empty
// white, or a view drawn in parts, shows two colours long before the page has run.
const THEME = { GTK_THEME: 'Adwaita' };
const RENDERER = { WEBKIT_DISABLE_DMABUF_RENDERER: '1' };
const BUTTON_COLOUR = [66, 42, 213]; // the primary colour of the light theme
const COLOUR_TOLERANCE = 8; // per channel
const BUTTON_PIXELS = 1000; // of about 5800 the button covers in the central area

function showsContent(image) {
  let matching = 0;
  for (let i = 0; i < image.data.length; i += 3) {
    if (Math.abs(image.data[i] - BUTTON_COLOUR[0]) <= COLOUR_TOLERANCE &&
        Math.abs(image.data[i + 1] - BUTTON_COLOUR[1]) <= COLOUR_TOLERANCE &&
        Math.abs(image.data[i + 2] - BUTTON_COLOUR[2]) <= COLOUR_TOLERANCE &&
        (matching += 1) >= BUTTON_PIXELS) return true;
  }
  return false;
}

// Starts the program and waits until `shown` holds for its first window's central area.
async function coldStart(session, command, args, env, shown = showsContent) {
  const started = performance.now();
  const program = session.spawn(command, args, { env: { ...env, ...THEME, ...RENDERER }, privateTmp: true });
  const window = await waitFor(async () => {
    if (!program.running) throw new Error(`${command} ended: ${program.stderr}`);
    return (await findWindowsOfProcess(session, program.pid))[0];
  }, { timeoutMs: PAINT_TIMEOUT_MS, intervalMs: 20, what: `a window of ${path.basename(command)}` });
  const mappedMs = performance.now() - started;
  const area = centralArea(await windowGeometry(session, window));
  const framebuffer = new Framebuffer(session);
  try {
    await waitFor(() => shown(framebuffer.read(area)), {
      timeoutMs: PAINT_TIMEOUT_MS, intervalMs: 1, what: `the first content of ${path.basename(command)}`,
    });
    return { program, mappedMs, firstContentMs: performance.now() - started };
  } finally {
    framebuffer.close();
  }
}

async function measure(contender, env) {
  const session = await startSession();
  try {
    // Xvfb draws the pointer into the picture; it waits in a corner, away from the windows.
    await run('xdotool', ['mousemove', String(session.screen.width - 1), String(session.screen.height - 1)], {
      env: session.env,
    });
    const { program, mappedMs, firstContentMs } = await coldStart(session, contender.command, contender.args, env);
    await sleep(SETTLE_MS);
    return { mappedMs, firstContentMs, ...memoryOf(program.pid) };
  } finally {
    await session.stop();
  }
}

function memoryOf(pid) {
  const processes = processTree(pid);
  const memoryKiB = processes.reduce((sum, p) => sum + pssKiB(p), 0);
  return { memoryMiB: memoryKiB / 1024, processes: processes.length };
}

// The memory of "main", "quick-capture" and one pinned note, once all three show their page.
async function measureThreeWindows(contender, env) {
  const session = await startSession();
  const inspector = await inspectorServer();
  try {
    // The first window found may be one without the button: any drawing will do, the memory is
    // read once all three have settled.
    const { program } = await coldStart(session, contender.command, contender.threeWindowArgs,
      { ...env, ...inspector.env }, (image) => !image.isUniform());
    if (contender.openOtherWindows) await contender.openOtherWindows(inspector.port);
    await waitFor(async () => (await findWindowsOfProcess(session, program.pid)).length >= 3 || undefined, {
      timeoutMs: PAINT_TIMEOUT_MS, intervalMs: 50, what: `three windows of ${path.basename(contender.command)}`,
    });
    await sleep(SETTLE_MS);
    return memoryOf(program.pid);
  } finally {
    await session.stop();
  }
}

// Jotspark's main page asks the shell for the other two windows, as the program's own views do.
async function openJotsparkWindows(port) {
  const main = await waitFor(async () => (await listPages(port)).find((p) => p.url.startsWith('app://localhost')), {
    what: 'the main page in the inspector',
  });
  const page = await PageInspector.connect(port, main.socketPath);
  try {
    const labels = ['quick-capture', 'pinned-note-1'];
    await page.evaluate(`(${JSON.stringify(OTHER_PAGES)}).forEach((url, i) => window.__JOTSPARK_BRIDGE__.invoke(
      'webview|create_webview_window', { label: ${JSON.stringify(labels)}[i], options: { url, title: url } })); true`);
  } finally {
    page.close();
  }
}

const CONTENT_TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.png': 'image/png', '.json': 'application/json', '.webmanifest': 'application/manifest+json' };
const FAKE_SHELL = path.join(ROOT, 'apps/desktop-frontend/e2e/support/fakeShell.mjs');
// The stand-in bridge: the front-end tests' fake shell, put into the page before its own scripts.
// With "?three-windows" the main page opens the other two pages (MiniBrowser makes a page's new
// windows related views: one web process for the three).
const OTHER_PAGES = ['/quick-capture', '/pinned-note/1'];
const STAND_IN_BRIDGE = `import { FakeShell, makePageBridge } from "/__bench__/fakeShell.mjs";
const shell = new FakeShell();
const bridge = makePageBridge("main", (cmd, args) => shell.call("main", cmd, args));
shell.attach("main", (e) => bridge.dispatchEvent(e), (m) => bridge.dispatchChannelMessage(m));
Object.defineProperty(window, "__JOTSPARK_BRIDGE__", { value: bridge });
if (new URLSearchParams(location.search).has("three-windows")) {
  for (const page of ${JSON.stringify(OTHER_PAGES)}) window.open(page);
}`;

// The front end over http as the program serves it (any path that names no file gets the
// document), the document carrying the stand-in bridge.
async function serveFrontend(directory) {
  const server = createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url ?? '/', 'http://x').pathname);
    const send = (type, body) => { response.writeHead(200, { 'Content-Type': type }); response.end(body); };
    if (name === '/__bench__/bridge.mjs') return send('text/javascript', STAND_IN_BRIDGE);
    if (name === '/__bench__/fakeShell.mjs') return send('text/javascript', readFileSync(FAKE_SHELL));
    let file = path.join(directory, path.normalize(name));
    if (!file.startsWith(directory) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      file = path.join(directory, 'index.html');
    }
    const type = CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream';
    if (type !== 'text/html') return send(type, readFileSync(file));
    const page = readFileSync(file, 'utf8').replace('<head>', '<head><script type="module" src="/__bench__/bridge.mjs"></script>');
    return send(type, page);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/`;
  return { server: { stop: () => new Promise((resolve) => server.close(resolve)) }, url };
}

// The value below which `share` of the values lie, between neighbours where it falls between two.
const quantile = (values, share) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (sorted.length - 1) * share;
  const below = Math.floor(at);
  return sorted[below] + (sorted[Math.min(below + 1, sorted.length - 1)] - sorted[below]) * (at - below);
};
const median = (values) => quantile(values, 0.5);
const spread = (values, digits = 0) => {
  const [q1, q3] = [quantile(values, 0.25), quantile(values, 0.75)];
  const [low, high] = [Math.min(...values), Math.max(...values)];
  return `quartiles ${q1.toFixed(digits)}–${q3.toFixed(digits)}, range ${low.toFixed(digits)}–${high.toFixed(digits)}`;
};

const load = () => loadavg().map((l) => l.toFixed(2)).join(', ');

async function main() {
  const runs = Number(options.runs);
  const memoryRuns = Number(options['memory-runs']);
  const { server, url } = await serveFrontend(options.frontend);
  const contenders = [
    { name: 'Jotspark', command: path.resolve(options.bin), args: [], threeWindowArgs: [],
      openOtherWindows: openJotsparkWindows },
    { name: 'MiniBrowser', command: MINIBROWSER, args: [url],
      threeWindowArgs: ['--javascript-can-open-windows-automatically=true', `${url}?three-windows`] },
    { name: 'Reference host', command: path.resolve(options.reference),
      threeWindowArgs: [url, ...OTHER_PAGES.map((page) => new URL(page, url).href)] },
  ];
  const startContenders = contenders.filter((c) => c.args);
  const starts = Object.fromEntries(startContenders.map((c) => [c.name, []]));
  const threeWindows = Object.fromEntries(contenders.map((c) => [c.name, []]));
  const shared = mkdtempSync(path.join(tmpdir(), 'jotspark-bench-'));
  const env = { GST_REGISTRY: path.join(shared, 'gstreamer-registry.bin') };
  console.log(`load average at the start: ${load()}`);
  try {
    for (const contender of startContenders) await measure(contender, env);  // the discarded round
    for (let run = 1; run <= runs; run += 1) {
      // Alternate who goes first, so that neither always meets the warmer system.
      const order = run % 2 ? startContenders : [...startContenders].reverse();
      for (const contender of order) {
        const result = await measure(contender, env);
        starts[contender.name].push(result);
        console.log(`run ${String(run).padStart(2)} ${contender.name.padEnd(14)} ` +
          `mapped ${result.mappedMs.toFixed(0).padStart(5)} ms  ` +
          `first content ${result.firstContentMs.toFixed(0).padStart(5)} ms  ` +
          `PSS ${result.memoryMiB.toFixed(1).padStart(6)} MiB over ${result.processes} processes`);
      }
    }
    for (let run = 1; run <= memoryRuns; run += 1) {
      const order = run % 2 ? contenders : [...contenders].reverse();
      for (const contender of order) {
        const three = await measureThreeWindows(contender, env);
        threeWindows[contender.name].push(three.memoryMiB);
        console.log(`memory run ${run} ${contender.name.padEnd(14)} ` +
          `three windows ${three.memoryMiB.toFixed(1).padStart(6)} MiB over ${three.processes} processes`);
      }
    }
  } finally {
    await server.stop();
    rmSync(shared, { recursive: true, force: true });
  }
  console.log(`load average at the end: ${load()}`);

  const summary = Object.fromEntries(contenders.map(({ name, args }) => [name, {
    firstContentMs: args ? median(starts[name].map((r) => r.firstContentMs)) : undefined,
    memoryMiB: args ? median(starts[name].map((r) => r.memoryMiB)) : undefined,
    threeWindowsMiB: median(threeWindows[name]),
  }]));
  const ours = summary.Jotspark;
  const figure = (value, digits, unit) => (value === undefined ? '—' : `${value.toFixed(digits)} ${unit}`);
  const line = (name, start, pss, three) =>
    console.log(`  ${name.padEnd(26)} ${start.padStart(9)}  ${pss.padStart(10)}  ${three.padStart(10)}`);
  console.log(`\nmedians (${runs} starts, ${memoryRuns} memory runs)`.padEnd(29) + '  first content  PSS  PSS, three windows');
  for (const [name, s] of Object.entries(summary)) {
    line(name, figure(s.firstContentMs, 0, 'ms'), figure(s.memoryMiB, 1, 'MiB'), figure(s.threeWindowsMiB, 1, 'MiB'));
  }
  for (const name of contenders.slice(1).map((c) => c.name)) {
    const theirs = summary[name];
    const ratio = (a, b) => (a === undefined || b === undefined ? undefined : a / b);
    line(`Jotspark / ${name}`, figure(ratio(ours.firstContentMs, theirs.firstContentMs), 2, 'x'),
      figure(ratio(ours.memoryMiB, theirs.memoryMiB), 2, 'x'), figure(ratio(ours.threeWindowsMiB, theirs.threeWindowsMiB), 2, 'x'));
  }
  console.log('  (MiniBrowser opens at its own size, 1024 x 768, with a toolbar; Jotspark at 800 x 600)');

  console.log('\nfirst content, spread over the runs');
  for (const { name } of startContenders) {
    console.log(`  ${name.padEnd(26)} ${spread(starts[name].map((r) => r.firstContentMs))} ms`);
  }
  // Pair by pair, each program beside the other measured right before or after it.
  const paired = starts.Jotspark.map((ours, run) => ours.firstContentMs / starts.MiniBrowser[run].firstContentMs);
  const verdict = median(paired);
  console.log(`  ${'Jotspark / MiniBrowser'.padEnd(26)} median of the pairs' ratios ${verdict.toFixed(2)} x, ` +
    `${spread(paired, 2)}`);
  console.log(`\ncold start goal (median of the pairs' ratios <= ${GOAL_RATIO.toFixed(2)} x): ` +
    `${verdict <= GOAL_RATIO ? 'met' : 'not met'} (${verdict.toFixed(2)} x)`);
}

await main();
