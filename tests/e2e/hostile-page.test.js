// The real program against a hostile page and hostile input: a flood of bridge calls, malformed
// envelopes posted straight to the bridge's message handler, random bytes on the second-launch
// socket and malformed deep links. Each is refused or dropped, and afterwards the program still
// answers the bridge and still maps its window.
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
import { evaluateAsync } from './harness/capture.js';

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
  await evaluateAsync(page, `window.__JOTSPARK_BRIDGE__.invoke('window|hide', { label: 'main' })`);
  await waitFor(async () => (await findWindows(session, 'Jotspark')).length === 0, { timeoutMs: 30000, what: '"main" to be hidden' });
  await evaluateAsync(page, `window.__JOTSPARK_BRIDGE__.invoke('window|show', { label: 'main' })`);
  await waitForWindow(session, program, 'Jotspark', { timeoutMs: 30000 });
}

test('a flood of 100,000 bridge calls is refused call by call and the program stays responsive', async (t) => {
  const started = await startProgram(t);
  const outcome = await evaluateAsync(started.page, `(async () => {
    const bridge = window.__JOTSPARK_BRIDGE__;
    const calls = [];
    for (let i = 0; i < 100000; i += 1) calls.push(bridge.invoke('flood|call', { i }));
    const settled = await Promise.allSettled(calls);
    const refusals = {};
    for (const result of settled) {
      const key = result.status === 'rejected' ? String(result.reason) : 'answered';
      refusals[key] = (refusals[key] ?? 0) + 1;
    }
    return refusals;
  })()`, { timeoutMs: 300000 });
  assert.deepEqual(outcome, { 'Command flood|call not allowed by ACL': 100000 });
  await assertResponsive(started);
});

// Each is posted as it stands to the handler the bridge script posts to, bypassing the script.
// What the web view cannot turn into a message (a function, a symbol) it drops before the program
// sees it: that post never settles, and the program must not mind.
const UNSENDABLE = ['() => 1', '{ id: 1, cmd: "window|show", args: { label: () => "main" } }', 'Symbol("s")'];
const MALFORMED = [
  { envelope: 'a text, not an envelope', why: 'not JSON of an object' },
  { envelope: 'null', why: 'null', literal: true },
  { envelope: '42', why: 'a number', literal: true },
  { envelope: '[1, "window|show", {}]', why: 'an array', literal: true },
  { envelope: '{}', why: 'no cmd', literal: true },
  { envelope: '{ id: 1, cmd: 42, args: {} }', why: 'a number for cmd', literal: true },
  { envelope: '{ id: 1, cmd: "", args: {} }', why: 'an empty cmd', literal: true },
  { envelope: '{ id: "one", cmd: ["window|show"], args: {} }', why: 'a list for cmd', literal: true },
  { envelope: '{ id: 1, cmd: "window|show", args: 5 }', why: 'a number for args', literal: true },
  { envelope: '{ id: 1, cmd: "window|show", args: "main" }', why: 'a text for args', literal: true },
  { envelope: '{ id: 1, cmd: "window|show", args: { label: 7 } }', why: 'a number for a label', literal: true },
  { envelope: '{ id: 1, cmd: "window|show", args: { label: "no-such-window" } }', why: 'an unknown window label', literal: true },
  { envelope: '{ id: 1, cmd: "event|listen", args: { event: "X", target: { kind: "Any" }, handler: "one" } }', why: 'a text for a handler id', literal: true },
  { envelope: '{ id: 1, cmd: "event|emit", args: { event: 5 } }', why: 'a number for an event name', literal: true },
  { envelope: '{ id: 1, cmd: "updater|download", args: { onEvent: { __JOTSPARK_CHANNEL__: "x" } } }', why: 'a text for a channel id', literal: true },
  { envelope: '{ id: 1, cmd: "nothing|here", args: {} }', why: 'an unknown command', literal: true },
  { envelope: '{ id: 1, cmd: "|", args: {} }', why: 'a bare separator', literal: true },
  { envelope: '{ id: 1, cmd: "window|", args: {} }', why: 'a command without an operation', literal: true },
  { envelope: '{ id: 1, cmd: "x".repeat(8 * 1024 * 1024), args: {} }', why: 'a huge command name', literal: true },
  { envelope: '"x".repeat(16 * 1024 * 1024)', why: 'a huge text', literal: true },
  { envelope: '{ id: 1, cmd: "nothing|here", args: { pad: Array.from({ length: 200000 }, (_, i) => ({ i, s: "y".repeat(20) })) } }', why: 'huge args', literal: true },
  { envelope: '(() => { let deep = []; for (let i = 0; i < 5000; i += 1) deep = [deep]; return { id: 1, cmd: "window|show", args: { label: deep } }; })()', why: 'deeply nested args', literal: true },
];

test('malformed envelopes posted straight to the bridge handler are refused and the program stays responsive', async (t) => {
  const started = await startProgram(t);
  for (const value of UNSENDABLE) {
    await started.page.evaluate(`void window.webkit.messageHandlers.bridge.postMessage(${value}).catch(() => {}); true`);
  }
  const outcomes = [];
  for (const { envelope, why, literal } of MALFORMED) {
    const value = literal ? envelope : JSON.stringify(envelope);
    const outcome = await evaluateAsync(started.page, `(async () => {
      try {
        await window.webkit.messageHandlers.bridge.postMessage(${value});
        return 'answered';
      } catch (error) {
        return 'refused';
      }
    })()`, { timeoutMs: 60000 });
    outcomes.push({ why, outcome });
  }
  assert.deepEqual(outcomes, MALFORMED.map(({ why }) => ({ why, outcome: 'refused' })));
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
