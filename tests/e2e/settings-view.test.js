// The settings view of the real program, signed in against the stand-ins and used with the pointer
// and the keyboard: it shows the row the back end holds, the key recorder changes that row and the
// system-wide shortcut with it, a combination that cannot be registered is refused with a word and
// never stored while the old one stays, start at log-in follows its switch, and the theme reaches
// every open window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { pageAt } from './harness/inspector.js';
import { NOTES_DATABASE, startSignedIn } from './harness/signed-in.js';
import { clickOn } from './harness/pointer.js';
import { evaluateAsync } from './harness/page-script.js';
import { holdKey } from './harness/key-holder.js';
import { startOtherProgram } from './harness/other-program.js';
import { waitForWindow } from './harness/jotspark.js';
import { run } from './harness/processes.js';
import { activeWindow, findWindows, windowGeometry } from './harness/x11.js';
import { writeNote } from './harness/capture.js';
import { Framebuffer } from './harness/framebuffer.js';
import { waitFor } from './harness/wait.js';

// The version both builds of the program take (without JOTSPARK_VERSION in their environment).
const PROGRAM_VERSION = JSON.parse(readFileSync(path.resolve(import.meta.dirname, '../../package.json'), 'utf8')).version;

const CAPTURE_TITLE = 'Jotspark Quick Capture';
const CAPTURE_PAGE = /^app:\/\/localhost\/quick-capture/;

const pressKeys = (session, keys) => run('xdotool', ['key', keys], { env: session.env });

// The control that the label starting with `label` names (a label may carry a hint after its text).
const controlOf = (label) => `(() => {
  const label = [...document.querySelectorAll('label[for]')].find((l) => l.textContent.startsWith(${JSON.stringify(label)}));
  return label ? document.getElementById(label.htmlFor) : null;
})()`;

// The keys a key recorder shows, and the problem it states (or null).
const recordedKeys = (page, label) =>
  page.evaluate(`[...${controlOf(label)}.parentElement.querySelectorAll('kbd')].map((k) => k.textContent)`);
const recorderProblem = (page, label) =>
  page.evaluate(`${controlOf(label)}.parentElement.parentElement.querySelector('[role="alert"]')?.textContent ?? null`);

const isRegistered = (page, accelerator) =>
  evaluateAsync(page, `window.__JOTSPARK_BRIDGE__.invoke('global_shortcut|is_registered', { shortcut: ${JSON.stringify(accelerator)} })`);

