// @vitest-environment node
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { expect, test } from "vitest";

const tsc = createRequire(import.meta.url).resolve("typescript/bin/tsc");
const project = fileURLToPath(new URL("./notionRequestTypes/tsconfig.json", import.meta.url));

// The conversion's output types and the expected blocks of the fixtures are compiled against
// the request types of Notion's JavaScript SDK; a shape its client would reject fails to compile.
test("converted blocks are requests Notion's client accepts", () => {
  const result = spawnSync(process.execPath, [tsc, "--noEmit", "-p", project], { encoding: "utf-8" });
  expect(result.stdout + result.stderr).toBe("");
  expect(result.status).toBe(0);
}, 120_000);
