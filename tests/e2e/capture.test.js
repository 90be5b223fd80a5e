// The capture window on the real program: a note typed with the keyboard becomes a page in the
// Notion stand-in; a send that fails puts the note back and says "Error" through the desktop's
// notification server; a pinned note floats above everything, lets the desktop show through,
// follows the edits and closes when its note is sent.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './harness/session.js';
import { startJotspark, waitForWindow } from './harness/jotspark.js';
import { inspectorServer, listPages, PageInspector } from './harness/inspector.js';
import { run } from './harness/processes.js';
import { activeWindow, findWindows, windowGeometry, windowState } from './harness/x11.js';
import { waitFor } from './harness/wait.js';
import { ANON_KEY, continueSignIn, SERVICES, startServices } from './harness/services.js';
import { startNotificationServer } from './harness/notifications.js';
import { startCompositor } from './harness/desktop.js';
import { Framebuffer } from './harness/framebuffer.js';

// The stand-in's database whose title property is "Name".
const DATABASE = '5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e01';
const CAPTURE_TITLE = 'Jotspark Quick Capture';
// The options the front end creates the capture window with.
const CAPTURE_OPTIONS = {
  url: '/quick-capture', title: CAPTURE_TITLE, height: 560, width: 700, fullscreen: false, center: true,
  resizable: false, minimizable: false, decorations: false, maximizable: false, closable: false, visible: false,
  skipTaskbar: true, acceptFirstMouse: true,
};

const xdotool = (session, args) => run('xdotool', args, { env: session.env });

async function control(path, init) {
  const response = await fetch(`${SERVICES}/__control/${path}`, init);
  if (!response.ok) throw new Error(`${path}: ${response.status}`);
  return response.status === 204 ? null : response.json();
}
const createdPages = () => control('pages');
const setNotionFault = (fault) =>
  control('fault', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ target: 'notion', ...fault }) });

// The one inspectable page whose address matches `pattern`.
async function pageAt(t, inspector, pattern) {
  const found = await waitFor(async () => (await listPages(inspector.port)).find((page) => pattern.test(page.url)), {
    timeoutMs: 30000,
    what: `a page at ${pattern}`,
  });
  const page = await PageInspector.connect(inspector.port, found.socketPath);
  t.after(() => page.close());
  return page;
}

// Runs async `expression` in the page and waits for its value (the inspector evaluates only
// synchronous expressions here).
async function evaluateAsync(page, expression) {
  await page.evaluate(`(window.__e2e = null, Promise.resolve().then(() => ${expression})
    .then((value) => { window.__e2e = { value: JSON.stringify(value) }; }, (error) => { window.__e2e = { error: String(error) }; }), true)`);
  const settled = await waitFor(() => page.evaluate('window.__e2e'), { timeoutMs: 30000, what: expression });
  if (settled.error) throw new Error(`${expression}: ${settled.error}`);
  return settled.value === undefined ? undefined : JSON.parse(settled.value);
}

// Every note the store holds, read in the page.
const storedNotes = (page) => evaluateAsync(page, `new Promise((resolve, reject) => {
  const opening = indexedDB.open('Jotspark');
  opening.onerror = () => reject(opening.error);
  opening.onsuccess = () => {
    const reading = opening.result.transaction('notes').objectStore('notes').getAll();
    reading.onsuccess = () => { opening.result.close(); resolve(reading.result); };
    reading.onerror = () => reject(reading.error);
  };
})`);

// Clicks the middle of the first element `selector` names in the page of window `windowId`, with
// that window raised and focused first (the main window may lie over it).
async function clickElement(session, page, windowId, selector) {
  await xdotool(session, ['windowactivate', '--sync', String(windowId)]);
  const box = await waitFor(async () => JSON.parse(await page.evaluate(`JSON.stringify((() => {
    const element = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.getBoundingClientRect().width > 0);
    return element ? element.getBoundingClientRect() : null;
  })())`)), { timeoutMs: 30000, what: `an element ${selector}` });
  const origin = await windowGeometry(session, windowId);
  const x = Math.round(origin.x + box.x + box.width / 2);
  const y = Math.round(origin.y + box.y + Math.min(box.height / 2, 12));
  await xdotool(session, ['mousemove', '--sync', String(x), String(y), 'click', '1']);
}

const typeText = (session, text) => xdotool(session, ['type', '--delay', '40', text]);
const pressKeys = (session, keys) => xdotool(session, ['key', keys]);

