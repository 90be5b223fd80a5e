import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { createServer, connect } from "node:net";
import { describe, it } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";

const WITH_SERVICES = fileURLToPath(new URL("../with-services", import.meta.url));

async function freePort() {
  const server = createServer();
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

function accepts(port) {
  return new Promise((resolve) => {
    const socket = connect(port, "127.0.0.1");
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });
}

// The command: waits until the stand-ins answer, then ends with `code`.
function command(port, code) {
  return [process.execPath, "-e", `(async () => {
    for (;;) {
      try { await fetch("http://127.0.0.1:${port}/"); break; } catch { await new Promise((r) => setTimeout(r, 50)); }
    }
    process.exit(${code});
  })()`];
}

describe("with-services", () => {
  for (const code of [0, 3]) {
    it(`ends the stand-ins when the command ends (exit ${code}) and passes its status on`, async (t) => {
      const port = await freePort();
      const child = spawn(WITH_SERVICES, [String(port), ...command(port, code)], { stdio: ["ignore", "pipe", "pipe"] });
      let stderr = "";
      child.stderr.on("data", (chunk) => { stderr += chunk; });
      t.after(() => child.exitCode === null && child.kill("SIGKILL"));

      const [status] = await once(child, "exit");
      assert.equal(status, code);
      assert.doesNotMatch(stderr, /unbound variable/);
      // The stand-ins may take a moment to close their port; a bound on a hang, not a measurement.
      const deadline = Date.now() + 20000;
      while ((await accepts(port)) && Date.now() < deadline) await sleep(50);
      assert.equal(await accepts(port), false, "the stand-ins still listen");
    });
  }
});
