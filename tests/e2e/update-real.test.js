// The self-update of the real program, installed with packaging/linux/install into the session's
// HOME: a production-mode build against the local stand-ins and the local update server (which it
// trusts through the test-only CA setting, with an update key made for this run). What the check
// asks; a newer signed package replacing the installed folder and the program restarting once into
// it; packages it must refuse, which leave the folder as it was and reach the error-report sink; a
// development build asking nothing; and kill -9 at moments of an install.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { copyFile, lstat, mkdir, mkdtemp, readdir, readFile, readlink, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setImmediate as nextTurn } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';
import { startDevServices } from '../../tools/dev-services/src/dev-services.js';
import { startUpdateServer } from '../../tools/update-server/src/update-server.js';
import { binaryPath, waitForWindow } from './harness/jotspark.js';
import { inspectorServer, pageAt } from './harness/inspector.js';
import { buildProductionPrograms, makeUpdateKeys, signPackage, TEST_CA_VARIABLE, UPDATE_ORIGIN } from './harness/production-build.js';
import { copiesOf, listenersAt, run } from './harness/processes.js';
import { ANON_KEY, continueSignIn, SERVICES } from './harness/services.js';
import { startSession } from './harness/session.js';
import { waitFor } from './harness/wait.js';

const INSTALL = path.resolve(import.meta.dirname, '../../packaging/linux/install');
const OLD = '0.11.2';
const NEW = '0.12.0';
const PLATFORM = 'linux-x86_64';
const checkQuery = (version) => `?target=linux&arch=x86_64&currentVersion=${version}`;
// A loaded machine's first web-view start is slow; every wait below is for an event.
const LONG = 120000;

// A folder as path → mode and content digest (or link target): equal trees are byte-identical.
async function treeOf(folder) {
  const tree = {};
  async function walk(dir, prefix) {
    for (const name of (await readdir(dir)).sort()) {
      const full = path.join(dir, name);
      const info = await lstat(full);
      const mode = (info.mode & 0o7777).toString(8);
      if (info.isSymbolicLink()) tree[prefix + name] = `-> ${await readlink(full)}`;
      else if (info.isDirectory()) {
        tree[`${prefix}${name}/`] = mode;
        await walk(full, `${prefix}${name}/`);
      } else tree[prefix + name] = `${mode} ${createHash('sha256').update(await readFile(full)).digest('hex')}`;
    }
  }
  await walk(folder, '');
  return tree;
}

// The packages of this run, made from the two builds: each is signed with the build's key.
async function makePackages(work, keys, programs) {
  const pack = async (name, binary) => {
    const file = path.join(work, name);
    await run(INSTALL, ['--package', binary, file], { timeoutMs: LONG });
    return file;
  };
  const newer = await pack('newer.tar.gz', programs[NEW]);
  const older = await pack('older.tar.gz', programs[OLD]);
  // The newer package again with an entry that climbs out of its folder after the first path
  // component is dropped (GNU tar keeps ".." only with --absolute-names).
  const climbing = path.join(work, 'climbing');
  await mkdir(climbing);
  await run('tar', ['-xzf', newer, '-C', climbing], { timeoutMs: LONG });
  await writeFile(path.join(climbing, 'escaped'), 'outside the installed folder\n');
  const climbingPackage = path.join(work, 'climbing.tar.gz');
  await run('tar', ['-czf', climbingPackage, '-C', climbing, '--absolute-names', '--owner=0', '--group=0',
    '--numeric-owner', 'jotspark', 'jotspark/../escaped'], { timeoutMs: LONG });
  const newTree = path.join(work, 'new-tree');
  await mkdir(newTree);
  await run('tar', ['-xzf', newer, '-C', newTree], { timeoutMs: LONG });
  return {
    newer: { file: newer, signature: await signPackage(keys, newer, { version: NEW }) },
    older: { file: older, signature: await signPackage(keys, older, { version: OLD }) },
    climbing: { file: climbingPackage, signature: await signPackage(keys, climbingPackage, { version: NEW }) },
    newTree: await treeOf(path.join(newTree, 'jotspark')),
  };
}

// The signature file with one bit of its signature flipped: still well-formed, no longer authentic.
function tamper(signature) {
  const lines = signature.split('\n');
  const bytes = Buffer.from(lines[1], 'base64');
  bytes[20] ^= 0x01;
  lines[1] = bytes.toString('base64');
  return lines.join('\n');
}

