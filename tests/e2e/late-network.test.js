// A start before the network is up, on the real program: with a stored session and the stand-ins
// down, "main" shows the settings kept from the last run, the capture shortcut works and notes are
// taken (also across opening another note while the page reports no network); once the stand-ins
// answer, the view reads afresh without a restart. A stored session that the back end no longer
// knows leads to the sign-in view.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startJotspark, waitForWindow } from './harness/jotspark.js';
import { inspectorServer, pageAt } from './harness/inspector.js';
import { evaluateAsync } from './harness/page-script.js';
import { pressKeysInto } from './harness/keyboard.js';
import { startOtherProgram } from './harness/other-program.js';
import { run } from './harness/processes.js';
import { startServices } from './harness/services.js';
import { NOTES_DATABASE, startSignedIn, waitForSettingsView } from './harness/signed-in.js';
import { CAPTURE_TITLE, storedNotes, writeNote } from './harness/capture.js';
import { waitFor } from './harness/wait.js';

const CAPTURE_PAGE = /^app:\/\/localhost\/quick-capture/;

// Whether the persisted query cache holds the settings row with `hotkey`.
const cachedHotkey = (page, hotkey) => evaluateAsync(page, `new Promise((resolve, reject) => {
  const opening = indexedDB.open('keyval-store');
  opening.onerror = () => reject(opening.error);
  opening.onsuccess = () => {
    const reading = opening.result.transaction('keyval').objectStore('keyval').get('reactQuery');
    reading.onsuccess = () => {
      opening.result.close();
      const queries = reading.result?.clientState?.queries ?? [];
      resolve(queries.some((query) => query.queryHash === '["user_data","get"]' && query.state.data?.quick_capture_hotkey === ${JSON.stringify(hotkey)}));
    };
    reading.onerror = () => reject(reading.error);
  };
})`);

// The page's network events, sent the way the web view sends them when the machine's network
// comes and goes (the web view of these sessions sends none of its own).
const reportNetwork = (page, online) => page.evaluate(`window.dispatchEvent(new Event(${JSON.stringify(online ? 'online' : 'offline')})), true`);

const pageText = (page) => page.evaluate('document.body.innerText');

async function startProgram(t, session) {
  const inspector = await inspectorServer();
  const program = await startJotspark(session, { env: inspector.env });
  const mainWindow = await waitForWindow(session, program, 'Jotspark', { timeoutMs: 60000 });
  const main = await pageAt(t, inspector, /^app:\/\/localhost\/?$/);
  return { inspector, program, mainWindow, main };
}

test('a start without the back end keeps the user signed in with the cached settings and capture; a refused session signs in again', async (t) => {
  const signedIn = await startSignedIn(t, {
    notesDatabase: NOTES_DATABASE,
    settings: { quick_capture_hotkey: 'Control&Shift&K' },
  });
  const { session } = signedIn;
  await waitFor(() => cachedHotkey(signedIn.main, 'Control&Shift&K'), { what: 'the settings row in the persisted cache' });
  await signedIn.program.stop();
  await signedIn.services.stop();

  // Started while nothing answers: the settings kept from the last run, the shortcut registered.
  const offline = await startProgram(t, session);
  await waitForSettingsView(offline.main);
  assert.equal(await offline.main.evaluate('location.pathname'), '/');
  await waitFor(async () => (await pageText(offline.main)).includes("Your Notion connection can't be read right now."), {
    what: 'the Notion section to say it cannot be read now',
  });
  assert.ok(!(await pageText(offline.main)).includes('Sign in with Notion'));
  await waitFor(() => evaluateAsync(offline.main, `window.__JOTSPARK_BRIDGE__.invoke('global_shortcut|is_registered', { shortcut: 'CommandOrControl+Shift+K' })`), {
    what: 'the capture shortcut to be registered from the cached row',
  });

  const other = await startOtherProgram(session);
  await other.focus();
  await run('xdotool', ['key', 'ctrl+shift+k'], { env: session.env });
  const captureWindow = await waitForWindow(session, offline.program, CAPTURE_TITLE, { timeoutMs: 60000 });
  const capture = await pageAt(t, offline.inspector, CAPTURE_PAGE);
  await waitFor(() => capture.evaluate(`!!document.querySelector('input[aria-label="Note title"]') && !!document.querySelector('.ProseMirror')`), {
    timeoutMs: 60000,
    what: 'the capture window to open a note',
  });
  const capturing = { session, capture, captureWindow };

  // Typed while the page reports no network, then another note opened and this one again.
  await reportNetwork(capture, false);
  await writeNote(capturing, 'On the train', 'typed without a network');
  await pressKeysInto(session, capture, captureWindow, 'alt+grave');
  await waitFor(() => capture.evaluate(`document.querySelector('input[aria-label="Note title"]').value === ''`), {
    what: 'the new note to open',
  });
  await pressKeysInto(session, capture, captureWindow, 'alt+2');
  await waitFor(() => capture.evaluate(`document.querySelector('input[aria-label="Note title"]').value === 'On the train'
    && document.querySelector('.ProseMirror').innerText.includes('typed without a network')`), {
    what: 'the first note to show what was typed into it',
  });

  // The stand-ins answer again and the pages hear of the network: "main" reads afresh, no restart.
  const servicesAgain = await signedIn.startServicesAgain();
  await reportNetwork(capture, true);
  await reportNetwork(offline.main, true);
  await waitFor(async () => (await pageText(offline.main)).includes('Clipboard notes database'), {
    timeoutMs: 60000,
    what: 'the Notion databases in "main" once the back end answers',
  });
  const [kept] = (await storedNotes(capture)).filter((note) => note.title === 'On the train');
  assert.ok(kept?.content.includes('typed without a network'), JSON.stringify(kept));

  // A stored session the back end does not know (its accounts are gone): the sign-in view.
  await offline.program.stop();
  await servicesAgain.stop();
  await startServices(session);
  const refused = await startProgram(t, session);
  await waitFor(async () => (await pageText(refused.main)).includes('Sign in with Notion'), {
    timeoutMs: 60000,
    what: 'the sign-in view for a refused session',
  });
});
