// Builds the front end in production mode into a temporary folder, with the given build settings.
import { spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const REPO = fileURLToPath(new URL("../../../../", import.meta.url));

/** Resolves to {dist, remove()} once `vite build` has finished; rejects with its output otherwise. */
export async function buildProduction(settings) {
  const dist = await mkdtemp(join(tmpdir(), "jotspark-production-"));
  const output = [];
  const code = await new Promise((resolve, reject) => {
    const build = spawn(
      process.execPath,
      [join(REPO, "node_modules/vite/bin/vite.js"), "build", "--config", "apps/desktop-frontend/vite.config.ts", "--outDir", dist, "--emptyOutDir", "--logLevel", "error"],
      { cwd: REPO, env: { ...process.env, NODE_ENV: "production", ...settings }, stdio: ["ignore", "pipe", "pipe"] },
    );
    build.stdout.on("data", (chunk) => output.push(chunk));
    build.stderr.on("data", (chunk) => output.push(chunk));
    build.on("error", reject);
    build.on("close", resolve);
  });
  if (code !== 0) {
    await rm(dist, { recursive: true, force: true });
    throw new Error(`the production build failed (${code}): ${Buffer.concat(output).toString()}`);
  }
  return { dist, remove: () => rm(dist, { recursive: true, force: true }) };
}
