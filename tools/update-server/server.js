#!/usr/bin/env node
// Runs the local update server: node tools/update-server/server.js [--port N] [--ca-file FILE]
// It publishes no release (every check is answered 204); tests publish theirs in-process.
import { writeFileSync } from "node:fs";
import { parseArgs } from "node:util";
import { startUpdateServer } from "./src/update-server.js";

export const DEFAULT_PORT = 54322;

const { values } = parseArgs({
  options: {
    port: { type: "string", default: String(DEFAULT_PORT) },
    "ca-file": { type: "string" },
  },
});

const port = Number(values.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`--port must be a port number, not ${values.port}`);
  process.exit(2);
}

let server;
try {
  server = await startUpdateServer({ port });
  if (values["ca-file"]) writeFileSync(values["ca-file"], server.caCertificate);
} catch (error) {
  console.error(`update-server could not start: ${error.message}`);
  process.exit(1);
}
console.log(`update-server listening on ${server.url}`);

for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => server.close().then(() => process.exit(0)));
}
