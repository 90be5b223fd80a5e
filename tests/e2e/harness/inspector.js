// The pages of a running program, seen through the web view's remote inspector. WebKitGTK serves it
// when WEBKIT_INSPECTOR_HTTP_SERVER names a loopback address; the program knows nothing of it, so
// tests read what a page really holds without any hook in the program.
import WebSocket from 'ws';
import { freePort } from './ports.js';
import { waitFor } from './wait.js';

export async function inspectorServer() {
  const port = await freePort();
  return { port, env: { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` } };
}

const decodeEntities = (text) =>
  text.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&amp;/g, '&');

// The inspectable pages: [{ title, url, socketPath }]. The server lists them only as an HTML page.
export async function listPages(port) {
  const response = await fetch(`http://127.0.0.1:${port}/`);
  const html = await response.text();
  const rows = html.matchAll(
    /<div class="targetname">(.*?)<\/div><div class="targeturl">(.*?)<\/div>.*?'(\/socket\/[^']+)'/g,
  );
  return [...rows].map(([, title, url, socketPath]) => ({
    title: decodeEntities(title),
    url: decodeEntities(url),
    socketPath,
  }));
}

// A connection to one page; `evaluate` runs an expression in it and returns its value.
export class PageInspector {
  static async connect(port, socketPath) {
    const socket = new WebSocket(`ws://127.0.0.1:${port}${socketPath}`);
    const page = new PageInspector(socket);
    await new Promise((resolve, reject) => {
      socket.once('open', resolve);
      socket.once('error', reject);
    });
    await page.target;
    return page;
  }

  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map();
    // Commands go to the page's target, which the server announces once connected.
    this.target = new Promise((resolve) => {
      socket.on('message', (data) => {
        const message = JSON.parse(String(data));
        if (message.method === 'Target.targetCreated') resolve(message.params.targetInfo.targetId);
        if (message.method === 'Target.dispatchMessageFromTarget') this.settle(JSON.parse(message.params.message));
      });
    });
    socket.on('close', () => {
      for (const { reject } of this.pending.values()) reject(new Error('the inspector connection closed'));
      this.pending.clear();
    });
  }

  settle(reply) {
    const waiting = this.pending.get(reply.id);
    if (!waiting) return;
    this.pending.delete(reply.id);
    if (reply.error) waiting.reject(new Error(reply.error.message));
    else waiting.resolve(reply.result);
  }

  async send(method, params) {
    const targetId = await this.target;
    const id = this.nextId++;
    const answer = new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
    this.socket.send(JSON.stringify({
      id,
      method: 'Target.sendMessageToTarget',
      params: { targetId, message: JSON.stringify({ id, method, params }) },
    }));
    return answer;
  }

  async evaluate(expression) {
    const { result, wasThrown } = await this.send('Runtime.evaluate', { expression, returnByValue: true });
    if (wasThrown) throw new Error(`${expression} threw: ${result.description}`);
    return result.value;
  }

  close() {
    this.socket.close();
  }
}

// The one page of "main", once listed with its title, connected until the test ends; waits until
// `ready` (an expression) holds in it, by default until the bridge is there.
export async function connectMainPage(t, port, { ready = '!!window.__JOTSPARK_BRIDGE__', timeoutMs = 30000 } = {}) {
  const [listed] = await waitFor(() => listPages(port).then((pages) => pages.length === 1 && pages[0].title && pages), {
    timeoutMs,
    what: 'the inspector to list the main page',
  });
  const page = await PageInspector.connect(port, listed.socketPath);
  t.after(() => page.close());
  await waitFor(() => page.evaluate(ready), { timeoutMs, what: `${ready} in the main page` });
  return page;
}

// The one inspectable page whose address matches `pattern`, connected until the test ends.
export async function pageAt(t, inspector, pattern) {
  const found = await waitFor(async () => (await listPages(inspector.port)).find((page) => pattern.test(page.url)), {
    what: `a page at ${pattern}`,
  });
  const page = await PageInspector.connect(inspector.port, found.socketPath);
  t.after(() => page.close());
  return page;
}