// A signed-in program whose Notion integration sends to DATABASE, with the capture window shown
// and its page at hand. The window is created and shown through the bridge, as the capture
// shortcut does.
async function startCapturing(t, { beforeProgram = async () => {} } = {}) {
  const session = await startSession();
  t.after(() => session.stop());
  const notifications = await startNotificationServer(session);
  await startServices(session);
  await beforeProgram(session);
  const callback = await continueSignIn(undefined, `capture-${process.pid}-${Date.now()}@jotspark.test`);
  const tokens = new URLSearchParams(new URL(callback).hash.slice(1));
  const inspector = await inspectorServer();
  const program = await startJotspark(session, { args: [callback], env: inspector.env });
  const mainWindow = await waitForWindow(session, program, 'Jotspark');
  const main = await pageAt(t, inspector, /^app:\/\/localhost\/?$/);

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
  await waitFor(() => main.evaluate(`[...document.querySelectorAll('h1')].some((h) => h.textContent === 'Settings')`), {
    what: 'the settings view after the sign-in',
  });
  await waitFor(async () => (await activeWindow(session)) === mainWindow, { what: '"main" in front after the sign-in' });

  await main.evaluate(`void (async () => {
    const bridge = window.__JOTSPARK_BRIDGE__;
    const labels = await bridge.invoke('window|get_all_windows', {});
    if (!labels.includes('quick-capture')) {
      await bridge.invoke('webview|create_webview_window', { label: 'quick-capture', options: ${JSON.stringify(CAPTURE_OPTIONS)} });
    }
    await bridge.invoke('window|show', { label: 'quick-capture' });
    await bridge.invoke('window|set_focus', { label: 'quick-capture' });
  })()`);
  const captureWindow = await waitForWindow(session, program, CAPTURE_TITLE, { timeoutMs: 30000 });
  const capture = await pageAt(t, inspector, /^app:\/\/localhost\/quick-capture/);
  await waitFor(() => capture.evaluate(`!!document.querySelector('input[aria-label="Note title"]') && !!document.querySelector('.ProseMirror')`), {
    timeoutMs: 30000,
    what: 'the capture window to show a note',
  });
  return { session, program, inspector, notifications, capture, captureWindow };
}

// Types a title and a text into the open note, as the user does.
async function writeNote({ session, capture, captureWindow }, title, text) {
  await clickElement(session, capture, captureWindow, 'input[aria-label="Note title"]');
  await typeText(session, title);
  // The page takes the keys in its own time: the click must not overtake them.
  await waitFor(() => capture.evaluate(`document.querySelector('input[aria-label="Note title"]').value === ${JSON.stringify(title)}`), {
    timeoutMs: 30000,
    what: `the title field to show "${title}"`,
  });
  await clickElement(session, capture, captureWindow, '.ProseMirror');
  await typeText(session, text);
  await waitFor(async () => (await storedNotes(capture)).some((note) => note.title === title && note.content.includes(text)), {
    timeoutMs: 30000,
    what: `the note "${title}" to be saved`,
  });
}

test('Ctrl+Enter sends the typed note as a Notion page; when Notion fails, the note is back and the desktop says "Error"', async (t) => {
  const capturing = await startCapturing(t);
  const { session, capture, notifications } = capturing;

  await writeNote(capturing, 'Weekend plan', 'Buy oat milk');
  await pressKeys(session, 'ctrl+Return');

  const [page] = await waitFor(async () => {
    const pages = await createdPages();
    return pages.length > 0 && pages;
  }, { timeoutMs: 30000, what: 'the page in the Notion stand-in' });
  assert.equal(page.database_id, DATABASE);
  assert.equal(page.title, 'Weekend plan');
  assert.deepEqual(page.children.map((block) => block.type), ['paragraph']);
  assert.equal(page.children[0].paragraph.rich_text.map((text) => text.text.content).join(''), 'Buy oat milk');
  await waitFor(async () => !(await storedNotes(capture)).some((note) => note.title === 'Weekend plan'), {
    timeoutMs: 30000,
    what: 'the sent note to leave the store',
  });
  assert.deepEqual((await notifications.waitForCount(1)).map(({ summary }) => summary), ['Success']);

  // The window moved on to a new empty note; this one cannot be sent.
  await setNotionFault({ mode: 'status', status: 500 });
  await writeNote(capturing, 'Not lost', 'Keep this');
  const [unsent] = (await storedNotes(capture)).filter((note) => note.title === 'Not lost');
  await pressKeys(session, 'ctrl+Return');

  const received = await notifications.waitForCount(2);
  assert.ok(received.slice(1).every(({ summary }) => summary === 'Error'), JSON.stringify(received));
  await waitFor(async () => {
    const kept = (await storedNotes(capture)).find((note) => note.id === unsent.id);
    return kept && kept.sending === undefined && kept.content === unsent.content && kept.title === 'Not lost';
  }, { timeoutMs: 30000, what: 'the note back in the store, unmarked' });
  await waitFor(() => capture.evaluate(`document.body.innerText.includes('Not lost')`), {
    timeoutMs: 30000,
    what: 'the note back in the list',
  });
  assert.equal((await createdPages()).length, 1);
});

