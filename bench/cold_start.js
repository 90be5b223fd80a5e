#!/usr/bin/env node
// Cold start of the program beside Debian's MiniBrowser showing the same built front end (served
// from a loopback HTTP server in a process of its own, with a stand-in of the shell's bridge so that
// it renders the same sign-in view, and without the service worker, which the program's pages
// cannot have): the time from exec to the first content, the first frame that shows the page's
// own pixels (the sign-in view's heading and button, not the web view's empty white), and the
// memory of the program with every helper process it started (PSS, once started). The memory with
// three windows ("main", "quick-capture" created hidden as the program makes it, and the pinned copy
// of a note the store holds) is also set beside a minimal host that shows the same three pages as
// related views on one web process (reference_host), each with the same note in its store. All run
// with the program's renderer settings: no DMABuf renderer, and GDK's OpenGL off while the display
// opens (the program sets GDK_GL so for itself). Give both a production-mode
// front end (bench/run builds one): development React alone costs more than the whole start.
// Every run gets a fresh desktop session: its own X display, HOME and web-view data, so both
// programs start from the same empty state: no disk cache and no stored script bytecode for either
// (MiniBrowser's http answers, compiled scripts with them, could otherwise come from its disk
// cache, in which the app page's answers have no part).
// One discarded round comes first: it fills the system's file cache for both programs and builds
// GStreamer's plugin registry, which all then share (MiniBrowser would otherwise scan every
// plugin again in each fresh HOME, seconds that say nothing about showing a page). The registry
// lies beside the reference host, outside /tmp, which the programs see a private copy of.
//
// Start-up times vary a lot from run to run (a loaded machine doubles some). The starts are
// measured in pairs, the two programs one right after the other (who goes first alternates), and
// the verdict is the median of the ratios within each pair, where both met nearly the same load,
// given with its quartiles and range. The memory passes come after all the starts.
//
//   node bench/cold_start.js [--runs 15] [--memory-runs 3] [--bin build/shell/jotspark]
//                            [--frontend dist/apps/desktop-frontend] [--reference build/bench/reference_host]
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { startSession } from '../tests/e2e/harness/session.js';
import { run } from '../tests/e2e/harness/processes.js';
import { Framebuffer } from '../tests/e2e/harness/framebuffer.js';
import { findWindowsOfProcess, windowGeometry } from '../tests/e2e/harness/x11.js';
import { inspectorServer } from '../tests/e2e/harness/inspector.js';
import { evaluateAsync } from '../tests/e2e/harness/page-script.js';
import { waitFor } from '../tests/e2e/harness/wait.js';
import { addNotes } from './lib/notes.js';
import { pageAt, waitInPage } from './lib/page.js';
import { OTHER_PAGES, startPageServer } from './lib/page_server.js';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const SETTLE_MS = 3000; // memory is read this long after the first paint
const GOAL_RATIO = 0.9; // first content, Jotspark / MiniBrowser
const MEMORY_GOAL_RATIO = 1.0; // three windows, Jotspark / reference host
// A ceiling, not an expectation: a loaded machine can take many times longer than a quiet one.
const PAINT_TIMEOUT_MS = 120000;

