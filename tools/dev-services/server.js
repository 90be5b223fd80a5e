#!/usr/bin/env node
// Runs the local stand-ins: node tools/dev-services/server.js [--port N] [--data file.json]
import { parseArgs } from "node:util";
import { DEFAULT_PORT, startDevServices } from "./src/dev-services.js";

const { values } = parseArgs({
  options: {
    port: { type: "string", default: String(DEFAULT_PORT) },
    data: { type: "string" },
  },
});

const port = Number(values.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`--port must be a port number, not ${values.port}`);
  process.exit(2);
}

let services;
try {
  services = await startDevServices({ port, dataFile: values.data });
} catch (error) {
  console.error(`dev-services could not start: ${error.message}`);
  process.exit(1);
}
console.log(`dev-services listening on ${services.url}`);

for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => services.close().then(() => process.exit(0)));
}
