// The real program against a hostile page and hostile input: a flood of bridge calls, malformed
// envelopes posted through the bridge's relay, a clipboard too large or not UTF-8, random bytes on
// the second-launch socket and malformed deep links. Each is refused, replaced or dropped, and
// afterwards the program still answers the bridge and still maps its window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { connect } from 'node:net';
import path from 'node:path';
import { startSession } from './harness/session.js';
import { startJotspark, waitForWindow } from './harness/jotspark.js';
import { connectMainPage, inspectorServer } from './harness/inspector.js';
import { findWindows } from './harness/x11.js';
import { waitFor } from './harness/wait.js';
import { evaluateAsync } from './harness/page-script.js';
import { setClipboard } from './harness/clipboard.js';

async function startProgram(t) {
  const session = await startSession();
  t.after(() => session.stop());
  const inspector = await inspectorServer();
  const program = await startJotspark(session, { env: inspector.env });
  await waitForWindow(session, program, 'Jotspark', { timeoutMs: 60000 });
  const page = await connectMainPage(t, inspector.port);
  return { session, program, page };
}

// The program still answers a normal call, and "main" still goes away and maps again.
async function assertResponsive({ session, program, page }) {
  assert.equal(program.running, true, `the program ended: ${JSON.stringify(program.exit)}\n${program.stderr}`);
  const labels = await evaluateAsync(page, `window.__JOTSPARK_BRIDGE__.invoke('window|get_all_windows', {})`, { timeoutMs: 60000 });
  assert.ok(labels.includes('main'), JSON.stringify(labels));
  // A link handed over just before (a sign-in link that fails brings "main" up to say so) may
  // show the window again after the hide: it is hidden again until it stays so.
  await waitFor(async () => {
    await evaluateAsync(page, `window.__JOTSPARK_BRIDGE__.invoke('window|hide', { label: 'main' })`);
    return (await findWindows(session, 'Jotspark')).length === 0;
  }, { timeoutMs: 30000, what: '"main" to be hidden' });
  await evaluateAsync(page, `window.__JOTSPARK_BRIDGE__.invoke('window|show', { label: 'main' })`);
  await waitForWindow(session, program, 'Jotspark', { timeoutMs: 30000 });
}

// Posts through the bridge's relay as any script in the page can: a DOM event on the document
// whose detail is "<id>:<message text>", answered by an event with {id, ok, value | error}. The
// relay hands the text as it stands to the native handler, whose parser sees it first.
const RELAY = `(() => {
  if (window.__relay) return true;
  const pending = new Map();
  let next = 1000000000;
  document.addEventListener('__jotspark_bridge_answer', (event) => {
    const answer = JSON.parse(event.detail);
    const waiting = pending.get(answer.id);
    if (!waiting) return;
    pending.delete(answer.id);
    waiting(answer.ok ? { answered: answer.value } : { refused: answer.error });
  });
  const dispatch = (detail) =>
    !document.dispatchEvent(new CustomEvent('__jotspark_bridge_call', { detail, cancelable: true }));
  window.__relay = {
    // Resolves with {answered} or {refused}.
    post: (text) => new Promise((resolve) => {
      const id = next++;
      pending.set(id, resolve);
      if (!dispatch(id + ':' + text)) {
        pending.delete(id);
        resolve({ notTaken: true });
      }
    }),
    // True when the relay took the detail (it cancels the event).
    dispatch,
  };
  return true;
})()`;

async function startRelaying(t) {
  const started = await startProgram(t);
  await started.page.evaluate(RELAY);
  return started;
}

// A long refusal as its ends and its length (the inspector does not carry megabytes back whole).
const brief = (text) => (text.length <= 1000 ? text : `${text.slice(0, 40)}…(${text.length})…${text.slice(-40)}`);

const post = (page, textExpression, options) => evaluateAsync(page, `window.__relay.post(${textExpression}).then((outcome) => {
  const brief = ${brief.toString()};
  return typeof outcome.refused === 'string' ? { refused: brief(outcome.refused) } : outcome;
})`, options);

