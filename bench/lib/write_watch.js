// When a page's IndexedDB database wrote its write-ahead log, seen from outside the page on the
// key presses' clock (bench/file_write_watch). The web engine keeps each database of an origin in
// a folder named by the SHA-256 of its name.
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { once } from 'node:events';
import { readdir } from 'node:fs/promises';
import path from 'node:path';
import readline from 'node:readline';
import { waitFor } from '../../tests/e2e/harness/wait.js';

const LOG = 'IndexedDB.sqlite3-wal';
// The writes of one transaction follow each other closely; a pause this long ends it.
const TRANSACTION_GAP_NS = 3000000n;

// The folder of database `name` under `root` (searched whole).
export async function databaseFolder(root, name) {
  const folderName = createHash('sha256').update(name).digest('hex').toUpperCase();
  const entries = await readdir(root, { recursive: true, withFileTypes: true });
  const found = entries.find((entry) => entry.isDirectory() && entry.name === folderName);
  if (!found) throw new Error(`no IndexedDB folder of "${name}" under ${root}`);
  return path.join(found.parentPath ?? found.path, found.name);
}

export async function startWriteWatch(buildDir, folders) {
  const child = spawn(path.join(buildDir, 'bench/file_write_watch'), folders, { stdio: ['ignore', 'pipe', 'inherit'] });
  const writes = folders.map(() => []);
  let watching = false;
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    if (line === 'watching') return void (watching = true);
    const [at, folder, name] = line.split(' ');
    if (name === LOG) writes[Number(folder)].push(BigInt(at));
  });
  await waitFor(() => {
    if (child.exitCode !== null) throw new Error('file_write_watch ended');
    return watching;
  }, { timeoutMs: 10000, what: 'the write watch' });
  return {
    // The last log write of the first transaction that wrote folder `folder` after `after` (ns).
    committedAfter(folder, after) {
      const later = writes[folder].filter((at) => at > after);
      if (later.length === 0) return undefined;
      let end = 0;
      while (end + 1 < later.length && later[end + 1] - later[end] < TRANSACTION_GAP_NS) end += 1;
      return later[end];
    },
    lastWrites: (folder) => writes[folder].slice(-5),
    async stop() {
      if (child.exitCode !== null) return;
      child.kill('SIGTERM');
      await once(child, 'exit');
    },
  };
}
