import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { signIn } from "./helpers.js";

const SERVER = fileURLToPath(new URL("../server.js", import.meta.url));

function run(args, env = {}) {
  return spawn(process.execPath, [SERVER, ...args], { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
}

async function listeningUrl(child) {
  let output = "";
  for await (const chunk of child.stdout) {
    output += chunk;
    const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output);
    if (match) return match[1];
  }
  throw new Error(`the server ended without listening: ${output}`);
}

describe("the command", () => {
  it("serves on the given port with the data file, and ends cleanly on SIGTERM", async (t) => {
    const folder = mkdtempSync(join(tmpdir(), "dev-services-cli-"));
    t.after(() => rmSync(folder, { recursive: true, force: true }));
    const dataFile = join(folder, "data.json");
    const child = run(["--port", "0", "--data", dataFile], { SUPABASE_ANON_KEY: "cli-key" });
    t.after(() => child.exitCode === null && child.kill("SIGKILL"));

    const url = await listeningUrl(child);
    await signIn(url);
    assert.ok(existsSync(dataFile));
    const keyed = await fetch(`${url}/rest/v1/user_data?select=*`, { headers: { apikey: "cli-key" } });
    assert.equal(keyed.status, 200, "the anon key comes from SUPABASE_ANON_KEY");

    child.kill("SIGTERM");
    const [code] = await once(child, "exit");
    assert.equal(code, 0);
  });

  it("refuses a port that is no port number", async () => {
    const child = run(["--port", "http"]);
    const [code] = await once(child, "exit");
    assert.equal(code, 2);
  });
});
