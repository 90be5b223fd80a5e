// The HTTP-request facility on the real program: "main" reaches the forwarding proxy's origin (the
// development build's is the stand-ins' port) and nothing else; other windows reach nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { createServer } from 'node:http';
import { startSession } from './harness/session.js';
import { startJotspark, waitForWindow } from './harness/jotspark.js';
import { connectMainPage, inspectorServer } from './harness/inspector.js';
import { waitFor } from './harness/wait.js';

// The development front end's proxy origin (./dev builds it so).
const PROXY_PORT = Number(process.env.DEV_SERVICES_PORT ?? 54321);

test('http|fetch from "main" reaches the proxy with the page\'s request and reads the answer', async (t) => {
  const received = [];
  const proxy = createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => { body += chunk; });
    request.on('end', () => {
      received.push({ method: request.method, url: request.url, version: request.headers['notion-version'], body });
      response.writeHead(201, { 'Content-Type': 'application/json' }).end('{"object":"page"}');
    });
  });
  // The port is fixed by the build; other tests on this machine may hold it for a while.
  await waitFor(async () => {
    proxy.listen(PROXY_PORT, '127.0.0.1');
    return once(proxy, 'listening').then(() => true);
  }, { timeoutMs: 120000, intervalMs: 500, what: `port ${PROXY_PORT} to be free` });
  t.after(() => proxy.close());

  const session = await startSession();
  t.after(() => session.stop());
  const inspector = await inspectorServer();
  const program = await startJotspark(session, { env: inspector.env });
  await waitForWindow(session, program, 'Jotspark', { timeoutMs: 30000 });
  const page = await connectMainPage(t, inspector.port);

  const origin = `http://127.0.0.1:${PROXY_PORT}`;
  await page.evaluate(`(async () => {
    const bridge = window.__JOTSPARK_BRIDGE__;
    const outcome = {};
    try {
      const rid = await bridge.invoke('http|fetch', { clientConfig: { method: 'POST', url: '${origin}/https://api.notion.com/v1/pages',
        headers: [['Notion-Version', '2022-06-28'], ['Content-Type', 'application/json']], data: '{"parent":{}}' } });
      const head = await bridge.invoke('http|fetch_send', { rid });
      const body = await bridge.invoke('http|fetch_read_body', { rid });
      outcome.status = head.status;
      outcome.body = String.fromCharCode(...body);
    } catch (e) { outcome.failed = String(e); }
    try {
      await bridge.invoke('http|fetch', { clientConfig: { url: 'http://127.0.0.1:9/elsewhere' } });
      outcome.elsewhere = 'allowed';
    } catch (e) { outcome.elsewhere = String(e); }
    window.__httpOutcome = outcome;
  })(); true`);
  const outcome = await waitFor(() => page.evaluate('window.__httpOutcome'), { timeoutMs: 30000, what: 'the requests' });
  assert.deepEqual(outcome, {
    status: 201,
    body: '{"object":"page"}',
    elsewhere: 'url not allowed on the configured scope: http://127.0.0.1:9/elsewhere',
  });
  // The page's own requests to the stand-ins' other services share the port; only the proxy's
  // Notion path is the facility's.
  const proxied = received.filter((request) => request.url.startsWith('/https://api.notion.com/'));
  assert.deepEqual(proxied, [{ method: 'POST', url: '/https://api.notion.com/v1/pages', version: '2022-06-28', body: '{"parent":{}}' }]);
});