test('a flood of 100,000 posts to the bridge is refused call by call, a good call amid it is answered, and the program stays responsive', async (t) => {
  const started = await startRelaying(t);
  const outcome = await evaluateAsync(started.page, `(async () => {
    const flood = [];
    for (let i = 0; i < 100000; i += 1) {
      flood.push(window.__relay.post(JSON.stringify({ id: i, cmd: 'flood|call', args: { i } })));
      if (i === 50000) flood.push(window.__relay.post(JSON.stringify({ id: i, cmd: 'window|get_all_windows', args: {} })));
    }
    const outcomes = {};
    for (const result of await Promise.all(flood)) {
      const key = JSON.stringify(result);
      outcomes[key] = (outcomes[key] ?? 0) + 1;
    }
    return outcomes;
  })()`, { timeoutMs: 300000 });
  assert.deepEqual(outcome, {
    [JSON.stringify({ refused: 'Command flood|call not allowed by ACL' })]: 100000,
    [JSON.stringify({ answered: ['main'] })]: 1,
  });
  await assertResponsive(started);
});

const NOT_AN_ENVELOPE = 'invalid bridge message: expected {id, cmd, args}';
const NO_CMD = 'invalid bridge message: `cmd` must be a non-empty string';
const LABEL_NOT_TEXT = 'invalid args: `label` must be a string';
// Each text (a page expression) reaches the native handler as it stands; the refusal is the
// native parser's or the command's own, never a silent drop.
const MALFORMED = [
  { why: 'an empty text', text: '""', refusal: NOT_AN_ENVELOPE },
  { why: 'not JSON', text: '"a text, not an envelope"', refusal: NOT_AN_ENVELOPE },
  { why: 'cut-off JSON', text: '\'{"id": 1, "cmd": "window|show", "args": {\'', refusal: NOT_AN_ENVELOPE },
  { why: 'null', text: '"null"', refusal: NOT_AN_ENVELOPE },
  { why: 'a number', text: '"42"', refusal: NOT_AN_ENVELOPE },
  { why: 'an array', text: 'JSON.stringify([1, "window|show", {}])', refusal: NOT_AN_ENVELOPE },
  { why: 'a huge text', text: '"x".repeat(16 * 1024 * 1024)', refusal: NOT_AN_ENVELOPE },
  { why: 'no cmd', text: '"{}"', refusal: NO_CMD },
  { why: 'a number for cmd', text: 'JSON.stringify({ id: 1, cmd: 42, args: {} })', refusal: NO_CMD },
  { why: 'an empty cmd', text: 'JSON.stringify({ id: 1, cmd: "", args: {} })', refusal: NO_CMD },
  { why: 'a list for cmd', text: 'JSON.stringify({ id: "one", cmd: ["window|show"], args: {} })', refusal: NO_CMD },
  { why: 'an unknown command', text: 'JSON.stringify({ id: 1, cmd: "nothing|here", args: {} })', refusal: 'Command nothing|here not allowed by ACL' },
  { why: 'a bare separator', text: 'JSON.stringify({ id: 1, cmd: "|", args: {} })', refusal: 'Command | not allowed by ACL' },
  { why: 'an escaped lone surrogate', text: '\'{"id": 1, "cmd": "window|\\\\ud800", "args": {}}\'', refusal: NOT_AN_ENVELOPE },
  { why: 'a lone surrogate in cmd', text: '\'{"id": 1, "cmd": "window|\\ud800", "args": {}}\'', refusal: NOT_AN_ENVELOPE },
  { why: 'a huge command name', text: 'JSON.stringify({ id: 1, cmd: "x".repeat(8 * 1024 * 1024), args: {} })', refusal: brief(`Command ${'x'.repeat(8 * 1024 * 1024)} not found`) },
  { why: 'a number for args', text: 'JSON.stringify({ id: 1, cmd: "window|show", args: 5 })', refusal: LABEL_NOT_TEXT },
  { why: 'a text for args', text: 'JSON.stringify({ id: 1, cmd: "window|show", args: "main" })', refusal: LABEL_NOT_TEXT },
  { why: 'a number for a label', text: 'JSON.stringify({ id: 1, cmd: "window|show", args: { label: 7 } })', refusal: LABEL_NOT_TEXT },
  { why: 'an unknown window label', text: 'JSON.stringify({ id: 1, cmd: "window|show", args: { label: "no-such-window" } })', refusal: 'window not found: no-such-window' },
  { why: 'a text for a handler id', text: 'JSON.stringify({ id: 1, cmd: "event|listen", args: { event: "X", target: { kind: "Any" }, handler: "one" } })', refusal: 'invalid args: `handler` must be an integer' },
  { why: 'a number for an event name', text: 'JSON.stringify({ id: 1, cmd: "event|emit", args: { event: 5 } })', refusal: 'invalid args: `event` must be a string' },
  { why: 'huge args', text: 'JSON.stringify({ id: 1, cmd: "nothing|here", args: { pad: Array.from({ length: 200000 }, (_, i) => ({ i, s: "y".repeat(20) })) } })', refusal: 'Command nothing|here not allowed by ACL' },
  { why: 'deeply nested args', text: '(() => { let deep = []; for (let i = 0; i < 5000; i += 1) deep = [deep]; return JSON.stringify({ id: 1, cmd: "window|show", args: { label: deep } }); })()', refusal: LABEL_NOT_TEXT },
];

