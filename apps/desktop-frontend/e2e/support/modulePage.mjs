// A page built from one module script that imports front-end source files, served on loopback and
// opened in Chromium: for checks of front-end code in a real browser without the whole program.
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { chromium } from "playwright-core";
import { build } from "vite";
import { serveDist } from "./harness.mjs";

// Inside the repository, so that the page's own imports (react, …) resolve to its packages.
const PAGES = fileURLToPath(new URL("../../../../node_modules/.cache/jotspark-pages", import.meta.url));

/**
 * Builds a page running `moduleSource` (absolute import paths), opens it for test `t` and closes
 * everything when `t` ends. Resolves with the page once `ready` (a page function) holds.
 */
export async function openModulePage(t, moduleSource, ready) {
  await mkdir(PAGES, { recursive: true });
  const dir = await mkdtemp(join(PAGES, "page-"));
  t.after(() => rm(dir, { recursive: true, force: true }));
  await writeFile(join(dir, "main.jsx"), moduleSource);
  await writeFile(
    join(dir, "index.html"),
    '<!doctype html><html><body><div id="root"></div><script type="module" src="./main.jsx"></script></body></html>',
  );
  await build({ root: dir, configFile: false, logLevel: "error", plugins: [react()], build: { outDir: join(dir, "dist") } });
  const server = await serveDist(join(dir, "dist"));
  t.after(() => server.close());
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu"],
  });
  t.after(() => browser.close());
  const page = await browser.newPage();
  await page.goto(server.origin);
  await page.waitForFunction(ready, null, { timeout: 60_000 });
  return { page, origin: server.origin };
}
