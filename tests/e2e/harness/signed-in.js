// A program signed in against the stand-ins, showing its settings view in "main", with the user's
// rows at hand the way the back end holds them.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import path from 'node:path';
import { startSession } from './session.js';
import { startJotspark, waitForWindow } from './jotspark.js';
import { inspectorServer, pageAt } from './inspector.js';
import { startNotificationServer } from './notifications.js';
import { ANON_KEY, continueSignIn, SERVICES, startServices } from './services.js';
import { activeWindow } from './x11.js';
import { waitFor } from './wait.js';

// The stand-in's database whose title property is "Name", listed as "Notes".
export const NOTES_DATABASE = '5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e01';

// The user's rows in the back end, read and written with the user's own token.
function userRows(accessToken) {
  const headers = { apikey: ANON_KEY, Authorization: `Bearer ${accessToken}` };
  const read = async (table) => {
    const response = await fetch(`${SERVICES}/rest/v1/${table}?select=*`, { headers });
    const rows = await response.json();
    if (!response.ok) throw new Error(`reading ${table}: ${response.status} ${JSON.stringify(rows)}`);
    return rows;
  };
  const update = async (table, filter, changes) => {
    const response = await fetch(`${SERVICES}/rest/v1/${table}?${filter}`, {
      method: 'PATCH',
      headers: { ...headers, 'Content-Type': 'application/json', Prefer: 'return=representation' },
      body: JSON.stringify(changes),
    });
    assert.equal(response.status, 200, `writing ${table}: ${await response.text()}`);
  };
  return {
    settings: async () => (await read('user_data'))[0],
    integrations: () => read('integrations'),
    updateSettings: async (changes) => {
      const { user_id: userId } = (await read('user_data'))[0];
      await update('user_data', `user_id=eq.${userId}`, changes);
    },
    updateIntegration: (changes) => update('integrations', 'name=eq.notion', changes),
  };
}

// Resolves once "main" shows the settings view with its row and Notion part loaded; a wait that
// ends without it says what the window shows instead.
export function waitForSettingsView(main) {
  return waitFor(async () => {
    const shown = await main.evaluate(`[...document.querySelectorAll('h1')].some((h) => h.textContent === 'Settings')
      && [...document.querySelectorAll('h2')].some((h) => h.textContent === 'Other settings')
      && !document.querySelector('[aria-label="Loading"]')`);
    if (!shown) throw new Error(`"main" shows: ${await main.evaluate('document.body.innerText.slice(0, 200)')}`);
    return true;
  }, { timeoutMs: 60000, what: 'the settings view, row and Notion part loaded, after the sign-in' });
}

// Signs a new user in, gives their settings row `settings` before the program reads it, and, with
// `notesDatabase`, enables their Notion integration with that database once the sign-in has
// written it. Resolves once the settings view is in "main", in front; with `signedIn`, as soon as
// `signedIn(main)` has resolved instead. The stand-ins keep their state in the session's folder:
// `startServicesAgain()` starts them again, with that state, after `services.stop()`.
export async function startSignedIn(t, { settings = {}, notesDatabase, beforeProgram = async () => {}, signedIn } = {}) {
  const session = await startSession();
  t.after(() => session.stop());
  const notifications = await startNotificationServer(session);
  const servicesOptions = { dataFile: path.join(session.folders.root, 'services.json'), secret: randomBytes(32).toString('hex') };
  const services = await startServices(session, servicesOptions);
  await beforeProgram(session);
  const email = `settings-${process.pid}-${Date.now()}@jotspark.test`;
  const callback = await continueSignIn(undefined, email);
  const rows = userRows(new URLSearchParams(new URL(callback).hash.slice(1)).get('access_token'));
  if (Object.keys(settings).length > 0) await rows.updateSettings(settings);

  const inspector = await inspectorServer();
  const program = await startJotspark(session, { args: [callback], env: inspector.env });
  const mainWindow = await waitForWindow(session, program, 'Jotspark', { timeoutMs: 60000 });
  const main = await pageAt(t, inspector, /^app:\/\/localhost\/?$/);

  if (notesDatabase) {
    await waitFor(async () => (await rows.integrations()).length === 1, { what: 'the sign-in to write the integration row' });
    await rows.updateIntegration({ enabled: true, notion_notes_database_id: notesDatabase });
  }
  if (signedIn) {
    await signedIn(main);
  } else {
    await waitForSettingsView(main);
    await waitFor(async () => (await activeWindow(session)) === mainWindow, { what: '"main" in front after the sign-in' });
  }
  return {
    session, email, callback, program, inspector, notifications, rows, main, mainWindow, services,
    startServicesAgain: () => startServices(session, servicesOptions),
    startAgain: () => restartSignedIn(t, session, program),
  };
}

// Ends `program` and starts it again in its session, signed in from what it kept; resolves once
// the settings view is in "main", with what startSignedIn gives for the new copy.
async function restartSignedIn(t, session, program) {
  await program.stop();
  const inspector = await inspectorServer();
  const again = await startJotspark(session, { env: inspector.env });
  const mainWindow = await waitForWindow(session, again, 'Jotspark', { timeoutMs: 60000 });
  const main = await pageAt(t, inspector, /^app:\/\/localhost\/?$/);
  await waitForSettingsView(main);
  return { program: again, inspector, main, mainWindow, startAgain: () => restartSignedIn(t, session, again) };
}