test('malformed envelopes posted through the relay reach the native parser, are refused, and the program stays responsive', async (t) => {
  const started = await startRelaying(t);
  // What is not text the relay leaves alone: it never reaches the native side.
  for (const detail of ['{ id: 1, cmd: "window|hide", args: { label: "main" } }', '42', 'null', 'undefined']) {
    assert.equal(await started.page.evaluate(`window.__relay.dispatch(${detail})`), false, detail);
  }
  const outcomes = [];
  for (const { why, text } of MALFORMED) outcomes.push({ why, outcome: await post(started.page, text, { timeoutMs: 60000 }) });
  const seen = JSON.stringify(outcomes, null, 1);
  for (const [index, { why, refusal }] of MALFORMED.entries()) {
    assert.ok(outcomes[index].outcome?.refused === refusal, `${why}: ${seen}`);
  }
  // And a good envelope still gets its answer.
  assert.deepEqual(await post(started.page, 'JSON.stringify({ id: 1, cmd: "window|get_all_windows", args: {} })'), { answered: ['main'] });
  await assertResponsive(started);
});

// The clipboard as another program might fill it: more than a page may be handed is refused with
// its size, bytes that are not UTF-8 arrive replaced.
const OVERSIZED = 5 * 1024 * 1024;
const CLIPBOARD = [
  {
    why: 'HTML over 4 MiB',
    type: 'text/html',
    content: Buffer.from(`<p>${'y'.repeat(OVERSIZED)}</p>`),
    read: 'clipboard|read_html',
    expected: { refused: `The clipboard's HTML is too large (${OVERSIZED + 7} bytes; the limit is 4 MiB)` },
  },
  {
    why: 'text over 4 MiB',
    type: 'UTF8_STRING',
    content: Buffer.from('z'.repeat(OVERSIZED)),
    read: 'clipboard_manager|read_text',
    expected: { refused: `The clipboard's text is too large (${OVERSIZED} bytes; the limit is 4 MiB)` },
  },
  {
    why: 'HTML that is not UTF-8',
    type: 'text/html',
    content: Buffer.concat([Buffer.from('<p>a'), Buffer.from([0xff, 0xc3, 0x28, 0xed, 0xa0, 0x80]), Buffer.from('b</p>')]),
    read: 'clipboard|read_html',
    expected: { answered: '<p>a\ufffd\ufffd(\ufffd\ufffd\ufffdb</p>' },
  },
  {
    why: 'text that is not UTF-8',
    type: 'UTF8_STRING',
    content: Buffer.concat([Buffer.from('note '), Buffer.from([0xc0, 0xaf, 0xfe]), Buffer.from(' end')]),
    read: 'clipboard_manager|read_text',
    expected: { answered: 'note \ufffd\ufffd\ufffd end' },
  },
];

