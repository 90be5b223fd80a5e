// The no-loss promise under faults, on the real program: whatever goes wrong while a note is typed
// or sent, afterwards the note is in the local store or in Notion, never as two pages, and the
// program starts again and lists the notes it kept. Each row runs in a session of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { continueSignIn } from './harness/services.js';
import { findWindows } from './harness/x11.js';
import { waitFor } from './harness/wait.js';
import { clickOn, shown } from './harness/pointer.js';
import { pressKeysInto } from './harness/keyboard.js';
import {
  CAPTURE_TITLE, createdPages, pressKeys, setNotionFault, startCaptureProgram, startCapturing, storedNotes, typeText,
  writeNote,
} from './harness/capture.js';

const TITLE = 'Fault row';
// A note written while the first one's send is under way.
const OTHER_TITLE = 'Written meanwhile';
const TEXT = 'Remember the keys';
// Long enough that no send waits this long in a row that does not end the wait itself.
const HELD_MS = 120000;

// Ctrl+Enter, the capture window's send, pressed once its page has the keyboard focus; resolves
// with what the page saw of the key.
const pressSend = ({ session, capture, captureWindow }) => pressKeysInto(session, capture, captureWindow, 'ctrl+Return');

// Presses the send and waits until it is under way: the window marked the note and moved on to
// the next one. When it does not, the failure says what the page saw of the key, where the window
// is, what the store holds and what the desktop was told.
async function startSend(capturing) {
  const { capture, notifications } = capturing;
  const key = await pressSend(capturing);
  try {
    await waitFor(async () => (await storedNotes(capture)).some((note) => note.title === TITLE && note.sending), {
      timeoutMs: 30000,
      what: 'the note to be marked as being sent',
    });
  } catch (error) {
    const page = await capture.evaluate(`JSON.stringify({ at: location.pathname, focused: document.hasFocus(),
      active: document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.className })`).catch(String);
    const notes = await storedNotes(capture).then((all) => all.map(({ title, sending }) => ({ title, sending }))).catch(String);
    throw new Error(`${error.message} (the key seen: ${JSON.stringify(key)}; the page: ${page}; the notes: ${JSON.stringify(notes)}; told: ${JSON.stringify(notifications.received())})`);
  }
}

// A send that fails: the note is back in the store, unmarked, and the desktop says "Error".
async function sendFails(capturing) {
  const { capture, notifications } = capturing;
  await pressSend(capturing);
  const [said] = await notifications.waitForCount(1, { timeoutMs: 60000 });
  assert.equal(said.summary, 'Error');
  await waitFor(async () => (await storedNotes(capture)).some((note) => note.title === TITLE && note.sending === undefined), {
    timeoutMs: 30000,
    what: 'the note back in the store, unmarked',
  });
}

// The send is out on the network and held there, which has gone.
const sendHeldByTheNetwork = (gate) => waitFor(() => gate.held.includes('api.notion.com'), {
  timeoutMs: 60000,
  what: 'the send to try the network',
});

async function cutTheNetworkAtSend(capturing) {
  await writeNote(capturing, TITLE, TEXT);
  capturing.gate.cut();
  await startSend(capturing);
  await sendHeldByTheNetwork(capturing.gate);
}

const notionFails = (fault) => ({
  expect: 'kept',
  async act(capturing) {
    await writeNote(capturing, TITLE, TEXT);
    await setNotionFault(fault);
    await sendFails(capturing);
  },
});

