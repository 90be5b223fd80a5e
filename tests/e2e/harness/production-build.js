// A production-mode build of the program for the update tests: its front end talks to the local
// stand-ins, it asks the local update server (which it trusts through the test-only CA setting) and
// trusts an update key pair made here by the real minisign. Its build folder lies beside the one of
// JOTSPARK_BIN (build/ → build-update-test/), at the same depth, so that ccache (which ./dev tells
// to leave the build folder out of what a compilation is known by) serves what build/ compiled
// already; the front ends and the programs built are kept in it too. It is kept between runs; each
// version asked for is the front end and the same tree built again with only the version changed,
// so a run recompiles little more than the file holding the settings.
import { execFile } from 'node:child_process';
import { copyFile, mkdir, readFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { binaryPath } from './jotspark.js';
import { SERVICES } from './services.js';

const execFileAsync = promisify(execFile);
const ROOT = path.resolve(import.meta.dirname, '../../..');

// The update server's fixed port, which the build is made to ask.
export const UPDATE_ORIGIN = `https://127.0.0.1:${process.env.UPDATE_SERVER_PORT ?? 54322}`;
// The environment variable the test-only CA setting makes the program read.
export const TEST_CA_VARIABLE = 'JOTSPARK_UPDATE_TEST_CA_FILE';

async function step(command, args, options = {}) {
  try {
    return await execFileAsync(command, args, { maxBuffer: 64 << 20, ...options });
  } catch (error) {
    throw new Error(`${command} ${args.join(' ')} failed: ${error.stderr || error.message}`);
  }
}

// A minisign key pair without a password in `folder`; returns the paths and the public key as the
// build takes it (the base64 of the public-key file).
export async function makeUpdateKeys(folder) {
  const publicKey = path.join(folder, 'update.pub');
  const secretKey = path.join(folder, 'update.key');
  await step('minisign', ['-G', '-W', '-p', publicKey, '-s', secretKey]);
  return { publicKey, secretKey, publicKeyBase64: (await readFile(publicKey)).toString('base64') };
}

// Signs `file` (writing `file.minisig`) naming `version` and `platform` in the trusted comment, as
// the updater requires; returns the signature file's text.
export async function signPackage(keys, file, { version, platform = 'linux-x86_64' }) {
  await step('minisign', ['-S', '-s', keys.secretKey, '-m', file, '-t', `jotspark version:${version} platform:${platform}`]);
  return readFile(`${file}.minisig`, 'utf8');
}

function frontendSettings() {
  return {
    SUPABASE_URL: SERVICES,
    SUPABASE_ANON_KEY: 'dev-anon-key',
    NOTION_URL: `${SERVICES}/https://api.notion.com`,
    POSTHOG_KEY: 'update-test-posthog-key',
    POSTHOG_HOST: `${SERVICES}/posthog`,
    SENTRY_DSN: `http://${'0'.repeat(32)}@${new URL(SERVICES).host}/sentry/1`,
    SENTRY_RELEASE: 'f'.repeat(40),
    SENTRY_DEBUG_ID: 'ffffffff-ffff-ffff-ffff-ffffffffffff',
    WEB_HOST: SERVICES,
  };
}

/**
 * Builds the program once per version in `versions`, all trusting `keys`. Resolves to
 * {version: path of that build's program}.
 */
export async function buildProductionPrograms({ keys, versions }) {
  const tree = `${path.dirname(path.dirname(await binaryPath()))}-update-test`;
  await mkdir(tree, { recursive: true });
  const env = { ...process.env, ...frontendSettings(), NODE_ENV: 'production' };
  if (!env.CMAKE_CXX_COMPILER_LAUNCHER) {
    const ccache = await step('sh', ['-c', 'command -v ccache || true']);
    if (ccache.stdout.trim()) env.CMAKE_C_COMPILER_LAUNCHER = env.CMAKE_CXX_COMPILER_LAUNCHER = 'ccache';
  }
  env.CCACHE_BASEDIR ??= ROOT;
  env.CCACHE_NOHASHDIR ??= 'true';

  const programs = {};
  for (const version of versions) {
    // Both builds take the version from the environment, as a release of another version would.
    const versioned = { ...env, JOTSPARK_VERSION: version };
    const frontend = path.join(tree, `update-test-frontend-${version}`);
    await step('npx', ['vite', 'build', '--config', 'apps/desktop-frontend/vite.config.ts', '--outDir', frontend,
      '--emptyOutDir', '--logLevel', 'error'], { cwd: ROOT, env: versioned });
    await step('cmake', ['-S', ROOT, '-B', tree, '-DCMAKE_BUILD_TYPE=RelWithDebInfo', '-DJOTSPARK_PRODUCTION=ON',
      '-UJOTSPARK_VERSION', `-DJOTSPARK_UPDATE_PUBKEY=${keys.publicKeyBase64}`,
      `-DJOTSPARK_UPDATE_ORIGIN=${UPDATE_ORIGIN}`, `-DJOTSPARK_PROXY_ORIGIN=${SERVICES}`,
      '-DJOTSPARK_UPDATE_TEST_CA_ENV=ON', `-DJOTSPARK_FRONTEND_DIST=${frontend}`], { env: versioned });
    await step('cmake', ['--build', tree, '--target', 'jotspark', `-j${os.availableParallelism()}`], { env: versioned });
    programs[version] = path.join(tree, `jotspark-${version}`);
    await copyFile(path.join(tree, 'shell/jotspark'), programs[version]);
  }
  return programs;
}
