// The clipboard shortcut of the real program, signed in against the stand-ins with the combination
// stored in the settings row: what another program copied becomes a page in the Notion stand-in,
// in the format it was copied in; an empty clipboard is said through the desktop's notifications.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NOTES_DATABASE, startSignedIn } from './harness/signed-in.js';
import { evaluateAsync } from './harness/page-script.js';
import { setClipboard } from './harness/clipboard.js';
import { startOtherProgram } from './harness/other-program.js';
import { run } from './harness/processes.js';
import { SERVICES } from './harness/services.js';
import { waitFor } from './harness/wait.js';

const CLIPBOARD_KEYS = 'ctrl+alt+v';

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
  await waitFor(() => evaluateAsync(main, `window.__JOTSPARK_BRIDGE__.invoke('global_shortcut|is_registered', { shortcut: 'CommandOrControl+Alt+V' })`), {
    what: 'the clipboard shortcut to be registered',
  });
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
});