const rows = [
  { fault: 'Notion answers 400', ...notionFails({ mode: 'status', status: 400 }) },
  { fault: 'Notion answers 429', ...notionFails({ mode: 'status', status: 429 }) },
  { fault: 'Notion answers 500', ...notionFails({ mode: 'status', status: 500 }) },
  { fault: 'Notion drops the connection', ...notionFails({ mode: 'down' }) },
  {
    fault: 'Notion answers each request late',
    // Late, but within each request's time limit: the send waits for the answers, and the page is made once.
    expect: 'sent',
    async act(capturing) {
      await writeNote(capturing, TITLE, TEXT);
      await setNotionFault({ mode: 'slow', delayMs: 5000 });
      await startSend(capturing);
      // A send is a few requests, each late; the ceiling is far beyond their sum.
      const [said] = await capturing.notifications.waitForCount(1, { timeoutMs: HELD_MS });
      assert.equal(said.summary, 'Success', JSON.stringify(said));
      await waitFor(async () => !(await storedNotes(capturing.capture)).some((note) => note.title === TITLE), {
        timeoutMs: 30000,
        what: 'the sent note to leave the store',
      });
    },
  },
  {
    fault: 'Notion hangs and the program is quit before the time limit ends the send',
    // The capture window goes on taking notes meanwhile.
    expect: 'unknown',
    alsoKept: [OTHER_TITLE],
    async act(capturing) {
      await writeNote(capturing, TITLE, TEXT);
      await setNotionFault({ mode: 'slow', delayMs: HELD_MS });
      await startSend(capturing);
      await writeNote(capturing, OTHER_TITLE, TEXT);
      await capturing.program.stop();
    },
  },
  {
    fault: 'every service refuses the connection (the stand-ins stopped)',
    expect: 'kept',
    async act(capturing) {
      await writeNote(capturing, TITLE, TEXT);
      await capturing.services.stop();
      await sendFails(capturing);
      capturing.services = await capturing.startServicesAgain();
    },
  },
  {
    fault: 'the connection is refused in the middle of the send',
    expect: 'kept',
    async act(capturing) {
      await writeNote(capturing, TITLE, TEXT);
      await setNotionFault({ mode: 'slow', delayMs: HELD_MS });
      await startSend(capturing);
      // The stand-ins end with the request in hand, before they answer it.
      await capturing.services.stop();
      const [said] = await capturing.notifications.waitForCount(1, { timeoutMs: 60000 });
      assert.equal(said.summary, 'Error');
      await waitFor(async () => (await storedNotes(capturing.capture)).some((note) => note.title === TITLE && note.sending === undefined), {
        timeoutMs: 30000,
        what: 'the note back in the store, unmarked',
      });
      capturing.services = await capturing.startServicesAgain();
    },
  },
  {
    fault: 'the network goes at send and comes back',
    gated: true,
    expect: 'sent',
    async act(capturing) {
      await cutTheNetworkAtSend(capturing);
      capturing.gate.restore();
      const [said] = await capturing.notifications.waitForCount(1, { timeoutMs: 120000 });
      assert.equal(said.summary, 'Success', JSON.stringify(said));
      await waitFor(async () => !(await storedNotes(capturing.capture)).some((note) => note.title === TITLE), {
        timeoutMs: 30000,
        what: 'the sent note to leave the store',
      });
    },
  },
  {
    fault: 'the network goes at send and the program is quit',
    gated: true,
    expect: 'kept',
    async act(capturing) {
      await cutTheNetworkAtSend(capturing);
      await capturing.program.stop();
      // What the program had sent goes with its connections, before the network is back.
      await waitFor(() => capturing.gate.holding === 0, { what: 'the program\'s held connections to close' });
      capturing.gate.restore();
    },
  },
  {
    fault: 'kill -9 between two keystrokes',
    expect: 'kept',
    async act(capturing) {
      const { session, capture, captureWindow } = capturing;
      await clickOn(session, capture, captureWindow, shown('input[aria-label="Note title"]'));
      await typeText(session, TITLE);
      await waitFor(() => capture.evaluate(`document.querySelector('input[aria-label="Note title"]').value === ${JSON.stringify(TITLE)}`), {
        timeoutMs: 30000,
        what: 'the title typed',
      });
      await clickOn(session, capture, captureWindow, shown('.ProseMirror'));
      // Slow keys, so the kill falls between two of them.
      const typing = session.spawn('xdotool', ['type', '--delay', '250', `${TEXT} and a good deal more than that`]);
      await waitFor(async () => (await storedNotes(capture)).some((note) => note.title === TITLE && note.content.includes(TEXT.slice(0, 6))), {
        timeoutMs: 30000,
        intervalMs: 20,
        what: 'the first keys saved',
      });
      assert.equal(typing.running, true, 'the kill comes while the keys are still being typed');
      await capturing.program.crash();
      // Stopped between a key's press and its release, xdotool would leave the key held down and
      // the X server repeating it into the next copy: it types on into nothing instead.
      await typing.waitForExit(120000);
    },
  },
  {
    fault: 'kill -9 while the page is being made',
    expect: 'unknown',
    async act(capturing) {
      await writeNote(capturing, TITLE, TEXT);
      await setNotionFault({ mode: 'slow', delayMs: HELD_MS });
      await startSend(capturing);
      await capturing.program.crash();
    },
  },
  {
    fault: 'kill -9 between the page\'s creation and its last append',
    expect: 'unknown',
    async act(capturing) {
      const { session, capture } = capturing;
      await writeNote(capturing, TITLE, TEXT);
      // A list nested deeper than one request carries: what is below its first level is appended
      // to the page once the page is made.
      // "- " at the start of a line begins a bullet list; Tab nests the next item one level deeper.
      for (const [index, item] of ['one', 'two', 'three', 'four'].entries()) {
        for (const key of index === 0 ? ['Return', 'minus', 'space'] : ['Return', 'Tab']) await pressKeys(session, key);
        await typeText(session, item);
      }
      await waitFor(async () => (await storedNotes(capture)).some((note) => note.title === TITLE && note.content.includes('four')), {
        timeoutMs: 30000,
        what: 'the nested list to be saved',
      }).catch(async (error) => {
        throw new Error(`${error.message}: ${JSON.stringify((await storedNotes(capture)).map((note) => note.content))}`);
      });
      await setNotionFault({ mode: 'hang', match: { method: 'PATCH', path: '/children$' } });
      await startSend(capturing);
      await waitFor(async () => (await createdPages()).some((page) => page.title === TITLE), {
        timeoutMs: 60000,
        what: 'the page to be made',
      });
      await capturing.program.crash();
    },
    // The note's next send finds the half-made page: it ends in the trash, and one page holds the note.
    async sendAgain(capturing, again) {
      await setNotionFault({ mode: 'none' });
      const { capture, captureWindow } = again;
      const { session } = capturing;
      await pressKeysInto(session, capture, captureWindow, 'alt+2');
      await waitFor(() => capture.evaluate(`document.querySelector('input[aria-label="Note title"]').value === ${JSON.stringify(TITLE)}`), {
        timeoutMs: 30000,
        what: 'the kept note to be open',
      });
      await pressKeysInto(session, capture, captureWindow, 'ctrl+Return');
      const [said] = await capturing.notifications.waitForCount(1, { timeoutMs: 60000 });
      assert.equal(said.summary, 'Success', JSON.stringify(said));
      await waitFor(async () => !(await storedNotes(capture)).some((note) => note.title === TITLE), {
        timeoutMs: 30000,
        what: 'the sent note to leave the store',
      });
      const pages = (await createdPages()).filter((page) => page.title === TITLE);
      assert.deepEqual(pages.map((page) => Boolean(page.in_trash)), [true, false], JSON.stringify(pages));
    },
  },
  {
    fault: 'sign-out while the page is being made',
    expect: 'unknown',
    signInAgain: true,
    async act(capturing) {
      const { session, main } = capturing;
      await writeNote(capturing, TITLE, TEXT);
      await setNotionFault({ mode: 'slow', delayMs: HELD_MS });
      await startSend(capturing);
      await waitFor(() => main.evaluate(`(() => {
        const button = [...document.querySelectorAll('button')].find((b) => b.textContent.includes('Sign out'));
        if (button) button.click();
        return !!button;
      })()`), { timeoutMs: 30000, what: 'the "Sign out" button in "main"' });
      // Signing out closes the capture window.
      await waitFor(async () => (await findWindows(session, CAPTURE_TITLE)).length === 0, {
        timeoutMs: 30000,
        what: 'the capture window to close on sign-out',
      });
    },
  },
];