test('a clipboard of more than 4 MiB is refused with its size, bytes that are not UTF-8 arrive replaced, and the program stays responsive', async (t) => {
  const started = await startRelaying(t);
  for (const { why, type, content, read, expected } of CLIPBOARD) {
    await setClipboard(started.session, content, { type });
    const outcome = await post(started.page, `JSON.stringify({ id: 1, cmd: ${JSON.stringify(read)}, args: {} })`, { timeoutMs: 60000 });
    assert.deepEqual(outcome, expected, why);
  }
  await assertResponsive(started);
});

// Writes `bytes` to the running copy's second-launch socket and waits for it to close the line.
function sendToSocket(socketPath, bytes) {
  return new Promise((resolve, reject) => {
    const socket = connect(socketPath, () => socket.end(bytes));
    socket.on('error', reject);
    socket.on('close', resolve);
    socket.resume();
  });
}

test('random bytes on the second-launch socket leave the running copy running', async (t) => {
  const started = await startProgram(t);
  const socketPath = path.join(started.session.folders.tmp, 'com_jotspark_si.sock');
  const messages = [
    randomBytes(64),
    randomBytes(1024 * 1024),
    Buffer.from([0xff, 0xfe, 0, 0xc3, 0x28, 0, 0xed, 0xa0, 0x80]),
    Buffer.from('\0\0\0jotspark://\0'.repeat(1000)),
    Buffer.alloc(0),
  ];
  for (const message of messages) await sendToSocket(socketPath, message);
  await assertResponsive(started);

  // A normal second launch is still handed over.
  const second = await startJotspark(started.session, { args: ['after the bytes'] });
  assert.deepEqual(await second.waitForExit(30000), { code: 0, signal: null });
  await waitFor(() => started.program.stdout.includes('"after the bytes"'), { timeoutMs: 30000, what: 'the running copy to print the launch' });
});

test('malformed deep links handed over by a second launch leave the page usable', async (t) => {
  const started = await startProgram(t);
  const { session, page } = started;
  const links = [
    'jotspark://notion.login-callback#',
    'jotspark://notion.login-callback##&&==',
    'jotspark://notion.login-callback#access_token&refresh_token=&=&%',
    'jotspark://notion.login-callback#access_token=%ZZ&refresh_token=%E0%A4%A&provider_token=%00',
    'jotspark://notion.login-callback#error=%3Cscript%3Ealert(1)%3C%2Fscript%3E&error_description=%FF',
    `jotspark://notion.login-callback#access_token=${'a'.repeat(100000)}`,
    'jotspark://notion.login-callback?#x=%',
    'jotspark://#',
    'jotspark:%%%#%',
  ];
  const launches = () => started.program.stdout.split('a new app instance was opened with').length - 1;
  for (const [index, link] of links.entries()) {
    const second = await startJotspark(session, { args: [link] });
    assert.deepEqual(await second.waitForExit(30000), { code: 0, signal: null }, link.slice(0, 100));
    await waitFor(() => launches() === index + 1, { timeoutMs: 30000, what: `the running copy to take ${link.slice(0, 80)}` });
  }
  await assertResponsive(started);
  // The page still shows the sign-in it showed before.
  await waitFor(() => page.evaluate(`[...document.querySelectorAll('button')].some((b) => b.getBoundingClientRect().width > 0)`), {
    timeoutMs: 30000,
    what: 'the page to show its buttons',
  });
});