async function release(version, pkg, signature = pkg.signature) {
  return { version, pub_date: '2026-12-01T10:00:00Z', platforms: { [PLATFORM]: { package: await readFile(pkg.file), signature } } };
}

// One session with the stand-ins and the update server on their fixed ports, and the program
// installed into its HOME.
async function startWorld(t) {
  const session = await startSession();
  t.after(() => session.stop());
  const services = await startDevServices({ port: Number(new URL(SERVICES).port) });
  t.after(() => services.close());
  const server = await startUpdateServer({ port: Number(new URL(UPDATE_ORIGIN).port) });
  t.after(() => server.close());
  const caFile = path.join(session.folders.root, 'update-ca.pem');
  await writeFile(caFile, server.caCertificate);
  const inspector = await inspectorServer();
  const folder = path.join(session.folders.home, '.local/lib/jotspark');
  const world = {
    session,
    services,
    server,
    folder,
    program: path.join(folder, 'jotspark'),
    // The second-launch socket as the program names it, inside its private /tmp.
    socket: '/tmp/com_jotspark_si.sock',
    tokens: [],
    install: (binary) => run(INSTALL, [binary], { env: session.env, timeoutMs: LONG }),
    inspector,
    start: (args = [], program = world.program) =>
      session.spawn(program, args, { env: { [TEST_CA_VARIABLE]: caFile, ...inspector.env }, privateTmp: true }),
    requests: (what) => server.requests.filter(({ path: requested }) => (what === 'check' ? requested === '/updates' : requested !== '/updates')),
    // What lies beside the installed folder: nothing once no install is under way.
    beside: async () => (await readdir(path.dirname(folder))).filter((name) => name !== 'jotspark'),
    // Starts the installed program signed in with a new sign-in. Update checks are held until the
    // back end has the user's Notion integration, so that whatever the check leads to happens in a
    // signed-in program, whose tokens must then never reach a sink.
    async startSignedIn() {
      const letGo = server.holdChecks();
      try {
        // A new account each time: its integration row shows that this sign-in arrived.
        const link = await continueSignIn(undefined, `update-${world.tokens.length}@jotspark.test`);
        const tokens = new URLSearchParams(new URL(link).hash.slice(1));
        world.tokens.push(...['access_token', 'refresh_token', 'provider_token'].map((name) => tokens.get(name)));
        const program = world.start([link]);
        await waitFor(async () => {
          if (!program.running) throw new Error(`the program ended: ${program.stderr}`);
          const response = await fetch(`${SERVICES}/rest/v1/integrations?select=*`, {
            headers: { apikey: ANON_KEY, Authorization: `Bearer ${tokens.get('access_token')}` },
          });
          const rows = await response.json();
          return Array.isArray(rows) && rows.length > 0;
        }, { timeoutMs: LONG, what: 'the sign-in to reach the back end' });
        [program.listener] = await listenersAt(world.socket, program.pid);
        return program;
      } finally {
        letGo();
      }
    },
    // Every body the error-report and usage-event sinks received, as text.
    sinkText: () => JSON.stringify(services.state.sinks),
    // The texts of the error reports received.
    reportedErrors: () => services.state.sinks.sentry.flatMap(({ items }) => items)
      .flatMap(({ payload }) => payload?.exception?.values ?? []).map(({ value }) => value),
    assertNoTokenInSinks() {
      assert.ok(world.tokens.length > 0 && world.tokens.every(Boolean));
      const text = world.sinkText();
      for (const token of world.tokens) assert.ok(!text.includes(token), 'a token reached a sink');
    },
  };
  return world;
}