// Clicks the recorder, clears what it holds and presses `keys` in it; resolves once it shows `shown`.
// A click can be lost while the view still settles on a loaded machine: the recording is tried
// again, up to three times.
async function record({ session, main, mainWindow }, label, keys, shown) {
  for (let attempt = 1; ; attempt++) {
    await clickOn(session, main, mainWindow, controlOf(label));
    await pressKeys(session, 'BackSpace');
    await pressKeys(session, keys);
    try {
      await waitFor(async () => JSON.stringify(await recordedKeys(main, label)) === JSON.stringify(shown), {
        timeoutMs: 20000,
        what: `the recorder to show ${shown.join('+')}`,
      });
      return;
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

// Presses `keys` with another program in front and resolves with the capture window once it is
// mapped and active.
async function captureByShortcut({ session, program }, other, keys) {
  await other.focus();
  await pressKeys(session, keys);
  const captureWindow = await waitForWindow(session, program, CAPTURE_TITLE, { timeoutMs: 30000 });
  await waitFor(async () => (await activeWindow(session)) === captureWindow, { what: 'the capture window to be active' });
  return captureWindow;
}

const captureHidden = async (session) => (await findWindows(session, CAPTURE_TITLE)).length === 0;

test('the settings view shows the row the back end holds', async (t) => {
  const { main } = await startSignedIn(t, {
    notesDatabase: NOTES_DATABASE,
    settings: {
      theme: 'dark', typography_size: 'xl', note_background_opacity: 35, run_on_start: false,
      quick_capture_hotkey: 'Control&Alt&N', clipboard_capture_hotkey: 'Control&Shift&L',
    },
  });
  const shown = await waitFor(async () => JSON.parse(await main.evaluate(`JSON.stringify((() => {
    const database = ${controlOf('Clipboard notes database')};
    if (!database) return null;
    return {
      database: database.selectedOptions[0]?.textContent,
      typography: ${controlOf('Typography size')}.value,
      opacity: ${controlOf('Pinned note opacity')}.value,
      dark: ${controlOf('Theme')}.checked,
      runOnStart: ${controlOf('Run on start-up')}.checked,
      pageTheme: document.querySelector('[data-theme]').dataset.theme,
      footer: document.querySelector('footer').textContent,
    };
  })())`)), { what: 'the Notion database choice' });
  assert.deepEqual({ ...shown, footer: undefined }, {
    database: 'Notes', typography: 'xl', opacity: '35', dark: true, runOnStart: false, pageTheme: 'dark', footer: undefined,
  });
  assert.equal(shown.footer, `v${PROGRAM_VERSION}`);
  assert.deepEqual(await recordedKeys(main, 'Quick capture shortcut'), ['Control', 'Alt', 'N']);
  assert.deepEqual(await recordedKeys(main, 'Clipboard capture shortcut'), ['Control', 'Shift', 'L']);
});

test('a combination recorded in the settings is saved and brings up the capture window over another program; a click elsewhere hides it', async (t) => {
  const signedIn = await startSignedIn(t);
  const { session, inspector, rows, main } = signedIn;
  const other = await startOtherProgram(session);

  // The capture window is there before any press: made hidden, its page loaded.
  const capture = await pageAt(t, inspector, CAPTURE_PAGE);
  await waitFor(() => capture.evaluate(`!!document.querySelector('.ProseMirror')`), { what: 'the hidden capture page to load' });
  assert.equal(await captureHidden(session), true);

  await record(signedIn, 'Quick capture shortcut', 'ctrl+shift+k', ['Control', 'Shift', 'K']);
  await pressKeys(session, 'Escape');
  await waitFor(async () => (await rows.settings()).quick_capture_hotkey === 'Control&Shift&K', {
    what: 'the recorded combination in the settings row',
  });
  await waitFor(() => isRegistered(main, 'CommandOrControl+Shift+K'), { what: 'the shortcut to be registered' });
  assert.equal(await recorderProblem(main, 'Quick capture shortcut'), null);

  await captureByShortcut(signedIn, other, 'ctrl+shift+k');
  assert.equal(await capture.evaluate('document.hasFocus()'), true, 'the capture page has the keyboard');

  await other.click();
  await waitFor(() => captureHidden(session), { what: 'the capture window to hide' });
});

// Clicks the recorder and resolves once the program's own shortcuts have let their keys go
// (`accelerator` is one of them), so that a press of it reaches the recorder.
async function startRecording({ session, main, mainWindow }, label, accelerator) {
  await clickOn(session, main, mainWindow, controlOf(label));
  await waitFor(async () => (await isRegistered(main, accelerator)) === false, { what: `${accelerator} to be let go while recording` });
  await pressKeys(session, 'BackSpace');
  await waitFor(async () => (await recordedKeys(main, label)).length === 0, { what: 'the recorder to be emptied' });
}

test('a refused combination is never stored; recording the held one again records it whole and brings nothing up; a bare key is not taken', async (t) => {
  const signedIn = await startSignedIn(t, { settings: { quick_capture_hotkey: 'Control&Shift&K' } });
  const { session, rows } = signedIn;
  const other = await startOtherProgram(session);
  await waitFor(() => isRegistered(signedIn.main, 'CommandOrControl+Shift+K'), { what: 'the stored shortcut to be registered' });

  // Another client grabs the combination between the recording and the save (once it holds it,
  // its presses go to that client, not to the recorder).
  await record(signedIn, 'Quick capture shortcut', 'ctrl+shift+j', ['Control', 'Shift', 'J']);
  const holder = await holdKey(session, 'j', ['control', 'shift']);
  await pressKeys(session, 'Escape');
  const problem = await waitFor(() => recorderProblem(signedIn.main, 'Quick capture shortcut'), { what: 'the view to say why' });
  assert.match(problem, /^Control\+Shift\+J could not be registered: .*another program holds it\. The previous shortcut stays active\.$/);
  assert.deepEqual(await recordedKeys(signedIn.main, 'Quick capture shortcut'), ['Control', 'Shift', 'K']);
  await waitFor(() => isRegistered(signedIn.main, 'CommandOrControl+Shift+K'), { what: 'the old shortcut to be in force again' });

  // The next start registers what the row holds: the old combination, which still works.
  const restarted = { ...signedIn, ...(await signedIn.startAgain()) };
  assert.equal((await rows.settings()).quick_capture_hotkey, 'Control&Shift&K');
  const { main } = restarted;
  await waitFor(() => isRegistered(main, 'CommandOrControl+Shift+K'), { what: 'the stored shortcut to be registered after the restart' });
  assert.equal(await recorderProblem(main, 'Quick capture shortcut'), null);
  await captureByShortcut(restarted, other, 'ctrl+shift+k');
  await other.click();
  await waitFor(() => captureHidden(session), { what: 'the capture window to hide' });
  await pressKeys(session, 'ctrl+shift+j');
  await waitFor(() => holder.presses() === 1, { what: 'the other program to get its combination' });

  // Recording the combination the program holds records all of it, and brings no window up.
  await startRecording(restarted, 'Quick capture shortcut', 'CommandOrControl+Shift+K');
  await pressKeys(session, 'ctrl+shift+k');
  await waitFor(async () => JSON.stringify(await recordedKeys(main, 'Quick capture shortcut')) === '["Control","Shift","K"]', {
    what: 'the recorder to show the three keys',
  });
  assert.equal(await captureHidden(session), true, 'no capture window while recording');
  await pressKeys(session, 'Escape');
  await waitFor(() => isRegistered(main, 'CommandOrControl+Shift+K'), { what: 'the shortcut back after the recording' });

  // A bare K is not taken; the recorder says why and shows the combination in force.
  await startRecording(restarted, 'Quick capture shortcut', 'CommandOrControl+Shift+K');
  await pressKeys(session, 'k');
  await waitFor(async () => JSON.stringify(await recordedKeys(main, 'Quick capture shortcut')) === '["K"]', { what: 'the recorder to show K' });
  await pressKeys(session, 'Escape');
  const bare = await waitFor(() => recorderProblem(main, 'Quick capture shortcut'), { what: 'the view to say why K is not taken' });
  assert.match(bare, /^K could not be registered: a single key without Control, Alt, Shift or Meta would be taken from every program\. The previous shortcut stays active\.$/);
  assert.deepEqual(await recordedKeys(main, 'Quick capture shortcut'), ['Control', 'Shift', 'K']);
  await waitFor(() => isRegistered(main, 'CommandOrControl+Shift+K'), { what: 'the shortcut in force after the refusal' });
  assert.equal(await isRegistered(main, 'K'), false);
  assert.equal((await rows.settings()).quick_capture_hotkey, 'Control&Shift&K');
});

test('the capture window hides every time the focus goes to another window the moment it comes up', async (t) => {
  const signedIn = await startSignedIn(t, { settings: { quick_capture_hotkey: 'Control&Shift&K' } });
  const { session, inspector, main } = signedIn;
  const capture = await pageAt(t, inspector, CAPTURE_PAGE);
  await waitFor(() => capture.evaluate(`!!document.querySelector('.ProseMirror')`), { what: 'the hidden capture page to load' });
  await waitFor(() => isRegistered(main, 'CommandOrControl+Shift+K'), { what: 'the stored shortcut to be registered' });
  // Counts the times the page is shown, so that no round passes without the window coming up.
  await capture.evaluate(`(() => {
    window.__jotsparkShown = 0;
    document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'visible') window.__jotsparkShown += 1; });
    return true;
  })()`);

  for (let round = 1; round <= 8; round += 1) {
    // Another program maps a window as the shortcut is pressed, and takes the focus at once.
    const [other] = await Promise.all([startOtherProgram(session, `other-${round}`), pressKeys(session, 'ctrl+shift+k')]);
    await other.focus();
    await waitFor(() => capture.evaluate(`window.__jotsparkShown >= ${round}`), { what: `round ${round}: the capture window to come up` });
    await waitFor(() => captureHidden(session), { what: `round ${round}: the capture window to hide` });
    await other.process.stop();
  }
});

test('"Run on start-up" adds the autostart entry and removes it again', async (t) => {
  const { session, rows, main, mainWindow } = await startSignedIn(t);
  const entry = path.join(session.folders.config, 'autostart', 'Jotspark.desktop');
  // New accounts start with it off.
  assert.equal((await rows.settings()).run_on_start, false);
  assert.equal(existsSync(entry), false);

  for (const wanted of [true, false]) {
    await clickOn(session, main, mainWindow, controlOf('Run on start-up'));
    await waitFor(() => main.evaluate(`${controlOf('Run on start-up')}.checked === ${wanted}`), { what: `the switch to turn ${wanted ? 'on' : 'off'}` })
      .catch(async (error) => {
        // The click reached the switch: what the page and the back end hold says why it did not follow.
        const page = await main.evaluate(`JSON.stringify({ checked: ${controlOf('Run on start-up')}?.checked,
          pending: localStorage.getItem('pendingSettings') })`).catch(String);
        throw new Error(`${error.message} (the page: ${page}; the row: ${JSON.stringify(await rows.settings().catch(String))})`);
      });
    await waitFor(async () => (await rows.settings()).run_on_start === wanted, { what: `run_on_start ${wanted} in the row` });
    await waitFor(() => existsSync(entry) === wanted, { what: `the autostart entry to be ${wanted ? 'written' : 'removed'}` });
  }
});

test('a theme switch reaches every open window: main, the capture window and a pinned note', async (t) => {
  const signedIn = await startSignedIn(t, { settings: { theme: 'light', quick_capture_hotkey: 'Control&Shift&K' } });
  const { session, program, inspector, rows, main, mainWindow } = signedIn;
  const other = await startOtherProgram(session);
  const capture = await pageAt(t, inspector, CAPTURE_PAGE);
  await waitFor(() => isRegistered(main, 'CommandOrControl+Shift+K'), { what: 'the stored shortcut to be registered' });

  const captureWindow = await captureByShortcut(signedIn, other, 'ctrl+shift+k');
  await clickOn(session, capture, captureWindow, `document.querySelector('button[aria-label="Pin note"]')`);
  await waitForWindow(session, program, 'Pinned note', { timeoutMs: 30000 });
  const pinned = await pageAt(t, inspector, /^app:\/\/localhost\/pinned-note\/\d+$/);

  // The theme as each page paints it: the attribute its styles follow, and the text colour they give.
  const themeOf = (page) => page.evaluate(`(() => {
    const root = document.querySelector('[data-theme]');
    return root ? root.dataset.theme + ' ' + getComputedStyle(root).color : null;
  })()`);
  const windows = { main, capture, pinned };
  const before = {};
  for (const [name, page] of Object.entries(windows)) {
    before[name] = await waitFor(() => themeOf(page), { what: `the ${name} page to render` });
    assert.match(before[name], /^light /, name);
  }

  await clickOn(session, main, mainWindow, `${controlOf('Theme')}.closest('label.swap')`);
  await waitFor(async () => (await rows.settings()).theme === 'dark', { what: 'the dark theme in the row' });
  for (const [name, page] of Object.entries(windows)) {
    const after = await waitFor(async () => {
      const now = await themeOf(page);
      return now?.startsWith('dark ') && now;
    }, { what: `the ${name} window to turn dark` });
    assert.notEqual(after.slice('dark '.length), before[name].slice('light '.length), `the ${name} text colour changes`);
  }
});

// How bright a colour looks (0 to 255).
const luminance = ([r, g, b]) => 0.2126 * r + 0.7152 * g + 0.0722 * b;

test('a pinned note in the dark theme on a screen without a compositor is drawn opaque, its text readable on the theme\'s background', async (t) => {
  const signedIn = await startSignedIn(t, {
    settings: { theme: 'dark', note_background_opacity: 30, quick_capture_hotkey: 'Control&Shift&K' },
  });
  const { session, program, inspector, main } = signedIn;
  const other = await startOtherProgram(session);
  const capture = await pageAt(t, inspector, CAPTURE_PAGE);
  await waitFor(() => isRegistered(main, 'CommandOrControl+Shift+K'), { what: 'the stored shortcut to be registered' });
  const captureWindow = await captureByShortcut(signedIn, other, 'ctrl+shift+k');
  await writeNote({ session, main, capture, captureWindow }, 'Dark', 'Readable words');
  await clickOn(session, capture, captureWindow, `document.querySelector('button[aria-label="Pin note"]')`);
  const pinnedWindow = await waitForWindow(session, program, 'Pinned note', { timeoutMs: 30000 });
  const pinned = await pageAt(t, inspector, /^app:\/\/localhost\/pinned-note\/\d+$/);
  await waitFor(() => pinned.evaluate(`document.querySelector('.ProseMirror')?.innerText.includes('Readable words')
    && document.querySelector('[data-theme]').dataset.theme === 'dark'`), { what: 'the pinned note to show its text, dark' });

  // The paper below the text, and the line of text, as the screen shows them once steady.
  const framebuffer = new Framebuffer(session);
  t.after(() => framebuffer.close());
  const box = await windowGeometry(session, pinnedWindow);
  const picture = () => {
    const paper = framebuffer.read({ x: box.x + 60, y: box.y + 150, width: 40, height: 40 });
    const line = framebuffer.read({ x: box.x + 8, y: box.y + 24, width: 200, height: 60 });
    let sum = 0;
    for (let y = 0; y < paper.height; y += 1) for (let x = 0; x < paper.width; x += 1) sum += luminance(paper.pixel(x, y));
    let brightest = 0;
    for (let y = 0; y < line.height; y += 1) for (let x = 0; x < line.width; x += 1) brightest = Math.max(brightest, luminance(line.pixel(x, y)));
    return { paper: Math.round(sum / (paper.width * paper.height)), text: Math.round(brightest) };
  };
  let previous;
  const seen = await waitFor(() => {
    const now = picture();
    const steady = previous && now.paper === previous.paper && now.text === previous.text;
    previous = now;
    return steady && now;
  }, { timeoutMs: 15000, intervalMs: 200, what: 'a steady picture of the pinned note' });
  assert.ok(seen.paper < 60, `the paper is the dark theme's own background (${JSON.stringify(seen)})`);
  assert.ok(seen.text - seen.paper > 120, `the text stands out from the paper (${JSON.stringify(seen)})`);
});
