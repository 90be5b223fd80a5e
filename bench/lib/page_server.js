// Serves pages over loopback http from a process of its own, so that a benchmark busy-polling the
// screen never holds up an answer. Run as a program it serves one folder and prints its address:
//   node bench/lib/page_server.js DIRECTORY [--app]
// With --app the folder is the built front end, served as the program serves it (any path that
// names no file gets the document) with the stand-in bridge put into the document ahead of its own
// scripts, and without the service worker (the program's pages have none).
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const FAKE_SHELL = path.join(ROOT, 'apps/desktop-frontend/e2e/support/fakeShell.mjs');
const CONTENT_TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.png': 'image/png', '.json': 'application/json', '.webmanifest': 'application/manifest+json' };
const SERVICE_WORKER_FILES = new Set(['/registerSW.js', '/sw.js']);

// The stand-in bridge: the front-end tests' fake shell. With "?three-windows" the main page opens
// the other two pages (MiniBrowser makes a page's new windows related views: one web process).
export const OTHER_PAGES = ['/quick-capture', '/pinned-note/1'];
const STAND_IN_BRIDGE = `import { FakeShell, makePageBridge } from "/__bench__/fakeShell.mjs";
const shell = new FakeShell();
const bridge = makePageBridge("main", (cmd, args) => shell.call("main", cmd, args));
shell.attach("main", (e) => bridge.dispatchEvent(e), (m) => bridge.dispatchChannelMessage(m));
Object.defineProperty(window, "__JOTSPARK_BRIDGE__", { value: bridge });
if (new URLSearchParams(location.search).has("three-windows")) {
  for (const page of ${JSON.stringify(OTHER_PAGES)}) window.open(page);
}`;

function serve(directory, app) {
  return createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url ?? '/', 'http://x').pathname);
    const send = (status, type, body) => { response.writeHead(status, { 'Content-Type': type }); response.end(body); };
    if (app && name === '/__bench__/bridge.mjs') return send(200, 'text/javascript', STAND_IN_BRIDGE);
    if (app && name === '/__bench__/fakeShell.mjs') return send(200, 'text/javascript', readFileSync(FAKE_SHELL));
    if (app && SERVICE_WORKER_FILES.has(name)) return send(404, 'text/plain', 'no service worker here');
    let file = path.join(directory, path.normalize(name));
    const found = file.startsWith(directory) && statSync(file, { throwIfNoEntry: false })?.isFile();
    if (!found && !app) return send(404, 'text/plain', 'not found');
    if (!found) file = path.join(directory, 'index.html');
    const type = CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream';
    if (!app || type !== 'text/html') return send(200, type, readFileSync(file));
    const page = readFileSync(file, 'utf8')
      .replace(/<script[^>]*registerSW\.js[^>]*><\/script>/, '')
      .replace('<head>', '<head><script type="module" src="/__bench__/bridge.mjs"></script>');
    return send(200, type, page);
  });
}

// Starts the server in a process of its own; resolves with its address and `stop`.
export async function startPageServer(directory, { app = false } = {}) {
  const child = spawn(process.execPath, [fileURLToPath(import.meta.url), path.resolve(directory), ...(app ? ['--app'] : [])],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const { value: url } = await readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]().next();
  if (!url) throw new Error(`the page server for ${directory} did not start`);
  return {
    url,
    async stop() {
      if (child.exitCode !== null) return;
      child.kill('SIGTERM');
      await once(child, 'exit');
    },
  };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [directory, flag] = process.argv.slice(2);
  const server = serve(path.resolve(directory), flag === '--app');
  server.listen(0, '127.0.0.1', () => console.log(`http://127.0.0.1:${server.address().port}/`));
}
