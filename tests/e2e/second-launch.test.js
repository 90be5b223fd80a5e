// A copy started while another runs hands its arguments over and ends, before showing anything.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { startSession } from './harness/session.js';
import { binaryPath, startJotspark, waitForWindow } from './harness/jotspark.js';
import { inspectorServer, listPages, PageInspector } from './harness/inspector.js';
import { waitFor } from './harness/wait.js';

test('a second launch ends with 0 and writes nothing; the running copy announces its links and prints its arguments', async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  const inspector = await inspectorServer();
  const first = await startJotspark(session, { env: inspector.env });
  await waitForWindow(session, first, 'Jotspark');
  assert.ok(existsSync(path.join(session.folders.tmp, 'com_jotspark_si.sock')), 'the running copy listens');

  const [listed] = await waitFor(() => listPages(inspector.port).then((pages) => pages.length && pages), {
    what: 'the inspector to list the page',
  });
  const page = await PageInspector.connect(inspector.port, listed.socketPath);
  t.after(() => page.close());
  await waitFor(() => page.evaluate('!!window.__JOTSPARK_BRIDGE__'), { what: 'the bridge in the page' });
  await page.evaluate(`window.__deepLinks = [];
    window.__JOTSPARK_BRIDGE__.listen('DeepLinkOpened', { kind: 'Any' }, (e) => window.__deepLinks.push(e.payload))
      .then(() => { window.__listening = true; });`);
  await waitFor(() => page.evaluate('window.__listening === true'), { what: 'the page to listen' });

  const link = 'jotspark://notion.login-callback#access_token=a&refresh_token=b&provider_token=c';
  const second = await startJotspark(session, { args: ['two words', link] });
  assert.deepEqual(await second.waitForExit(15000), { code: 0, signal: null });
  assert.deepEqual([second.stdout, second.stderr], ['', '']);

  // The line shows the link without its tokens; the page gets the whole link.
  const line = `a new app instance was opened with ["${await binaryPath()}", "two words", "jotspark://notion.login-callback…"]` +
    ' and the deep link event was already triggered\n';
  await waitFor(() => first.stdout === line, { timeoutMs: 20000, what: 'the running copy\'s line' })
    .catch(() => assert.equal(first.stdout, line));
  assert.deepEqual(await page.evaluate('window.__deepLinks'), [[link]]);
  assert.equal(first.running, true);

  // The hand-over comes before the display is opened: a copy started where there is none (from a
  // browser of another session, say) still delivers its link.
  const headless = await startJotspark(session, { args: [`${link}&from=nowhere`], env: { DISPLAY: '' } });
  assert.deepEqual(await headless.waitForExit(15000), { code: 0, signal: null });
  assert.deepEqual([headless.stdout, headless.stderr], ['', '']);
  await waitFor(() => page.evaluate('window.__deepLinks.length === 2'), { what: 'the link of the copy without a display' });
  assert.deepEqual(await page.evaluate('window.__deepLinks[1]'), [`${link}&from=nowhere`]);
});
