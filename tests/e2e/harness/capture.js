// The capture window of a signed-in program whose Notion integration sends to DATABASE, driven as
// the user does: the window shown through the bridge as the capture shortcut does, keys typed
// with xdotool, the store read in the page, the pages read from the Notion stand-in.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import path from 'node:path';
import { startSession } from './session.js';
import { startJotspark, waitForWindow } from './jotspark.js';
import { inspectorServer, pageAt } from './inspector.js';
import { run } from './processes.js';
import { activeWindow } from './x11.js';
import { waitFor } from './wait.js';
import { evaluateAsync } from './page-script.js';
import { clickOn, shown } from './pointer.js';
import { ANON_KEY, continueSignIn, SERVICES, startServices } from './services.js';
import { startNotificationServer } from './notifications.js';
import { startNetworkGate } from './network.js';
import { freePort } from './ports.js';

// The stand-in's database whose title property is "Name".
export const DATABASE = '5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e01';
export const CAPTURE_TITLE = 'Jotspark Quick Capture';
// The options the front end creates the capture window with.
const CAPTURE_OPTIONS = {
  url: '/quick-capture', title: CAPTURE_TITLE, height: 560, width: 700, fullscreen: false, center: true,
  resizable: false, minimizable: false, decorations: false, maximizable: false, closable: false, visible: false,
  skipTaskbar: true, acceptFirstMouse: true,
};

export const xdotool = (session, args) => run('xdotool', args, { env: session.env });
export const typeText = (session, text) => xdotool(session, ['type', '--delay', '40', text]);
export const pressKeys = (session, keys) => xdotool(session, ['key', keys]);

export async function control(route, init) {
  const response = await fetch(`${SERVICES}/__control/${route}`, init);
  if (!response.ok) throw new Error(`${route}: ${response.status}`);
  return response.status === 204 ? null : response.json();
}
export const createdPages = () => control('pages');
export const setNotionFault = (fault) =>
  control('fault', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ target: 'notion', ...fault }) });

// Every note the store holds, read in the page.
export const storedNotes = (page) => evaluateAsync(page, `new Promise((resolve, reject) => {
  const opening = indexedDB.open('Jotspark');
  opening.onerror = () => reject(opening.error);
  opening.onsuccess = () => {
    const reading = opening.result.transaction('notes').objectStore('notes').getAll();
    reading.onsuccess = () => { opening.result.close(); resolve(reading.result); };
    reading.onerror = () => reject(reading.error);
  };
})`);

// Starts the program in `session` (signed in with `callback` when given) and connects to "main".
async function startProgram(t, session, { callback } = {}) {
  const inspector = await inspectorServer();
  const program = await startJotspark(session, { args: callback ? [callback] : [], env: inspector.env });
  const mainWindow = await waitForWindow(session, program, 'Jotspark', { timeoutMs: 60000 });
  const main = await pageAt(t, inspector, /^app:\/\/localhost\/?$/);
  await waitFor(() => main.evaluate('!!window.__JOTSPARK_BRIDGE__'), { timeoutMs: 30000, what: 'the bridge in "main"' });
  return { program, inspector, main, mainWindow };
}

// Asks "main" to bring the capture window up (making it first when there is none), as the capture
// shortcut does. A refusal of any of the calls fails here, with its text.
function bringUpCapture(main) {
  return evaluateAsync(main, `(async () => {
    const bridge = window.__JOTSPARK_BRIDGE__;
    const labels = await bridge.invoke('window|get_all_windows', {});
    // The program makes the window itself once signed in; it may do so between the two calls.
    if (!labels.includes('quick-capture')) {
      await bridge.invoke('webview|create_webview_window', { label: 'quick-capture', options: ${JSON.stringify(CAPTURE_OPTIONS)} })
        .catch(async (error) => {
          if (!(await bridge.invoke('window|get_all_windows', {})).includes('quick-capture')) throw error;
        });
    }
    await bridge.invoke('window|show', { label: 'quick-capture' });
    await bridge.invoke('window|set_focus', { label: 'quick-capture' });
  })()`, { timeoutMs: 60000 });
}

// The capture window hides on every loss of focus and at a send: brings it up again, as the user
// does with the capture shortcut, and resolves once it is the active window.
export async function showCapture({ session, main, captureWindow }) {
  await bringUpCapture(main);
  await waitFor(async () => (await activeWindow(session)) === captureWindow, { what: 'the capture window to be active' });
}

