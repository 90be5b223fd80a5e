// The session's clipboard through xclip: what a test puts there and what the program put there.
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { run } from './processes.js';
import { waitFor } from './wait.js';

const targets = (session, selection) =>
  run('xclip', ['-o', '-selection', selection, '-t', 'TARGETS'], { env: session.env }).then(
    (out) => out.split('\n').filter(Boolean),
    () => [],
  );

let counter = 0;

// Offers `content` under the one type `type` (e.g. 'text/html', 'text/rtf', 'UTF8_STRING') until
// something else takes the selection or the session ends. Resolves once the type is on offer.
export async function setClipboard(session, content, { type = 'UTF8_STRING', selection = 'clipboard' } = {}) {
  const file = path.join(session.folders.root, `clipboard-${++counter}`);
  await writeFile(file, content);
  // In the foreground (-quiet), so that the session ends it; it also ends when it loses the selection.
  const owner = session.spawn('xclip', ['-quiet', '-selection', selection, '-t', type, '-i', file]);
  await waitFor(async () => {
    if (!owner.running) throw new Error(`xclip ended: ${owner.stderr.trim()}`);
    return (await targets(session, selection)).includes(type);
  }, { timeoutMs: 10000, what: `the clipboard to offer ${type}` });
  return owner;
}

// The types on offer now.
export function clipboardTypes(session, { selection = 'clipboard' } = {}) {
  return targets(session, selection);
}

// The content under `type`; rejects when nothing offers it.
export function readClipboard(session, { type = 'UTF8_STRING', selection = 'clipboard' } = {}) {
  return run('xclip', ['-o', '-selection', selection, '-t', type], { env: session.env });
}
