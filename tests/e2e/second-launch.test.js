// A copy started while another runs hands its arguments over and ends, before showing anything.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { closeSync, constants, existsSync, openSync, writeSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { startSession } from './harness/session.js';
import { binaryPath, startJotspark, waitForWindow } from './harness/jotspark.js';
import { connectMainPage, inspectorServer, listPages, PageInspector } from './harness/inspector.js';
import { run } from './harness/processes.js';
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

// Every DeepLinkOpened the page of "main" receives from now on, in window.__deepLinks.
async function recordDeepLinks(t, inspector) {
  const page = await connectMainPage(t, inspector.port);
  await page.evaluate(`window.__deepLinks = [];
    window.__JOTSPARK_BRIDGE__.listen('DeepLinkOpened', { kind: 'Any' }, (e) => window.__deepLinks.push(e.payload))
      .then(() => { window.__listening = true; });`);
  await waitFor(() => page.evaluate('window.__listening === true'), { what: 'the page to listen' });
  return page;
}

// Fills the pipe behind `fifo` up to its last byte, as a reader that never reads leaves it.
function fillPipe(fifo) {
  const filler = openSync(fifo, constants.O_WRONLY | constants.O_NONBLOCK);
  try {
    for (const size of [65536, 1]) {
      for (;;) {
        try {
          writeSync(filler, Buffer.alloc(size, 'x'));
        } catch (error) {
          if (error.code === 'EAGAIN') break;
          throw error;
        }
      }
    }
  } finally {
    closeSync(filler);
  }
}

test('a copy whose standard output nobody reads, or nobody any more, keeps taking every hand-over and holds no token in its command line', async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  // Standard output is a FIFO whose only reader is this test, which never reads it.
  const fifo = path.join(session.folders.root, 'stdout');
  await run('mkfifo', [fifo]);
  const ends = { reader: openSync(fifo, constants.O_RDONLY | constants.O_NONBLOCK) };
  ends.writer = openSync(fifo, constants.O_WRONLY);
  t.after(() => Object.values(ends).forEach((fd) => fd === undefined || closeSync(fd)));
  const close = (end) => {
    closeSync(ends[end]);
    delete ends[end];
  };

  const inspector = await inspectorServer();
  const callback = 'jotspark://notion.login-callback#access_token=secret-access&refresh_token=secret-refresh&provider_token=secret-provider';
  const first = await startJotspark(session, { args: [callback], env: inspector.env, stdout: ends.writer });
  close('writer');
  await waitForWindow(session, first, 'Jotspark');
  // Readable by every local user for the whole session: the link stays, its tokens do not.
  const cmdline = await readFile(`/proc/${first.pid}/cmdline`, 'utf8');
  assert.ok(cmdline.includes('jotspark://notion.login-callback'), JSON.stringify(cmdline));
  assert.ok(!cmdline.includes('secret'), JSON.stringify(cmdline));

  const page = await recordDeepLinks(t, inspector);
  const handOver = async (n) => {
    const link = `jotspark://notion.login-callback#n=${n}`;
    const launch = await startJotspark(session, { args: [link] });
    assert.deepEqual(await launch.waitForExit(15000), { code: 0, signal: null });
    await waitFor(() => page.evaluate(`JSON.stringify(window.__deepLinks.at(-1)) === ${JSON.stringify(JSON.stringify([link]))}`),
      { timeoutMs: 20000, what: `the link of hand-over ${n}` });
  };

  fillPipe(fifo);
  await handOver(1);
  await handOver(2);
  close('reader');
  await handOver(3);
  await handOver(4);
  assert.equal(first.running, true);
  assert.deepEqual(await page.evaluate('window.__deepLinks.length'), 4);
});
