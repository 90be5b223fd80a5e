// The clipboard shortcut of the real program, signed in against the stand-ins with the combination
// stored in the settings row: what another program copied becomes a page in the Notion stand-in,
// in the format it was copied in; an empty clipboard is said through the desktop's notifications;
// pressed while the capture window is in front, it leaves that window there.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NOTES_DATABASE, startSignedIn } from './harness/signed-in.js';
import { evaluateAsync } from './harness/page-script.js';
import { setClipboard } from './harness/clipboard.js';
import { startOtherProgram } from './harness/other-program.js';
import { run } from './harness/processes.js';
import { waitForWindow } from './harness/jotspark.js';
import { activeWindow, findWindows } from './harness/x11.js';
import { SERVICES } from './harness/services.js';
import { waitFor } from './harness/wait.js';

const CLIPBOARD_KEYS = 'ctrl+alt+v';
const CAPTURE_KEYS = 'ctrl+shift+k';
const CAPTURE_TITLE = 'Jotspark Quick Capture';

const isRegistered = (page, accelerator) =>
  evaluateAsync(page, `window.__JOTSPARK_BRIDGE__.invoke('global_shortcut|is_registered', { shortcut: ${JSON.stringify(accelerator)} })`);

async function createdPages() {
  const response = await fetch(`${SERVICES}/__control/pages`);
  if (!response.ok) throw new Error(`pages: ${response.status}`);
  return response.json();
}

// The text of a block's rich text.
const textOf = (block) => block[block.type].rich_text.map((part) => part.text.content).join('');

test('the clipboard shortcut sends what another program copied', async (t) => {
  const { session, main, notifications } = await startSignedIn(t, {
    notesDatabase: NOTES_DATABASE,
    settings: { clipboard_capture_hotkey: 'Control&Alt&V' },
  });
  await waitFor(() => isRegistered(main, 'CommandOrControl+Alt+V'), { what: 'the clipboard shortcut to be registered' });
  const other = await startOtherProgram(session);
  await other.focus();

  // Presses the shortcut and resolves with the one page it made.
  const sendClipboard = async () => {
    const before = (await createdPages()).length;
    await run('xdotool', ['key', CLIPBOARD_KEYS], { env: session.env });
    const pages = await waitFor(async () => {
      const now = await createdPages();
      return now.length > before && now;
    }, { what: 'a page in the Notion stand-in' });
    assert.equal(pages.length, before + 1, 'one page per press');
    const page = pages.at(-1);
    assert.equal(page.database_id, NOTES_DATABASE);
    assert.match(page.title, /^Clipboard note \d\d:\d\d, \d{1,2} [A-Z][a-z]{2}$/);
    return page;
  };

  await t.test('nothing copied: "Error" at the notification server, and no page', async () => {
    await run('xdotool', ['key', CLIPBOARD_KEYS], { env: session.env });
    const [notice] = await notifications.waitForCount(1);
    assert.deepEqual([notice.summary, notice.body], ['Error', 'Clipboard is empty. Please copy something and try again.']);
    assert.deepEqual(await createdPages(), []);
  });

  await t.test('HTML keeps its structure, and nothing in it runs in the main window', async () => {
    const ran = 'window.__copiedMarkupRan = true';
    await setClipboard(session,
      '<h1>Trip</h1><ul><li>passport</li><li>gr\u00fc\u00dfe</li></ul>' +
      `<p>see <b>bold</b> <a href="https://example.test/a">link</a><img src="missing.png" onerror="${ran}"></p>` +
      `<script>${ran}</script>`,
      { type: 'text/html' });
    const page = await sendClipboard();
    assert.deepEqual(page.children.map((block) => [block.type, textOf(block)]), [
      ['heading_1', 'Trip'],
      ['bulleted_list_item', 'passport'],
      ['bulleted_list_item', 'gr\u00fc\u00dfe'],
      ['paragraph', 'see bold link'],
    ]);
    const parts = page.children[3].paragraph.rich_text;
    assert.equal(parts.find((part) => part.text.content === 'bold').annotations.bold, true);
    assert.equal(parts.find((part) => part.text.content === 'link').text.link.url, 'https://example.test/a');
    // The main window holds every grant; the copied markup was read in a document of its own.
    assert.equal(await main.evaluate('window.__copiedMarkupRan'), undefined);
  });

  await t.test('plain text becomes a paragraph per line, exactly as copied', async () => {
    const lines = ['a <b tag that is none', 'fish &amp; chips', '  third line'];
    await setClipboard(session, lines.join('\n'));
    const page = await sendClipboard();
    assert.deepEqual(page.children.map((block) => [block.type, textOf(block)]), lines.map((line) => ['paragraph', line]));
  });

  await t.test('RTF in a code page keeps its letters, raw 8-bit bytes and escapes alike, per its font\'s charset', async () => {
    await setClipboard(session, Buffer.concat([
      Buffer.from('{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset238 Arial;}}\\f1 P'),
      Buffer.from([0xF8, 0xED]), Buffer.from('li'), Buffer.from([0x9A]),
      Buffer.from(" \\'9elu\\'9dou\\'e8k\\'fd\\par\\f0 caf"), Buffer.from([0xE9]), Buffer.from('\\par}'),
    ]), { type: 'text/rtf' });
    const page = await sendClipboard();
    assert.deepEqual(page.children.map((block) => [block.type, textOf(block)]), [['paragraph', 'Příliš žluťoučký'], ['paragraph', 'café']]);
  });
});

// The capture window hides on its next loss of focus; the key grab of a shortcut is none.
test('the clipboard shortcut pressed while the capture window is in front leaves it there', async (t) => {
  const { session, program, main } = await startSignedIn(t, {
    notesDatabase: NOTES_DATABASE,
    settings: { quick_capture_hotkey: 'Control&Shift&K', clipboard_capture_hotkey: 'Control&Alt&V' },
  });
  for (const accelerator of ['CommandOrControl+Shift+K', 'CommandOrControl+Alt+V']) {
    await waitFor(() => isRegistered(main, accelerator), { what: `${accelerator} to be registered` });
  }
  const other = await startOtherProgram(session);
  await other.focus();
  await run('xdotool', ['key', CAPTURE_KEYS], { env: session.env });
  const captureWindow = await waitForWindow(session, program, CAPTURE_TITLE, { timeoutMs: 30000 });
  await waitFor(async () => (await activeWindow(session)) === captureWindow, { what: 'the capture window to be active' });

  await setClipboard(session, 'sent from the capture window');
  const before = (await createdPages()).length;
  await run('xdotool', ['key', CLIPBOARD_KEYS], { env: session.env });
  await waitFor(async () => (await createdPages()).length > before, { what: 'the clipboard page in the Notion stand-in' });
  // The main page asks the shell after the page was made, so after any hide it had asked for at the
  // key's press: the shell answers a page's calls in the order they come.
  assert.equal(await evaluateAsync(main, `window.__JOTSPARK_BRIDGE__.invoke('window|is_visible', { label: 'quick-capture' })`), true,
    'the capture window is still shown');
  assert.deepEqual(await findWindows(session, CAPTURE_TITLE), [captureWindow]);
  assert.equal(await activeWindow(session), captureWindow);
});
