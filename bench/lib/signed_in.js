// A program signed in against the local stand-ins, the way a user's is: the stand-ins run in a
// process of their own for the whole benchmark (one user per program started), the sign-in link
// comes from the stand-in's "Continue", the user's settings row is given before the program reads
// it, and the Notion integration sends to the stand-in's notes database.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';
import { startJotspark, waitForWindow } from '../../tests/e2e/harness/jotspark.js';
import { ANON_KEY, continueSignIn, SERVICES } from '../../tests/e2e/harness/services.js';
import { NOTES_DATABASE } from '../../tests/e2e/harness/signed-in.js';
import { activeWindow } from '../../tests/e2e/harness/x11.js';
import { waitFor } from '../../tests/e2e/harness/wait.js';
import { pageAt, TIMEOUT_MS, waitInPage } from './page.js';

export { NOTES_DATABASE, SERVICES };
const SERVER = fileURLToPath(new URL('../../tools/dev-services/server.js', import.meta.url));

// The stand-ins on the port the front end talks to (bench/run builds it so).
export async function startStandIns() {
  const child = spawn(process.execPath, [SERVER, '--port', new URL(SERVICES).port], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  await waitFor(() => {
    if (child.exitCode !== null) throw new Error(`the stand-ins did not start (is ${SERVICES} taken?): ${output}`);
    return output.includes('listening');
  }, { timeoutMs: TIMEOUT_MS, what: 'the stand-ins to listen' });
  // A benchmark stopped by a signal must not leave them holding the port: they go, then the signal
  // is raised again to end the benchmark as it would have.
  const stopOnSignal = (signal) => {
    child.kill('SIGTERM');
    process.kill(process.pid, signal);
  };
  for (const signal of ['SIGINT', 'SIGTERM']) process.once(signal, stopOnSignal);
  return {
    async stop() {
      for (const signal of ['SIGINT', 'SIGTERM']) process.off(signal, stopOnSignal);
      if (child.exitCode !== null) return;
      child.kill('SIGTERM');
      await once(child, 'exit');
    },
  };
}

async function rest(accessToken, table, { method = 'GET', filter = 'select=*', body } = {}) {
  const response = await fetch(`${SERVICES}/rest/v1/${table}?${filter}`, {
    method,
    headers: {
      apikey: ANON_KEY, Authorization: `Bearer ${accessToken}`,
      ...(body ? { 'Content-Type': 'application/json', Prefer: 'return=representation' } : {}),
    },
    body: body && JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${table}: ${response.status} ${JSON.stringify(answer)}`);
  return answer;
}

let users = 0;

// Starts the program in `session` signed in as a new user whose settings row holds `settings`,
// with its Notion integration enabled on the notes database. Resolves once "main" shows the
// settings view in front, with the program, "main"'s page and window.
export async function startSignedIn(session, inspector, { settings = {} } = {}) {
  users += 1;
  const callback = await continueSignIn(undefined, `bench-${process.pid}-${users}@jotspark.test`);
  const accessToken = new URLSearchParams(new URL(callback).hash.slice(1)).get('access_token');
  const [row] = await rest(accessToken, 'user_data');
  if (Object.keys(settings).length > 0) {
    await rest(accessToken, 'user_data', { method: 'PATCH', filter: `user_id=eq.${row.user_id}`, body: settings });
  }
  const program = await startJotspark(session, { args: [callback], env: inspector.env });
  const mainWindow = await waitForWindow(session, program, 'Jotspark', { timeoutMs: TIMEOUT_MS });
  const main = await pageAt(inspector, /^app:\/\/localhost\/?$/);
  await waitFor(async () => (await rest(accessToken, 'integrations')).length === 1, {
    timeoutMs: TIMEOUT_MS, what: 'the sign-in to write the integration row',
  });
  await rest(accessToken, 'integrations', {
    method: 'PATCH', filter: 'name=eq.notion', body: { enabled: true, notion_notes_database_id: NOTES_DATABASE },
  });
  await waitInPage(main, `[...document.querySelectorAll('h1')].some((h) => h.textContent === 'Settings')
    && !document.querySelector('[aria-label="Loading"]')`, 'the settings view after the sign-in');
  await waitFor(async () => (await activeWindow(session)) === mainWindow, { timeoutMs: TIMEOUT_MS, what: '"main" in front after the sign-in' });
  return { program, main, mainWindow, userId: row.user_id };
}
