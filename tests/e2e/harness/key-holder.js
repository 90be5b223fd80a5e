// Another X client that holds a key combination (build/test-support/hold-key), as a desktop's own
// shortcut daemon would.
import path from 'node:path';
import { access, constants } from 'node:fs/promises';
import { waitFor } from './wait.js';

async function holderPath() {
  const bin = process.env.JOTSPARK_BIN;
  if (!bin) throw new Error('JOTSPARK_BIN must name the built program (build/shell/jotspark)');
  const holder = path.resolve(path.dirname(bin), '..', 'test-support', 'hold-key');
  await access(holder, constants.X_OK);
  return holder;
}

// Grabs `key` (a key symbol name, e.g. 'j') with `modifiers` (of control, shift, alt, super) and
// resolves once the X server has granted it; `presses()` counts the presses it has received since.
export async function holdKey(session, key, modifiers) {
  const holder = session.spawn(await holderPath(), [key, ...modifiers]);
  const lines = () => holder.stdout.split('\n').filter(Boolean);
  await waitFor(() => {
    if (lines().includes('refused')) throw new Error(`another client holds ${[...modifiers, key].join('+')} already`);
    if (!holder.running) throw new Error(`hold-key ended: ${holder.stderr.trim()}`);
    return lines().includes('held');
  }, { timeoutMs: 15000, what: `the key holder to grab ${[...modifiers, key].join('+')}` });
  return { process: holder, presses: () => lines().filter((line) => line === 'pressed').length };
}
