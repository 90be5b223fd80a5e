// Sign-in with Notion through the callback link, on the real program: the button opens the back
// end's sign-in page in the default browser (a recorder here), and the callback link, handed to a
// second copy, reaches the running one, which signs the user in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmod, mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { startSession } from './harness/session.js';
import { binaryPath, startJotspark, waitForWindow } from './harness/jotspark.js';
import { inspectorServer, listPages, PageInspector } from './harness/inspector.js';
import { run } from './harness/processes.js';
import { windowGeometry } from './harness/x11.js';
import { waitFor } from './harness/wait.js';
import { ANON_KEY, continueSignIn, SERVICES, startServices } from './harness/services.js';

// The session's default browser: a program that appends every address it is asked to open to a file.
async function installRecorderBrowser(session) {
  const record = path.join(session.folders.root, 'browser-opened.txt');
  const program = path.join(session.folders.root, 'recorder-browser');
  await writeFile(program, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  await chmod(program, 0o755);
  const applications = path.join(session.folders.data, 'applications');
  await mkdir(applications, { recursive: true });
  await writeFile(
    path.join(applications, 'recorder-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder browser\nExec=${program} %u\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n',
  );
  await writeFile(
    path.join(session.folders.config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=recorder-browser.desktop\nx-scheme-handler/https=recorder-browser.desktop\n',
  );
  return async () => (await readFile(record, 'utf8').catch(() => '')).split('\n').filter(Boolean);
}

// The main window's page, once the bundle has rendered.
async function mainPage(t, inspector) {
  const pages = await waitFor(async () => {
    const listed = await listPages(inspector.port);
    return listed.length === 1 && listed[0].title && listed;
  }, { what: 'the inspector to list the main page' });
  const page = await PageInspector.connect(inspector.port, pages[0].socketPath);
  t.after(() => page.close());
  return page;
}

// The ids of the windows the window manager manages.
async function managedWindows(session) {
  const out = await run('xprop', ['-root', '_NET_CLIENT_LIST'], { env: session.env });
  return [...out.matchAll(/0x[0-9a-f]+/gi)].map(([id]) => Number(id)).sort();
}

// The back end holds the Notion token in the user's integration row, and the settings route admits
// the user.
async function assertSignedIn(page, tokens) {
  const rows = await waitFor(async () => {
    const response = await fetch(`${SERVICES}/rest/v1/integrations?select=*`, {
      headers: { apikey: ANON_KEY, Authorization: `Bearer ${tokens.get('access_token')}` },
    });
    const body = await response.json();
    return Array.isArray(body) && body.length > 0 && body;
  }, { what: 'the integration row to be written' });
  assert.equal(rows.length, 1);
  assert.equal(rows[0].name, 'notion');
  assert.equal(rows[0].notion_access_token, tokens.get('provider_token'));
  await waitFor(() => page.evaluate(`location.pathname === '/' && !document.body.innerText.includes('Sign in with Notion')`), {
    what: 'the settings route to show',
  });
}

test('signing in with Notion: the browser gets the sign-in page, the callback link reaches the running copy and signs the user in', async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  const browserOpened = await installRecorderBrowser(session);
  await startServices(session);
  const inspector = await inspectorServer();
  const first = await startJotspark(session, { env: inspector.env });
  const mainWindow = await waitForWindow(session, first, 'Jotspark');
  const page = await mainPage(t, inspector);

  // Signed out, the main window shows the sign-in view.
  await waitFor(() => page.evaluate(`location.pathname === '/login' && document.body.innerText.includes('Sign in with Notion')`), {
    what: 'the sign-in view',
  });

  // A real click on the button.
  const box = JSON.parse(await page.evaluate(`JSON.stringify([...document.querySelectorAll('button')]
    .find((b) => b.innerText.includes('Sign in with Notion')).getBoundingClientRect())`));
  const origin = await windowGeometry(session, mainWindow);
  const x = Math.round(origin.x + box.x + box.width / 2);
  const y = Math.round(origin.y + box.y + box.height / 2);
  await run('xdotool', ['mousemove', '--sync', String(x), String(y), 'click', '1'], { env: session.env });

  const [authorizeUrl, ...more] = await waitFor(async () => {
    const opened = await browserOpened();
    return opened.length > 0 && opened;
  }, { what: 'the browser to be asked to open the sign-in page' });
  assert.deepEqual(more, []);
  const authorize = new URL(authorizeUrl);
  assert.equal(authorize.origin + authorize.pathname, `${SERVICES}/auth/v1/authorize`);
  assert.equal(authorize.searchParams.get('provider'), 'notion');
  assert.equal(authorize.searchParams.get('redirect_to'), 'jotspark://notion.login-callback');
  assert.equal(await page.evaluate(`document.querySelector('button').disabled`), true, 'the button stays disabled');

  const callback = await continueSignIn(authorizeUrl);
  const tokens = new URLSearchParams(new URL(callback).hash.slice(1));
  assert.ok(callback.startsWith('jotspark://notion.login-callback#'));
  assert.ok(tokens.get('access_token') && tokens.get('refresh_token') && tokens.get('provider_token'));

  // The desktop starts a second copy with the link; it hands it over and ends at once.
  const windowsBefore = await managedWindows(session);
  const second = await startJotspark(session, { args: [callback] });
  const seen = new Set(windowsBefore);
  while (second.running) {
    for (const id of await managedWindows(session)) seen.add(id);
  }
  assert.deepEqual(await second.waitForExit(20000), { code: 0, signal: null });
  assert.deepEqual([second.stdout, second.stderr], ['', ''], 'the second copy writes nothing of its own');
  assert.deepEqual([...seen].sort(), windowsBefore, 'the second copy opened no window');

  // The running copy wrote the one line, with the link cut before its tokens.
  const bin = await binaryPath();
  await waitFor(() => first.stdout.includes('\n'), { what: 'the running copy to report the second launch' });
  assert.equal(
    first.stdout,
    `a new app instance was opened with [${JSON.stringify(bin)}, "jotspark://notion.login-callback…"] and the deep link event was already triggered\n`,
  );

  await assertSignedIn(page, tokens);
  assert.equal(first.running, true);
});

test('started by the callback link, the program signs the user in with it at once', async (t) => {
  const session = await startSession();
  t.after(() => session.stop());
  await startServices(session);
  const callback = await continueSignIn();
  const inspector = await inspectorServer();
  const program = await startJotspark(session, { args: [callback], env: inspector.env });
  await waitForWindow(session, program, 'Jotspark');
  await assertSignedIn(await mainPage(t, inspector), new URLSearchParams(new URL(callback).hash.slice(1)));
  assert.equal(program.stdout, '');
});
