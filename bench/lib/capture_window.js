// The program started with its capture window open on the newest of the notes a benchmark seeds.
import { startJotspark, waitForWindow } from '../../tests/e2e/harness/jotspark.js';
import { evaluateAsync } from '../../tests/e2e/harness/page-script.js';
import { pageAt, TIMEOUT_MS, waitInPage } from './page.js';

export const CAPTURE_TITLE = 'Jotspark Quick Capture';
const CAPTURE_OPTIONS = {
  url: '/quick-capture', title: CAPTURE_TITLE, height: 560, width: 700, fullscreen: false, center: true,
  resizable: false, minimizable: false, decorations: false, maximizable: false, closable: false, visible: true,
  skipTaskbar: true, acceptFirstMouse: true,
};

// `seed` is a page expression that writes the notes and resolves with their ids, oldest first
// (see ./notes.js). Resolves once the window shows the newest note's editor, with the program,
// the capture page's inspector connection and the ids.
export async function openCaptureWindow(session, inspector, seed) {
  const program = await startJotspark(session, { env: inspector.env });
  await waitForWindow(session, program, 'Jotspark', { timeoutMs: TIMEOUT_MS });
  const main = await pageAt(inspector, /^app:\/\/localhost\/?$/);
  await waitInPage(main, 'document.readyState === "complete" && !!window.__JOTSPARK_BRIDGE__', 'the main page');
  // Writes wait while the web view believes it is offline (a network namespace with loopback alone
  // and no route): the typing would set off nothing.
  if (!(await main.evaluate('navigator.onLine'))) {
    throw new Error('the web view reports no network, so the app holds its writes: give the machine a route (one over lo will do)');
  }
  // Opened on an empty store (no settings row, so no note is made), the capture page makes the schema.
  await main.evaluate(`void window.__JOTSPARK_BRIDGE__.invoke('webview|create_webview_window', { label: 'quick-capture', options: ${JSON.stringify(CAPTURE_OPTIONS)} })`);
  main.close();
  let capture = await pageAt(inspector, /^app:\/\/localhost\/quick-capture/);
  await waitInPage(capture, 'document.body.innerText.includes("to create a new note")', 'the empty capture window');
  const ids = await evaluateAsync(capture, seed);
  // The page shows its persisted copy of the empty list on a reload: that copy goes first.
  await capture.evaluate(`(() => {
    const opening = indexedDB.open('keyval-store');
    opening.onsuccess = () => {
      const transaction = opening.result.transaction('keyval', 'readwrite');
      transaction.objectStore('keyval').clear();
      transaction.oncomplete = () => location.reload();
    };
    return true;
  })()`);
  capture.close();
  capture = await pageAt(inspector, /^app:\/\/localhost\/quick-capture/);
  await waitInPage(capture, `location.pathname === '/quick-capture/${ids.at(-1)}' && !!document.querySelector('.ProseMirror')`, 'the newest note open');
  return { program, capture, ids };
}
