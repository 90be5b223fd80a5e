// The program, signed in, with its capture window open on the newest of the notes a benchmark seeds.
import { evaluateAsync } from '../../tests/e2e/harness/page-script.js';
import { pageAt, waitInPage } from './page.js';
import { startSignedIn } from './signed_in.js';

export const CAPTURE_TITLE = 'Jotspark Quick Capture';

// `seed` is a page expression that writes the notes and resolves with their ids, oldest first
// (see ./notes.js). The settings view makes the capture window hidden once signed in; it is shown
// and focused as the capture shortcut does. Resolves once the window shows the newest note's
// editor, with the program, "main"'s and the capture page's inspector connections and the ids.
export async function openCaptureWindow(session, inspector, seed, { settings } = {}) {
  const { program, main, mainWindow } = await startSignedIn(session, inspector, { settings });
  // Writes wait while the web view believes it is offline (a network namespace with loopback alone
  // and no route): the typing would set off nothing.
  if (!(await main.evaluate('navigator.onLine'))) {
    throw new Error('the web view reports no network, so the app holds its writes: give the machine a route (one over lo will do)');
  }
  let capture = await pageAt(inspector, /^app:\/\/localhost\/quick-capture/);
  // Opened on an empty store, the capture page has made an empty note: the seed replaces it.
  await waitInPage(capture, '!!document.querySelector(".ProseMirror")', 'the capture page on its first note');
  const ids = await evaluateAsync(capture, seed);
  // The page shows its persisted copy of the list on a reload: that copy goes first.
  await capture.evaluate(`(() => {
    const opening = indexedDB.open('keyval-store');
    opening.onsuccess = () => {
      const transaction = opening.result.transaction('keyval', 'readwrite');
      transaction.objectStore('keyval').clear();
      transaction.oncomplete = () => location.replace('/quick-capture');
    };
    return true;
  })()`);
  capture.close();
  capture = await pageAt(inspector, /^app:\/\/localhost\/quick-capture/);
  await waitInPage(capture, `location.pathname === '/quick-capture/${ids.at(-1)}' && !!document.querySelector('.ProseMirror')`, 'the newest note open');
  await evaluateAsync(main, `(async () => {
    await window.__JOTSPARK_BRIDGE__.invoke('window|show', { label: 'quick-capture' });
    await window.__JOTSPARK_BRIDGE__.invoke('window|set_focus', { label: 'quick-capture' });
  })()`);
  return { program, main, mainWindow, capture, ids };
}