// The average colour of a square of the screen.
function averageColour(framebuffer, x, y, size = 40) {
  const image = framebuffer.read({ x, y, width: size, height: size });
  const sum = [0, 0, 0];
  for (let py = 0; py < size; py += 1) {
    for (let px = 0; px < size; px += 1) image.pixel(px, py).forEach((value, i) => { sum[i] += value; });
  }
  return sum.map((value) => value / (size * size));
}

test('a pinned note floats above everything, lets the desktop show through, follows edits and closes when sent', async (t) => {
  const capturing = await startCapturing(t, { beforeProgram: (session) => startCompositor(session) });
  const { session, inspector, program, capture, captureWindow } = capturing;
  await writeNote(capturing, 'Pin me', 'Pinned words');

  // Two places the pinned window will be moved to, as they look now: a piece of bare desktop, and
  // the empty editing area of the capture window.
  const framebuffer = new Framebuffer(session);
  t.after(() => framebuffer.close());
  const captureBox = await windowGeometry(session, captureWindow);
  const places = {
    desktop: { x: framebuffer.width - 310, y: framebuffer.height - 410 },
    capture: { x: captureBox.x + 10, y: captureBox.y + 60 },
  };
  // Inside the pinned window: below its text, in the empty part of its paper.
  const inside = { x: 60, y: 110 };
  const behind = (place) => averageColour(framebuffer, place.x + inside.x, place.y + inside.y);
  const behindDesktop = behind(places.desktop);
  const behindCapture = behind(places.capture);
  assert.ok(Math.abs(behindDesktop[0] - behindCapture[0]) > 40, `the two places differ (${behindDesktop} / ${behindCapture})`);

  await clickElement(session, capture, captureWindow, 'button[aria-label="Pin note"]');
  const pinnedWindow = await waitForWindow(session, program, 'Pinned note', { timeoutMs: 30000 });
  assert.ok((await windowState(session, pinnedWindow)).includes('_NET_WM_STATE_ABOVE'), 'the pinned window stays above');
  const pinned = await pageAt(t, inspector, /^app:\/\/localhost\/pinned-note\/\d+$/);
  await waitFor(() => pinned.evaluate(`document.querySelector('.ProseMirror')?.innerText.includes('Pinned words')`), {
    timeoutMs: 30000,
    what: 'the pinned note to show its text',
  });

  // See-through: what the note shows depends on what lies behind it (an opaque window would look
  // the same in both places). The window ends up on the bare desktop, out of the way.
  const seenAt = async (place) => {
    await xdotool(session, ['windowmove', '--sync', String(pinnedWindow), String(place.x), String(place.y)]);
    await waitFor(async () => {
      const box = await windowGeometry(session, pinnedWindow);
      return Math.abs(box.x - place.x) < 10 && Math.abs(box.y - place.y) < 10;
    }, { timeoutMs: 15000, what: 'the pinned window to move' });
    // Let the compositor draw the moved window before sampling.
    let previous;
    return waitFor(() => {
      const seen = behind(place);
      const steady = previous && seen.every((value, i) => value === previous[i]);
      previous = seen;
      return steady && seen;
    }, { timeoutMs: 15000, intervalMs: 200, what: 'a steady picture of the pinned window' });
  };
  const overCapture = await seenAt(places.capture);
  const overDesktop = await seenAt(places.desktop);
  assert.ok(overCapture[0] - overDesktop[0] > 5,
    `the desktop shows through the pinned note (over the capture window ${overCapture}, over the desktop ${overDesktop})`);
  assert.ok(overDesktop[0] > behindDesktop[0] + 5, `the note's paper is drawn over the desktop (${overDesktop} / ${behindDesktop})`);

  // An edit in the capture window reaches the pinned copy.
  await clickElement(session, capture, captureWindow, '.ProseMirror');
  await pressKeys(session, 'End');
  await typeText(session, ' and more');
  await waitFor(() => capture.evaluate(`document.querySelector('.ProseMirror').innerText.includes('and more')`), {
    timeoutMs: 30000,
    what: 'the capture window to show the edit',
  });
  await waitFor(() => pinned.evaluate(`document.querySelector('.ProseMirror')?.innerText.includes('and more')`), {
    timeoutMs: 30000,
    what: 'the pinned copy to follow the edit',
  });

  await pressKeys(session, 'ctrl+Return');
  await waitFor(async () => (await findWindows(session, 'Pinned note')).length === 0, {
    timeoutMs: 30000,
    what: 'the pinned window to close when its note is sent',
  });
  const pages = await createdPages();
  assert.equal(pages.length, 1);
  assert.equal(pages[0].title, 'Pin me');
});