// Shows the capture window through the bridge, as the capture shortcut does, and waits for its note.
async function openCapture(t, session, { program, inspector, main }) {
  // The window hides on every loss of focus: one taken from it right after the show (the main
  // window coming up late at a start on a loaded machine) hides it again, so it is brought up
  // again until it is there.
  let captureWindow;
  for (let attempt = 1; !captureWindow; ++attempt) {
    await bringUpCapture(main);
    captureWindow = await waitForWindow(session, program, CAPTURE_TITLE, { timeoutMs: 15000 }).catch((error) => {
      if (attempt === 4) throw error;
    });
  }
  const capture = await pageAt(t, inspector, /^app:\/\/localhost\/quick-capture/);
  // With no note kept, the window first makes one, once the settings row has come from the back end.
  await waitFor(async () => {
    const ready = await capture.evaluate(`!!document.querySelector('input[aria-label="Note title"]') && !!document.querySelector('.ProseMirror')`);
    // What the window shows instead goes into the message of a wait that ends without it.
    if (!ready) throw new Error(`the window shows: ${await capture.evaluate('document.body.innerText.slice(0, 300)')}`);
    return true;
  }, {
    timeoutMs: 60000,
    what: 'the capture window to show a note',
  });
  return { capture, captureWindow };
}

// The program started again in `session` (signed in anew with `callback` when given), with its
// capture window shown.
export async function startCaptureProgram(t, session, { callback } = {}) {
  const started = await startProgram(t, session, { callback });
  return { ...started, ...(await openCapture(t, session, started)) };
}

// A signed-in program whose Notion integration sends to DATABASE, with the capture window shown
// and its page at hand. The stand-ins keep their state in the session's folder, so that they can
// be stopped and started again. With `gated` the program reaches them through a network gate
// (see network.js), returned as `gate`.
export async function startCapturing(t, { beforeProgram = async () => {}, gated = false } = {}) {
  const session = await startSession();
  t.after(() => session.stop());
  const notifications = await startNotificationServer(session);
  const servicesOptions = { dataFile: path.join(session.folders.root, 'services.json'), secret: randomBytes(32).toString('hex') };
  let gate;
  if (gated) {
    servicesOptions.port = await freePort();
    gate = await startNetworkGate({ port: Number(new URL(SERVICES).port), targetPort: servicesOptions.port });
    t.after(() => gate.stop());
  }
  const services = await startServices(session, servicesOptions);
  await beforeProgram(session);
  const email = `capture-${process.pid}-${Date.now()}@jotspark.test`;
  const callback = await continueSignIn(undefined, email);
  const tokens = new URLSearchParams(new URL(callback).hash.slice(1));
  const started = await startProgram(t, session, { callback });

  const headers = { apikey: ANON_KEY, Authorization: `Bearer ${tokens.get('access_token')}` };
  await waitFor(async () => {
    const rows = await (await fetch(`${SERVICES}/rest/v1/integrations?select=*`, { headers })).json();
    return Array.isArray(rows) && rows.length === 1;
  }, { timeoutMs: 30000, what: 'the sign-in to write the integration row' });
  const enabling = await fetch(`${SERVICES}/rest/v1/integrations?name=eq.notion`, {
    method: 'PATCH',
    headers: { ...headers, 'Content-Type': 'application/json', Prefer: 'return=representation' },
    body: JSON.stringify({ enabled: true, notion_notes_database_id: DATABASE }),
  });
  assert.equal(enabling.status, 200);
  // The sign-in ends with the settings view in "main", brought to the front. The capture window is
  // shown after that, so that "main" cannot come up over it while the test types.
  await waitFor(() => started.main.evaluate(`[...document.querySelectorAll('h1')].some((h) => h.textContent === 'Settings')`), {
    timeoutMs: 60000,
    what: 'the settings view after the sign-in',
  });
  await waitFor(async () => (await activeWindow(session)) === started.mainWindow, { what: '"main" in front after the sign-in' });
  // The capture window reads the enabled integrations when it opens.
  const opened = await openCapture(t, session, started);
  return {
    session, notifications, services, gate, email, ...started, ...opened,
    // The stand-ins again, with the state and the signing secret of the first start.
    startServicesAgain: () => startServices(session, servicesOptions),
  };
}

// Types a title and a text into the open note, as the user does, and waits until the store has it.
// With "main" at hand (`capturing.main`) the capture window is brought up first.
export async function writeNote(capturing, title, text) {
  const { session, capture, captureWindow } = capturing;
  if (capturing.main) await showCapture(capturing);
  await clickOn(session, capture, captureWindow, shown('input[aria-label="Note title"]'));
  await typeText(session, title);
  // The page takes the keys in its own time: the click must not overtake them.
  await waitFor(() => capture.evaluate(`document.querySelector('input[aria-label="Note title"]').value === ${JSON.stringify(title)}`), {
    timeoutMs: 30000,
    what: `the title field to show "${title}"`,
  });
  await clickOn(session, capture, captureWindow, shown('.ProseMirror'));
  await typeText(session, text);
  await waitFor(async () => (await storedNotes(capture)).some((note) => note.title === title && note.content.includes(text)), {
    timeoutMs: 30000,
    what: `the note "${title}" to be saved`,
  });
}