describe('the self-update of an installed production build', { timeout: 30 * 60000 }, () => {
  let work, programs, packages;
  before(async () => {
    work = await mkdtemp(path.join(tmpdir(), 'jotspark-update-real-'));
    const keys = await makeUpdateKeys(work);
    programs = await buildProductionPrograms({ keys, versions: [OLD, NEW] });
    packages = await makePackages(work, keys, programs);
  });
  after(() => work && rm(work, { recursive: true, force: true }));

  it('asks for its version, installs the newer signed package into the marked folder and restarts once into it', async (t) => {
    const world = await startWorld(t);
    await world.install(programs[OLD]);
    world.server.publish(await release(NEW, packages.newer));
    const first = await world.startSignedIn();
    assert.deepEqual(first.listener?.pids, [first.pid], 'the old copy listens for second launches');

    // What the program reported meanwhile tells why, should it never end.
    await waitFor(() => !first.running || Promise.reject(new Error(`reported: ${world.reportedErrors().join('; ')}`)),
      { timeoutMs: LONG, what: 'the old copy to end after the install' });
    assert.deepEqual(await first.waitForExit(LONG), { code: 0, signal: null }, 'the old copy ends with 0 after the restart');
    const [check] = world.requests('check');
    assert.equal(check.search, checkQuery(OLD));
    const [next] = await waitFor(async () => {
      const copies = await copiesOf(world.program);
      return copies.length === 1 && copies;
    }, { timeoutMs: LONG, what: 'the new copy, from the installed path' });
    assert.notEqual(next.pid, first.pid);
    assert.deepEqual(next.args, [world.program], 'started without the sign-in link');
    assert.deepEqual(await treeOf(world.folder), packages.newTree);
    assert.deepEqual(await world.beside(), []);

    // The new copy asks again, with its own version, and is told there is nothing newer.
    await waitFor(() => world.requests('check').length === 2 && world.requests('check')[1].status, {
      timeoutMs: LONG,
      what: 'the new copy to check',
    });
    const second = world.requests('check')[1];
    assert.deepEqual([second.search, second.status], [checkQuery(NEW), 204]);
    // Its settings view shows the version it reported: the front end it carries was built with it.
    const main = await pageAt(t, world.inspector, /^app:\/\/localhost\/?$/);
    assert.equal(await waitFor(() => main.evaluate(`document.querySelector('footer')?.textContent`),
      { timeoutMs: LONG, what: 'the settings view of the new copy' }), `v${NEW}`);
    const listeners = await waitFor(async () => {
      const found = await listenersAt(world.socket, next.pid);
      return found.some(({ pids }) => pids.includes(next.pid)) && found;
    }, { timeoutMs: LONG, what: 'the new copy to listen in place of the old socket' });
    assert.deepEqual(listeners.map(({ pids }) => pids), [[next.pid]], 'only the new copy listens');
    const launch = world.start(['a second launch']);
    assert.deepEqual(await launch.waitForExit(LONG), { code: 0, signal: null }, 'a launch hands over');
    // The new copy writes to the standard output it took over from the old one.
    await waitFor(() => first.stdout.includes(`a new app instance was opened with [${JSON.stringify(world.program)}, "a second launch"]`),
      { timeoutMs: LONG, what: 'the new copy to receive the second launch' });
    assert.deepEqual((await copiesOf(world.program)).map(({ pid }) => pid), [next.pid], 'restarted once');
    assert.deepEqual(world.requests('package').map(({ status }) => status), [200]);
    // Nothing failed in either copy; the web view's refusal of the service worker is no failure.
    assert.deepEqual(world.reportedErrors(), [], 'nothing reported');
    world.assertNoTokenInSinks();
  });

  it('refuses a package it must not install: the installed folder stays byte-identical and the failure is reported', async (t) => {
    const world = await startWorld(t);
    await world.install(programs[OLD]);
    const installed = await treeOf(world.folder);
    const cases = [
      { name: 'a tampered signature', release: () => release(NEW, packages.newer, tamper(packages.newer.signature)),
        error: "the update's signature does not match its data" },
      { name: 'an older signed package offered as newer', release: () => release(NEW, packages.older),
        error: `the update signature is for version ${OLD}, not the offered ${NEW}` },
      { name: 'an entry climbing out with ".."', release: () => release(NEW, packages.climbing),
        error: 'the update package holds a path with `..`' },
    ];
    for (const c of cases) {
      await t.test(c.name, async (t) => {
        world.server.publish(await c.release());
        const program = await world.startSignedIn();
        t.after(() => program.stop());
        await waitFor(() => world.reportedErrors().some((text) => text.includes(c.error)), {
          timeoutMs: LONG,
          what: `the report of "${c.error}"`,
        }).catch((error) => {
          throw new Error(`${error.message}; reported: ${world.reportedErrors().join('; ')}`);
        });
        assert.ok(program.running, 'the program keeps running');
        assert.deepEqual(await treeOf(world.folder), installed);
        assert.deepEqual(await world.beside(), []);
      });
    }
    assert.equal(world.requests('package').length, cases.length);
    world.assertNoTokenInSinks();
  });

  it('a copy that is not an install asks whether there is an update but downloads nothing', async (t) => {
    const world = await startWorld(t);
    const folder = path.join(world.session.folders.home, 'unpacked');
    await mkdir(folder);
    const program = path.join(folder, 'jotspark');
    await copyFile(programs[OLD], program);
    world.server.publish(await release(NEW, packages.newer));
    const copy = world.start([], program);
    await waitFor(() => world.reportedErrors().some((text) => text.includes('does not run from an installed folder')), {
      timeoutMs: LONG,
      what: 'the report that this copy is not updated',
    }).catch((error) => {
      throw new Error(`${error.message}; reported: ${world.reportedErrors().join('; ')}`);
    });
    assert.deepEqual(world.requests('check').map(({ search }) => search), [checkQuery(OLD)]);
    assert.deepEqual(world.requests('package'), [], 'no package asked for');
    assert.ok(copy.running, 'the program keeps running');
    assert.deepEqual(await readdir(folder), ['jotspark']);
  });

  // The install's file-system calls as strace sees them in the running program: every file and
  // folder of the new copy flushed before it takes the installed folder's place, the folder holding
  // both flushed after that, and only then anything of the old copy removed.
  it('an install is on disk before the swap, and the old copy goes only once the swap is', async (t) => {
    const world = await startWorld(t);
    await world.install(programs[OLD]);
    world.server.publish(await release(NEW, packages.newer));
    const letGo = world.server.holdChecks();
    const program = world.start();
    t.after(() => program.stop());
    await waitFor(() => world.requests('check').length > 0, { timeoutMs: LONG, what: 'the update check' });
    const log = path.join(world.session.folders.root, 'install.strace');
    const calls = 'fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat,rmdir';
    const tracer = world.session.spawn('strace', ['-f', '-y', '-qq', '-o', log, '-e', `trace=${calls}`, '-p', String(program.pid)]);
    await waitFor(async () => {
      if (!tracer.running) throw new Error(`strace ended: ${tracer.stderr}`);
      const threads = await readdir(`/proc/${program.pid}/task`);
      const traced = await Promise.all(threads.map(async (thread) =>
        /^TracerPid:\s*[1-9]/m.test(await readFile(`/proc/${program.pid}/task/${thread}/status`, 'utf8').catch(() => ''))));
      return traced.every(Boolean);
    }, { timeoutMs: LONG, what: 'strace to trace every thread of the program' });
    letGo();
    assert.deepEqual(await program.waitForExit(LONG), { code: 0, signal: null }, 'the old copy ends after the install');
    await tracer.stop();
    for (const copy of await copiesOf(world.program)) process.kill(copy.pid, 'SIGKILL');
    assert.deepEqual(await treeOf(world.folder), packages.newTree);

    const lines = (await readFile(log, 'utf8')).split('\n');
    const parent = path.dirname(world.folder);
    const receiving = path.join(parent, /\/(\.jotspark\.update-\w{6})[/">]/.exec(lines.join('\n'))?.[1] ?? 'none');
    const synced = (target) => lines.findIndex((line) => /\b(fsync|fdatasync)\(/.test(line) && line.includes(`<${target}>`));
    const swap = lines.findIndex((line) => /\brename(at2?)?\(/.test(line) && line.includes(`"${receiving}"`) && line.includes(`"${world.folder}"`));
    assert.ok(swap >= 0, `no swap of ${receiving} into ${world.folder}:\n${lines.join('\n')}`);
    const files = Object.keys(packages.newTree).filter((name) => !name.endsWith('/'));
    const folders = [receiving, ...Object.keys(packages.newTree).filter((name) => name.endsWith('/')).map((name) => path.join(receiving, name))];
    for (const file of files) {
      const at = synced(path.join(receiving, file));
      assert.ok(at >= 0 && at < swap, `${file} is flushed before the swap`);
      for (const folder of folders) assert.ok(at < synced(folder), `${file} is flushed before the folders`);
    }
    for (const folder of folders) assert.ok(synced(folder) < swap, `${folder} is flushed before the swap`);
    const lasting = lines.findIndex((line, at) => at > swap && /\bfsync\(/.test(line) && line.includes(`<${parent}>`));
    assert.ok(lasting > swap, `the folder holding both is flushed after the swap:\n${lines.slice(swap).join('\n')}`);
    const removals = lines.map((line, at) => ({ line, at })).filter(({ line }) => /\b(unlink|unlinkat|rmdir)\(/.test(line) &&
      (line.includes(receiving) || line.includes('.jotspark.previous-') || line.includes(`${world.folder}/`)));
    assert.ok(removals.length > 0, 'the old copy is removed');
    for (const { line, at } of removals) assert.ok(at > lasting, `removed before the swap was on disk: ${line}`);
  });

  it('a development build asks no update server and sends nothing to the sinks', async (t) => {
    const world = await startWorld(t);
    // Installed into a marked folder, with a newer release published: only the build keeps it from asking.
    await world.install(await binaryPath());
    world.server.publish(await release(NEW, packages.newer));
    const program = await world.startSignedIn();
    await waitForWindow(world.session, program, 'Jotspark', { timeoutMs: LONG });
    assert.deepEqual(world.server.requests, []);
    assert.deepEqual(world.services.state.sinks, { sentry: [], posthog: [] }, 'nor sends reports or usage events');
  });

  // Each moment is when the test sees that stage begin; the program is killed with everything it
  // started. Whatever the moment, the installed folder is the old copy or the new one, whole, and
  // the program starts again and clears what the stopped install left beside it.
  it('kill -9 during an install leaves the installed folder whole, and the next start runs and tidies up', async (t) => {
    const world = await startWorld(t);
    const oldInstall = async () => {
      await world.install(programs[OLD]);
      return treeOf(world.folder);
    };
    const receivingFolder = async () =>
      (await world.beside()).find((name) => name.startsWith('.jotspark.update-'));
    const moments = [
      { name: 'while the package downloads', reached: () => world.requests('package').length > 0 },
      { name: 'as the package is unpacked', reached: receivingFolder },
      {
        name: 'while the program file is written',
        reached: async () => {
          const receiving = await receivingFolder();
          return receiving && (await stat(path.join(path.dirname(world.folder), receiving, 'jotspark')).catch(() => null))?.size > 0;
        },
      },
      {
        name: 'once the new folder is in place',
        reached: async (oldProgram) => (await stat(world.program).catch(() => null))?.ino !== oldProgram.ino,
      },
    ];
    const outcomes = [];
    // Starts the old copy with the newer package on offer and resolves once the install has reached
    // `moment` (the folder as it was then, and the program), or with nothing when the install ran
    // through between two looks: a loaded machine can starve the test for longer than a stage.
    const startUntil = async (moment) => {
      const oldTree = await oldInstall();
      const oldProgram = await stat(world.program);
      world.server.requests.length = 0;
      world.server.publish(await release(NEW, packages.newer));
      const program = world.start();
      // Polled as fast as the event loop turns: the stages last milliseconds.
      const deadline = Date.now() + LONG;
      while (!(await moment.reached(oldProgram))) {
        if (!program.running) {
          const exit = await program.waitForExit(LONG);
          // Only the restart into the new copy ends the old one with 0.
          if (exit.code !== 0) throw new Error(`the program ended before "${moment.name}" with ${JSON.stringify(exit)}: ${program.stderr}`);
          await program.stop();
          for (const copy of await copiesOf(world.program)) process.kill(copy.pid, 'SIGKILL');
          return null;
        }
        if (Date.now() > deadline) throw new Error(`"${moment.name}" not reached`);
        await nextTurn();
      }
      return { oldTree, program };
    };
    const MISSED_AT_MOST = 5;
    for (const moment of moments) {
      for (let round = 1; round <= 2; round++) {
        let started = null;
        for (let missed = 0; !started; missed++) {
          if (missed === MISSED_AT_MOST) throw new Error(`the install ran past "${moment.name}" unseen ${missed} times`);
          started = await startUntil(moment);
        }
        const { oldTree, program } = started;
        process.kill(-program.pid, 'SIGKILL');
        await program.stop();
        for (const copy of await copiesOf(world.program)) process.kill(copy.pid, 'SIGKILL');

        const tree = await treeOf(world.folder);
        const outcome = JSON.stringify(tree) === JSON.stringify(packages.newTree) ? 'new' : 'old';
        assert.deepEqual(tree, outcome === 'new' ? packages.newTree : oldTree, `${moment.name}: the folder is whole`);
        outcomes.push(`${moment.name} (${round}): ${outcome} copy, ${(await world.beside()).length} folders beside`);

        world.server.withdraw();
        const again = world.start();
        await waitForWindow(world.session, again, 'Jotspark', { timeoutMs: LONG });
        await waitFor(async () => (await world.beside()).length === 0, {
          timeoutMs: LONG,
          what: `${moment.name}: the next start to clear what the install left`,
        });
        await waitFor(() => world.requests('check').some(({ status }) => status === 204), {
          timeoutMs: LONG,
          what: 'the next start to check',
        });
        await again.stop();
      }
    }
    for (const outcome of outcomes) t.diagnostic(outcome);
    // Every start was signed out, which is no failure: nor is the settings row it cannot read.
    assert.deepEqual(world.reportedErrors(), [], 'nothing reported');
  });
});