const { values: options } = parseArgs({
  options: {
    runs: { type: 'string', default: '15' },
    'memory-runs': { type: 'string', default: '3' },
    bin: { type: 'string', default: path.join(ROOT, 'build/shell/jotspark') },
    frontend: { type: 'string', default: path.join(ROOT, 'dist/apps/desktop-frontend') },
    reference: { type: 'string', default: path.join(ROOT, 'build/bench/reference_host') },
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
// The program sets GDK_GL itself while it opens the display (and for no program it starts).
const RENDERER = { WEBKIT_DISABLE_DMABUF_RENDERER: '1' };
const GDK_GL_OFF = { GDK_GL: 'disable' };
const BUTTON_COLOUR = [66, 42, 213]; // the primary colour of the light theme
const COLOUR_TOLERANCE = 8; // per channel
const BUTTON_PIXELS = 1000; // of about 5800 the button covers in the central area
// The options the front end creates its windows with.
const CAPTURE_OPTIONS = {
  url: OTHER_PAGES[0], title: 'Jotspark Quick Capture', height: 560, width: 700, fullscreen: false, center: true,
  resizable: false, minimizable: false, decorations: false, maximizable: false, closable: false, visible: false,
  skipTaskbar: true, acceptFirstMouse: true,
};
const PINNED_OPTIONS = {
  title: 'Pinned note', height: 400, width: 300, maximized: false, decorations: false, visible: true,
  skipTaskbar: true, transparent: true, alwaysOnTop: true,
};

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
async function coldStart(session, contender, args, env, shown = showsContent) {
  const { command } = contender;
  const started = performance.now();
  const program = session.spawn(command, args, { env: { ...env, ...THEME, ...RENDERER, ...contender.env }, privateTmp: true });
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
    const { program, mappedMs, firstContentMs } = await coldStart(session, contender, contender.args, env);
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

// The memory of "main", "quick-capture" and the pinned copy of a note, once all three show their page.
async function measureThreeWindows(contender, env) {
  const session = await startSession();
  const inspector = await inspectorServer();
  try {
    // The first window found may be any of the three, and the pinned page of a reference stays
    // empty until its note is in: what each page shows is waited for below, in the pages.
    const { program } = await coldStart(session, contender, contender.threeWindowArgs,
      { ...env, ...inspector.env }, () => true);
    await contender.openOtherWindows(inspector);
    await sleep(SETTLE_MS);
    return memoryOf(program.pid);
  } finally {
    await session.stop();
  }
}

// The quick-capture page, once it has made the store (its empty list says so), seeds the note the
// pinned page shows: the first note of an empty store, id 1.
async function seedPinnedNote(inspector) {
  const capture = await pageAt(inspector, /\/quick-capture/);
  try {
    await waitInPage(capture, 'document.body.innerText.includes("to create a new note")', 'the empty capture page');
    const [id] = await evaluateAsync(capture, addNotes(1, () => ({
      user_id: 'bench-user', created_at: new Date(), title: 'Pinned note',
      content: JSON.stringify({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Call the plumber' }] }] }),
    })));
    if (id !== 1) throw new Error(`the seeded note has id ${id}, not 1`);
  } finally {
    capture.close();
  }
}

const showsPinnedNote = (pinned) =>
  waitInPage(pinned, 'document.querySelector(".ProseMirror")?.innerText.includes("Call the plumber")', 'the pinned copy of the note');

async function waitForPinnedNote(inspector) {
  const pinned = await pageAt(inspector, /\/pinned-note\/1$/);
  try {
    await showsPinnedNote(pinned);
  } finally {
    pinned.close();
  }
}

// Jotspark's main page asks the shell for the other two windows with the program's own options.
async function openJotsparkWindows(inspector) {
  const main = await pageAt(inspector, /^app:\/\/localhost\/?$/);
  try {
    const create = (label, options) => main.evaluate(`void window.__JOTSPARK_BRIDGE__.invoke('webview|create_webview_window',
      { label: ${JSON.stringify(label)}, options: ${JSON.stringify(options)} }); true`);
    await waitInPage(main, '!!window.__JOTSPARK_BRIDGE__', 'the bridge in the main page');
    await create('quick-capture', CAPTURE_OPTIONS);
    await seedPinnedNote(inspector);
    await create('pinned-note-1', { ...PINNED_OPTIONS, url: OTHER_PAGES[1] });
    await waitForPinnedNote(inspector);
    const labels = await evaluateAsync(main, "window.__JOTSPARK_BRIDGE__.invoke('window|get_all_windows', {})");
    if (labels.length !== 3) throw new Error(`the program holds the windows ${labels.join(', ')}`);
  } finally {
    main.close();
  }
}

// The references open the three pages at once; the pinned page is loaded again once its note is in.
// The page is followed through its reload on the same connection: the web engine may not take a
// new one to a page that has just been loaded again.
async function reloadPinnedNote(inspector) {
  await seedPinnedNote(inspector);
  const pinned = await pageAt(inspector, /\/pinned-note\/1$/);
  try {
    await pinned.evaluate('setTimeout(() => location.reload(), 0), true');
    await showsPinnedNote(pinned);
  } finally {
    pinned.close();
  }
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
  const server = await startPageServer(options.frontend, { app: true });
  const { url } = server;
  const contenders = [
    { name: 'Jotspark', command: path.resolve(options.bin), args: [], threeWindowArgs: [],
      openOtherWindows: openJotsparkWindows },
    { name: 'MiniBrowser', command: MINIBROWSER, args: [url], env: GDK_GL_OFF,
      threeWindowArgs: ['--javascript-can-open-windows-automatically=true', `${url}?three-windows`],
      openOtherWindows: reloadPinnedNote },
    { name: 'Reference host', command: path.resolve(options.reference), env: GDK_GL_OFF,
      threeWindowArgs: [url, ...OTHER_PAGES.map((page) => new URL(page, url).href)],
      openOtherWindows: reloadPinnedNote },
  ];
  const startContenders = contenders.filter((c) => c.args);
  const starts = Object.fromEntries(startContenders.map((c) => [c.name, []]));
  const threeWindows = Object.fromEntries(contenders.map((c) => [c.name, []]));
  const shared = mkdtempSync(path.join(path.dirname(path.resolve(options.reference)), 'cold-start-'));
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
    `${verdict <= GOAL_RATIO ? 'met' : 'NOT met'} (${verdict.toFixed(2)} x)`);
  const memory = summary.Jotspark.threeWindowsMiB / summary['Reference host'].threeWindowsMiB;
  console.log(`three-window memory goal (Jotspark / reference host <= ${MEMORY_GOAL_RATIO.toFixed(2)} x): ` +
    `${memory <= MEMORY_GOAL_RATIO ? 'met' : 'NOT met'} (${summary.Jotspark.threeWindowsMiB.toFixed(1)} / ` +
    `${summary['Reference host'].threeWindowsMiB.toFixed(1)} MiB = ${memory.toFixed(2)} x)`);
}

await main();