// What the row's fault leaves behind: "kept" (in the store, no page), "sent" (one page, not in the
// store) or "unknown" (the program went while Notion held the page: in the store, unmarked, so the
// user sees it again, and at most one page: it is never sent again on its own, and its next send
// asks Notion first).
async function assertOutcome(expect, notes, pages, alsoKept = []) {
  for (const title of alsoKept) {
    const seen = JSON.stringify({ notes, pages });
    assert.equal(notes.filter((note) => note.title === title && note.sending === undefined).length, 1, seen);
    assert.equal(pages.filter((page) => page.title === title).length, 0, seen);
  }
  const kept = notes.filter((note) => note.title === TITLE);
  const sent = pages.filter((page) => page.title === TITLE);
  const seen = JSON.stringify({ notes, sent });
  if (expect === 'sent') {
    assert.equal(kept.length, 0, seen);
    assert.equal(sent.length, 1, seen);
    return;
  }
  assert.equal(kept.length, 1, seen);
  assert.equal(kept[0].sending, undefined, seen);
  assert.ok(kept[0].content.includes(TEXT.slice(0, 6)), seen);
  if (expect === 'kept') assert.equal(sent.length, 0, seen);
  else assert.ok(sent.length <= 1, seen);
}

for (const row of rows) {
  test(`${row.fault}: the note is kept or sent exactly once and the program starts again`, async (t) => {
    const capturing = await startCapturing(t, { gated: row.gated });
    await row.act(capturing);
    await capturing.program.stop();

    const callback = row.signInAgain ? await continueSignIn(undefined, capturing.email) : undefined;
    const again = await startCaptureProgram(t, capturing.session, { callback });
    if (row.expect !== 'sent') {
      // Generous: a loaded machine starts the web view slowly.
      await waitFor(() => again.capture.evaluate(`document.body.innerText.includes(${JSON.stringify(TITLE)})`), {
        timeoutMs: 90000,
        what: 'the note in the capture window\'s list',
      });
    }
    // A note released from an unfinished send comes back unmarked once the page has started.
    await waitFor(async () => !(await storedNotes(again.capture)).some((note) => note.sending), {
      timeoutMs: 30000,
      what: 'no note marked as being sent',
    });
    await assertOutcome(row.expect, await storedNotes(again.capture), await createdPages(), row.alsoKept);
    await row.sendAgain?.(capturing, again);
  });
}
