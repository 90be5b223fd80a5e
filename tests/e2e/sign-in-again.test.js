// Signing in again with a new sign-in link, on the real program, while the session stored from an
// earlier sign-in is one the back end has ended: the page's read of the user with that old session
// is refused, and the refusal must not undo the new sign-in. The old session is still stored when
// the program was stopped together with its helper processes at once after a sign-out (the web
// engine writes local storage behind) or when the user was signed out elsewhere while the program
// was not running. A program that quits at once after the sign-in has its session stored all the
// same: the next start without a link shows the settings view.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { control } from './harness/capture.js';
import { startTrayHost, trayIconCentre } from './harness/desktop.js';
import { quitFromTray, startJotspark, waitForWindow } from './harness/jotspark.js';
import { inspectorServer, pageAt } from './harness/inspector.js';
import { ANON_KEY, continueSignIn, SERVICES } from './harness/services.js';
import { startSignedIn, waitForSettingsView } from './harness/signed-in.js';
import { waitFor } from './harness/wait.js';

// The back-end client's storage key: "sb-", the first label of the back end's host name, "-auth-token".
const SESSION_KEY = `sb-${new URL(SERVICES).hostname.split('.')[0]}-auth-token`;
// After the new sign-in each answer of the sign-in service comes this late, so that the page's reads
// of the user overlap as on a slow network; with quick answers the overlap is a matter of luck.
const AUTH_DELAY_MS = 1000;

const accessTokenOf = (callback) => new URLSearchParams(new URL(callback).hash.slice(1)).get('access_token');
const storedSessionHolds = (page, accessToken) =>
  page.evaluate(`JSON.parse(localStorage.getItem(${JSON.stringify(SESSION_KEY)}) ?? 'null')?.access_token === ${JSON.stringify(accessToken)}`);

// Clicks "Sign out" in "main" and resolves once the page has removed its stored session.
async function signOut(main) {
  await waitFor(() => main.evaluate(`(() => {
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent.includes('Sign out'));
    if (button) button.click();
    return !!button;
  })()`), { what: 'the "Sign out" button in "main"' });
  await waitFor(() => main.evaluate(`localStorage.getItem(${JSON.stringify(SESSION_KEY)}) === null`), {
    what: 'the sign-out to remove the stored session',
  });
}

// The user signs in again in the browser; the callback link that comes back.
async function signInAgain(email) {
  const callback = await continueSignIn(undefined, email);
  await control('fault', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ target: 'auth', mode: 'slow', delayMs: AUTH_DELAY_MS }),
  });
  return callback;
}

async function startProgram(t, session, args) {
  const inspector = await inspectorServer();
  const program = await startJotspark(session, { args, env: inspector.env });
  await waitForWindow(session, program, 'Jotspark', { timeoutMs: 60000 });
  return { program, main: await pageAt(t, inspector, /^app:\/\/localhost\/?$/) };
}

// The moment the program's own process is gone, ends whatever it left running (the web engine's
// helpers), as a service manager does once a program's main process has ended: what had not
// reached the disk by then is lost.
function endLeftoversOnExit(program) {
  program.proc.once('exit', () => {
    try {
      process.kill(-program.pid, 'SIGKILL');
    } catch {
      // nothing left
    }
  });
}

// The program's own ends: only the program's process is asked to end. `icon` is the tray icon's
// centre, where there is a tray host.
const quits = [
  {
    how: 'the tray\'s "Quit"',
    withTrayHost: true,
    end: (session, program, icon) => quitFromTray(session, program, icon),
  },
  {
    how: 'a termination signal',
    end: (session, program) => {
      process.kill(program.pid, 'SIGTERM');
      return program.waitForExit(30000);
    },
  },
];

const ways = [
  {
    how: 'signed out and the program ended at once, then started by the link',
    async takeLink(t, { session, main, program, email }) {
      await signOut(main);
      await program.stop();
      const callback = await signInAgain(email);
      return { callback, main: (await startProgram(t, session, [callback])).main };
    },
  },
  ...quits.map((quit) => {
    let icon;
    return {
      how: `quit by ${quit.how} right after the sign-in, signed out elsewhere while the program was not running, then started by the link`,
      withTrayHost: quit.withTrayHost,
      // The quit comes as soon as the page has stored the session, well within the web engine's delay.
      async signedIn(main, { session, tray }) {
        if (tray) icon = await trayIconCentre(session, tray);
        await waitFor(() => main.evaluate(`localStorage.getItem(${JSON.stringify(SESSION_KEY)}) !== null`), {
          timeoutMs: 60000,
          intervalMs: 10,
          what: 'the sign-in to store its session',
        });
      },
      async takeLink(t, { session, program, email, callback: oldCallback }) {
        endLeftoversOnExit(program);
        assert.deepEqual(await quit.end(session, program, icon), { code: 0, signal: null });
        await program.stop();
        // A start without a link shows the settings view: the sign-in's session reached the disk.
        const shown = await startProgram(t, session, []);
        await waitForSettingsView(shown.main);
        await shown.program.stop();
        const ending = await fetch(`${SERVICES}/auth/v1/logout?scope=global`, {
          method: 'POST',
          headers: { apikey: ANON_KEY, Authorization: `Bearer ${accessTokenOf(oldCallback)}` },
        });
        assert.equal(ending.status, 204);
        const callback = await signInAgain(email);
        return { callback, main: (await startProgram(t, session, [callback])).main };
      },
    };
  }),
  {
    how: 'signed out, then the link handed to the running program',
    async takeLink(t, { session, main, email }) {
      await signOut(main);
      const callback = await signInAgain(email);
      const second = await startJotspark(session, { args: [callback] });
      assert.deepEqual(await second.waitForExit(30000), { code: 0, signal: null });
      return { callback, main };
    },
  },
];

for (const way of ways) {
  test(`a new sign-in link after the old session ended: ${way.how}; the user is signed in with it`, async (t) => {
    let desktop;
    const beforeProgram = async (session) => {
      desktop = { session, tray: way.withTrayHost ? await startTrayHost(session) : undefined };
    };
    const signedIn = way.signedIn && ((main) => way.signedIn(main, desktop));
    const { callback, main } = await way.takeLink(t, await startSignedIn(t, { beforeProgram, signedIn }));
    await waitForSettingsView(main);
    // Compared in the page, so that no token reaches the output.
    assert.equal(await storedSessionHolds(main, accessTokenOf(callback)), true, 'the stored session is the new link\'s');
  });
}
