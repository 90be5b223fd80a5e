// The Linux install step the updater relies on: one marked per-user folder, replaced in one
// rename, never over a folder that is not an install; and the update package it writes.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { chmod, mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { promisify } from 'node:util';

const run = promisify(execFile);
const INSTALL = path.resolve(import.meta.dirname, '../../packaging/linux/install');

describe('packaging/linux/install', () => {
  let root, env, program;
  before(async () => {
    root = await mkdtemp(path.join(tmpdir(), 'jotspark-install-'));
    const home = path.join(root, 'home');
    await mkdir(home);
    env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, '.local/share'), XDG_CONFIG_HOME: path.join(home, '.config') };
    program = path.join(root, 'built-program');
    await writeFile(program, '#!/bin/sh\necho first\n');
    await chmod(program, 0o755);
  });
  after(() => rm(root, { recursive: true, force: true }));

  const installed = () => path.join(env.HOME, '.local/lib/jotspark');

  it('puts the program, its desktop entry and the marker into the per-user folder and registers it', async () => {
    const { stdout } = await run(INSTALL, [program], { env });
    assert.equal(stdout.trim(), path.join(installed(), 'jotspark'));
    assert.deepEqual((await readdir(installed())).sort(), ['.jotspark-install', 'jotspark', 'jotspark.desktop']);
    assert.equal(await readFile(path.join(installed(), '.jotspark-install'), 'utf8'), 'com.jotspark\n');
    const entry = await readFile(path.join(env.XDG_DATA_HOME, 'applications/jotspark.desktop'), 'utf8');
    assert.equal(/^Exec=(.*)$/m.exec(entry)[1], `${installed()}/jotspark %u`);
  });

  it('replaces an earlier install and leaves nothing beside it', async () => {
    await writeFile(program, '#!/bin/sh\necho second\n');
    await run(INSTALL, [program], { env });
    assert.equal(await readFile(path.join(installed(), 'jotspark'), 'utf8'), '#!/bin/sh\necho second\n');
    assert.deepEqual(await readdir(path.dirname(installed())), ['jotspark']);
  });

  it('refuses to replace a folder that is no install', async () => {
    const other = { ...env, JOTSPARK_INSTALL_DIR: path.join(root, 'documents') };
    await mkdir(other.JOTSPARK_INSTALL_DIR);
    await writeFile(path.join(other.JOTSPARK_INSTALL_DIR, 'notes.txt'), 'mine');
    await assert.rejects(run(INSTALL, [program], { env: other }), /is no install of the program/);
    assert.deepEqual(await readdir(other.JOTSPARK_INSTALL_DIR), ['notes.txt']);
  });

  it('writes the same folder as an update package', async () => {
    const pkg = path.join(root, 'update.tar.gz');
    await run(INSTALL, ['--package', program, pkg], { env });
    const { stdout } = await run('tar', ['-tzvf', pkg]);
    const names = stdout.trim().split('\n').map((line) => line.split(/\s+/).pop()).sort();
    assert.deepEqual(names, ['jotspark/', 'jotspark/.jotspark-install', 'jotspark/jotspark', 'jotspark/jotspark.desktop']);
  });
});
