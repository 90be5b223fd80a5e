// The desktop entry that makes the program the handler of jotspark: links, installed for one user,
// and the desktop's own way of opening such a link (GIO) starting the program with it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmod, mkdir, mkdtemp, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Child, run } from './harness/processes.js';
import { waitFor } from './harness/wait.js';

const installer = fileURLToPath(new URL('../../packaging/linux/install-desktop-entry', import.meta.url));
const callback = 'jotspark://notion.login-callback#access_token=a&refresh_token=b&provider_token=c';

// A private home, and a stand-in program that records the arguments it was started with.
async function userWithProgram(t, programDirectory) {
  const root = await mkdtemp(path.join(tmpdir(), 'jotspark-entry-'));
  t.after(() => rm(root, { recursive: true, force: true }));
  const home = path.join(root, 'home');
  const env = {
    PATH: process.env.PATH,
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    DBUS_SESSION_BUS_ADDRESS: 'disabled:',
  };
  await mkdir(home, { recursive: true });
  const directory = path.join(root, programDirectory);
  await mkdir(directory, { recursive: true });
  const program = path.join(directory, 'jotspark');
  const record = path.join(root, 'started-with');
  await writeFile(program, `#!/bin/sh\nprintf '%s\\n' "$0" "$@" > '${record}'\n`);
  await chmod(program, 0o755);
  return { env, program, record, entry: path.join(env.XDG_DATA_HOME, 'applications/jotspark.desktop') };
}

const install = (user, program = user.program) => run(installer, [program], { env: user.env });

for (const [name, directory] of [
  ['a plain path', 'bin'],
  ['a path with spaces, quotes, dollar signs, back quotes and backslashes', 'my "apps" $HOME `x` \\back'],
]) {
  test(`installed for ${name}, the entry is valid and opening a jotspark: link starts the program with it`, async (t) => {
    const user = await userWithProgram(t, directory);
    await install(user);

    await run('desktop-file-validate', [user.entry]);
    const entry = await readFile(user.entry, 'utf8');
    assert.match(entry, /^Exec=".*" %u$/m);
    assert.match(entry, /^MimeType=x-scheme-handler\/jotspark;$/m);
    const icon = /^Icon=(.*)$/m.exec(entry)[1];
    assert.ok((await stat(path.join(user.env.XDG_DATA_HOME, `icons/hicolor/128x128/apps/${icon}.png`))).size > 0);
    assert.match(await run('gio', ['mime', 'x-scheme-handler/jotspark'], { env: user.env }), /Default application .*: jotspark\.desktop/);

    await run('gio', ['open', callback], { env: user.env });
    const started = await waitFor(() => readFile(user.record, 'utf8').catch(() => ''), { what: 'the program to start' });
    assert.deepEqual(started.split('\n').slice(0, -1), [user.program, callback]);
  });
}

test('installing again replaces the entry with the new program path', async (t) => {
  const user = await userWithProgram(t, 'old');
  await install(user);
  const moved = await userWithProgram(t, 'new');
  await install({ ...moved, env: user.env });
  await run('gio', ['open', callback], { env: user.env });
  const started = await waitFor(() => readFile(moved.record, 'utf8').catch(() => ''), { what: 'the new program to start' });
  assert.deepEqual(started.split('\n').slice(0, -1), [moved.program, callback]);
});

test('a program path that no desktop entry can name is refused and nothing is installed', async (t) => {
  for (const directory of ['100%', 'line\nbreak']) {
    const user = await userWithProgram(t, directory);
    const child = new Child(installer, [user.program], { env: user.env });
    const exit = await child.waitForExit(10000);
    await child.stop();
    assert.notEqual(exit.code, 0, JSON.stringify(directory));
    assert.match(child.stderr, /cannot go into a desktop entry/);
    await assert.rejects(stat(user.entry));
  }
  const user = await userWithProgram(t, 'bin');
  await assert.rejects(install(user, path.join(user.env.HOME, 'missing')), /not an executable program/);
});
