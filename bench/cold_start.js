#!/usr/bin/env node
// Cold start of the program beside Debian's MiniBrowser showing the same built front end (served
// from a loopback HTTP server): the time from exec to the first paint of the page in the window,
// and the memory of the program with every helper process it started (PSS, once started).
// Every run gets a fresh desktop session: its own X display, HOME and web-view data. One discarded
// round comes first: it fills the system's file cache for both programs and builds GStreamer's
// plugin registry, which both then share (MiniBrowser would otherwise scan every plugin again in
// each fresh HOME, seconds that say nothing about showing a page).
//
//   node bench/cold_start.js [--runs 5] [--bin build/shell/jotspark] [--frontend dist/apps/desktop-frontend]
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { startSession } from '../tests/e2e/harness/session.js';
import { Child, run } from '../tests/e2e/harness/processes.js';
import { Framebuffer } from '../tests/e2e/harness/framebuffer.js';
import { freePort } from '../tests/e2e/harness/ports.js';
import { findWindowsOfProcess, windowGeometry } from '../tests/e2e/harness/x11.js';
import { waitFor } from '../tests/e2e/harness/wait.js';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const SETTLE_MS = 3000; // memory is read this long after the first paint
const PAINT_TIMEOUT_MS = 30000;

const { values: options } = parseArgs({
  options: {
    runs: { type: 'string', default: '5' },
    bin: { type: 'string', default: path.join(ROOT, 'build/shell/jotspark') },
    frontend: { type: 'string', default: path.join(ROOT, 'dist/apps/desktop-frontend') },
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

// Until the web process has drawn, the web view shows the toolkit's window background, and before
// the toolkit has drawn, the empty screen: the first paint is the first frame that shows neither.
// The theme is fixed so that the background's colour is known.
const THEME = { GTK_THEME: 'Adwaita' };
const ADWAITA_WINDOW_BACKGROUND = [0xf6, 0xf5, 0xf4];
const EMPTY_SCREEN = [0, 0, 0];
const notYetPainted = (image) =>
  image.isUniform() &&
  [ADWAITA_WINDOW_BACKGROUND, EMPTY_SCREEN].some((colour) => image.pixel(0, 0).every((c, i) => c === colour[i]));

async function coldStart(session, command, args, env) {
  const started = performance.now();
  const program = session.spawn(command, args, { env: { ...env, ...THEME }, privateTmp: true });
  const window = await waitFor(async () => {
    if (!program.running) throw new Error(`${command} ended: ${program.stderr}`);
    return (await findWindowsOfProcess(session, program.pid))[0];
  }, { timeoutMs: PAINT_TIMEOUT_MS, intervalMs: 20, what: `a window of ${path.basename(command)}` });
  const mappedMs = performance.now() - started;
  const area = centralArea(await windowGeometry(session, window));
  const framebuffer = new Framebuffer(session);
  try {
    await waitFor(() => !notYetPainted(framebuffer.read(area)), {
      timeoutMs: PAINT_TIMEOUT_MS, intervalMs: 1, what: `the first paint of ${path.basename(command)}`,
    });
    return { program, mappedMs, firstPaintMs: performance.now() - started };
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
    const { program, mappedMs, firstPaintMs } = await coldStart(session, contender.command, contender.args, env);
    await sleep(SETTLE_MS);
    const processes = processTree(program.pid);
    const memoryKiB = processes.reduce((sum, pid) => sum + pssKiB(pid), 0);
    return { mappedMs, firstPaintMs, memoryMiB: memoryKiB / 1024, processes: processes.length };
  } finally {
    await session.stop();
  }
}

async function serveFrontend(directory) {
  const port = await freePort();
  const server = new Child('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '--directory', directory, String(port)]);
  const url = `http://127.0.0.1:${port}/`;
  await waitFor(async () => (await fetch(url)).ok, { what: 'the front end to be served' });
  return { server, url };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

async function main() {
  const runs = Number(options.runs);
  const { server, url } = await serveFrontend(options.frontend);
  const contenders = [
    { name: 'Jotspark', command: path.resolve(options.bin), args: [] },
    { name: 'MiniBrowser', command: MINIBROWSER, args: [url] },
  ];
  const results = Object.fromEntries(contenders.map((c) => [c.name, []]));
  const shared = mkdtempSync(path.join(tmpdir(), 'jotspark-bench-'));
  const env = { GST_REGISTRY: path.join(shared, 'gstreamer-registry.bin') };
  try {
    for (const contender of contenders) await measure(contender, env);
    for (let run = 1; run <= runs; run += 1) {
      // Alternate who goes first, so that neither always meets the warmer system.
      const order = run % 2 ? contenders : [...contenders].reverse();
      for (const contender of order) {
        const result = await measure(contender, env);
        results[contender.name].push(result);
        console.log(
          `run ${run} ${contender.name.padEnd(11)} mapped ${result.mappedMs.toFixed(0).padStart(5)} ms  ` +
          `first paint ${result.firstPaintMs.toFixed(0).padStart(5)} ms  ` +
          `PSS ${result.memoryMiB.toFixed(1).padStart(6)} MiB over ${result.processes} processes`,
        );
      }
    }
  } finally {
    await server.stop();
    rmSync(shared, { recursive: true, force: true });
  }

  const summary = Object.fromEntries(contenders.map(({ name }) => [name, {
    firstPaintMs: median(results[name].map((r) => r.firstPaintMs)),
    memoryMiB: median(results[name].map((r) => r.memoryMiB)),
  }]));
  const ours = summary.Jotspark;
  const theirs = summary.MiniBrowser;
  console.log(`\nmedian of ${runs} runs      first paint    PSS`);
  for (const [name, s] of Object.entries(summary)) {
    console.log(`  ${name.padEnd(22)} ${s.firstPaintMs.toFixed(0).padStart(6)} ms  ${s.memoryMiB.toFixed(1).padStart(7)} MiB`);
  }
  console.log(`  ${'Jotspark / MiniBrowser'.padEnd(22)} ${(ours.firstPaintMs / theirs.firstPaintMs).toFixed(2).padStart(6)} x   ` +
    `${(ours.memoryMiB / theirs.memoryMiB).toFixed(2).padStart(6)} x`);
  console.log('  (MiniBrowser opens at its own size, 1024 x 768, with a toolbar; Jotspark at 800 x 600)');
}

await main();
