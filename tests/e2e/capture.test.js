// The capture window on the real program: a note typed with the keyboard becomes a page in the
// Notion stand-in; a send that fails puts the note back and says "Error" through the desktop's
// notification server; a pinned note floats above everything, lets the desktop show through,
// follows the edits and closes when its note is sent.
import { pageAt } from './harness/inspector.js';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitForWindow } from './harness/jotspark.js';
import { findWindows, windowGeometry, windowState } from './harness/x11.js';
import { waitFor } from './harness/wait.js';
import { clickOn, shown } from './harness/pointer.js';
import { startCompositor } from './harness/desktop.js';
import { Framebuffer } from './harness/framebuffer.js';
import { copyInChromium } from './harness/browser-copy.js';
import { evaluateAsync } from './harness/page-script.js';
import {
  createdPages, DATABASE, pressKeys, setNotionFault, showCapture, startCapturing, storedNotes, typeText, writeNote, xdotool,
} from './harness/capture.js';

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

test('after Escape hid the capture window, the first key typed when it comes back reaches it', async (t) => {
  const capturing = await startCapturing(t);
  const { session, capture } = capturing;
  const title = `document.querySelector('input[aria-label="Note title"]')`;
  await waitFor(() => capture.evaluate(`document.hasFocus() && document.activeElement === ${title}`), { what: 'the title field to take the keys' });
  for (const typed of ['ab', 'abcd']) {
    await pressKeys(session, 'Escape');
    await waitFor(async () => (await findWindows(session, 'Jotspark Quick Capture')).length === 0, { what: 'Escape to hide the window' });
    await showCapture(capturing);
    await typeText(session, typed.slice(-2));
    // A key that never arrives is seen in the value once the wait is over.
    await waitFor(() => capture.evaluate(`${title}.value === ${JSON.stringify(typed)}`), { timeoutMs: 15000, what: `"${typed}" typed` })
      .catch(() => undefined);
    assert.equal(await capture.evaluate(`${title}.value`), typed);
  }
});

test('a page copied in Chromium and pasted keeps words apart, a link around code, table cells and code lines, up to Notion', async (t) => {
  const capturing = await startCapturing(t, {
    beforeProgram: (session) => copyInChromium(session, 'Reference',
      // Written as pages are, with line breaks between inline elements.
      '<p>Use the\n  <code>delete</code>\n  keyword or\n  <a href="https://nodejs.org/api/fs.html#fsreadfile"><code>fs.readFile()</code></a>\n  to <em>read</em>.</p>'
      + '<table><tr><th>Name</th><th>Price</th></tr><tr><td>Tea</td><td>3</td></tr></table>'
      + '<pre><code class="language-python"><span class="line"><span style="color:#d73a49">def</span> f():</span>\n<span class="line">    return 1</span></code></pre>'),
  });
  const { session, capture } = capturing;
  // The paste reads the clipboard's own HTML, which the capture window may ask for.
  assert.match(await evaluateAsync(capture, `window.__JOTSPARK_BRIDGE__.invoke('clipboard|read_html', {})`), /<code>delete<\/code>/);
  await writeNote(capturing, 'Pasted', 'From the docs:');
  await pressKeys(session, 'Return');
  await pressKeys(session, 'ctrl+v');
  await waitFor(async () => (await storedNotes(capture)).some((note) => note.title === 'Pasted' && note.content.includes('return 1')), {
    timeoutMs: 30000,
    what: 'the pasted page in the stored note',
  });
  await pressKeys(session, 'ctrl+Return');

  const [page] = await waitFor(async () => {
    const pages = await createdPages();
    return pages.length > 0 && pages;
  }, { timeoutMs: 30000, what: 'the page in the Notion stand-in' });
  const blocks = page.children.map((block) => [block.type, block.code?.language, ...block[block.type].rich_text.map(({ text, annotations }) =>
    [text.content, text.link?.url ?? null, ...['code', 'italic'].filter((name) => annotations?.[name] === true)])].filter((part) => part !== undefined));
  assert.deepEqual(blocks, [
    ['paragraph', ['From the docs:', null]],
    ['paragraph', ['Use the ', null], ['delete', null, 'code'], [' keyword or ', null], ['fs.readFile()', 'https://nodejs.org/api/fs.html#fsreadfile', 'code'],
      [' to ', null], ['read', null, 'italic'], ['.', null]],
    ['paragraph', ['Name | Price', null]],
    ['paragraph', ['Tea | 3', null]],
    ['code', 'python', ['def f():\n    return 1', null]],
  ]);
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

  await clickOn(session, capture, captureWindow, shown('button[aria-label="Pin note"]'));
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

  // An edit in the capture window reaches the pinned copy. The capture window hid when the pinned
  // one took the focus: it is brought up again first.
  await showCapture(capturing);
  await clickOn(session, capture, captureWindow, shown('.ProseMirror'));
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
