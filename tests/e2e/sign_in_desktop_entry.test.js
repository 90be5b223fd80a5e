// The desktop entry that makes the program the handler of jotspark: links, installed for one user,
// and the ways a desktop opens such a link (GIO; xdg-open where no desktop is detected) starting
// the program with it.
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

// xdg-open as it runs where it detects no desktop (a session with only a window manager): nothing
// in the environment names one, no session manager answers on the bus (there is none) and no X
// server can be asked; it still needs a display named to look for a handler. It reports which mode
// it chose on standard error; any browser it might fall back on is left out.
function genericXdgOpen(user) {
  return new Child('xdg-open', [callback], {
    env: { ...user.env, WAYLAND_DISPLAY: 'jotspark-test-none', XDG_UTILS_DEBUG_LEVEL: '2', BROWSER: 'false' },
  });
}

async function startedWith(user) {
  const started = await waitFor(() => readFile(user.record, 'utf8').catch(() => ''), { what: 'the program to start' });
  await rm(user.record);
  return started.split('\n').slice(0, -1);
}

// Openers that take the first word of Exec as it stands (xdg-open with no desktop detected) need a
// bare path; a quoted one needs an opener that follows the desktop-entry format (GIO).
for (const [name, directory, exec, openers] of [
  ['a plain path', 'bin', (program) => program, ['gio', 'xdg-open']],
  ['a path with spaces, quotes, dollar signs, back quotes and backslashes', 'my "apps" $HOME `x` \\back',
    (program) => `"${program.replace(/["`$\\]/g, '\\$&').replaceAll('\\', '\\\\')}"`, ['gio']],
]) {
  test(`installed for ${name}, the entry is valid and opening a jotspark: link starts the program with it`, async (t) => {
    const user = await userWithProgram(t, directory);
    await install(user);

    await run('desktop-file-validate', [user.entry]);
    const entry = await readFile(user.entry, 'utf8');
    assert.equal(/^Exec=(.*)$/m.exec(entry)[1], `${exec(user.program)} %u`);
    assert.match(entry, /^MimeType=x-scheme-handler\/jotspark;$/m);
    const icon = /^Icon=(.*)$/m.exec(entry)[1];
    assert.ok((await stat(path.join(user.env.XDG_DATA_HOME, `icons/hicolor/128x128/apps/${icon}.png`))).size > 0);
    assert.match(await run('gio', ['mime', 'x-scheme-handler/jotspark'], { env: user.env }), /Default application .*: jotspark\.desktop/);

    await run('gio', ['open', callback], { env: user.env });
    assert.deepEqual(await startedWith(user), [user.program, callback], 'gio open');
    if (openers.includes('xdg-open')) {
      const opener = genericXdgOpen(user);
      const exit = await opener.waitForExit(30000);
      await opener.stop();
      assert.match(opener.stderr, /^Selected DE generic$/m);
      assert.deepEqual(exit, { code: 0, signal: null }, opener.stderr);
      assert.deepEqual(await startedWith(user), [user.program, callback], 'xdg-open');
    }
  });
}

test('installing again replaces the entry with the new program path', async (t) => {
  const user = await userWithProgram(t, 'old');
  await install(user);
  const moved = await userWithProgram(t, 'new');
  await install({ ...moved, env: user.env });
  await run('gio', ['open', callback], { env: user.env });
  assert.deepEqual(await startedWith(moved), [moved.program, callback]);
});

test('a "%" in the program path is written "%%"; a path with control characters is refused', async (t) => {
  const percent = await userWithProgram(t, '100%');
  await install(percent);
  await run('desktop-file-validate', [percent.entry]);
  assert.equal(/^Exec=(.*)$/m.exec(await readFile(percent.entry, 'utf8'))[1], `${percent.program.replace('%', '%%')} %u`);

  for (const directory of ['line\nbreak', 'tab\tstop']) {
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
