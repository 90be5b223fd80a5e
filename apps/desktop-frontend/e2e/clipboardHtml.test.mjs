// Clipboard HTML is read in a document of its own: nothing in it runs in the main window's page,
// which holds every grant. Checked in a real browser, against a page that parses the same markup in
// its own document to show that the browser would run it there.
import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";
import { serveDist } from "./support/harness.mjs";

const conversion = fileURLToPath(new URL("../src/lib/clipboard/clipboardToDocument.ts", import.meta.url));

// A page that offers the clipboard conversion of the front end as window.clipboardToDocument.
async function buildConversionPage(dir) {
  await writeFile(
    join(dir, "index.html"),
    `<!doctype html><html><body><script type="module">
      import { clipboardToDocument } from ${JSON.stringify(conversion)};
      window.clipboardToDocument = clipboardToDocument;
    </script></body></html>`,
  );
  await build({ root: dir, configFile: false, logLevel: "error", build: { outDir: join(dir, "dist") } });
  return join(dir, "dist");
}

test("pasted scripts and event handlers never run in the page", async (t) => {
  const dir = await mkdtemp(join(tmpdir(), "jotspark-clipboard-"));
  t.after(() => rm(dir, { recursive: true, force: true }));
  const server = await serveDist(await buildConversionPage(dir));
  t.after(() => server.close());
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox", "--disable-gpu"] });
  t.after(() => browser.close());
  const page = await browser.newPage();
  const requested = [];
  page.on("request", (request) => requested.push(new URL(request.url()).pathname));
  await page.goto(server.origin);
  await page.waitForFunction(() => typeof window.clipboardToDocument === "function", null, { timeout: 60_000 });

  const document = await page.evaluate(() => {
    window.ran = [];
    const pasted =
      '<p>kept text</p><img src="/pasted.png" onerror="ran.push(\'img\')">' +
      "<script>ran.push('script')</script>" +
      '<svg><image href="/pasted.svg" onerror="ran.push(\'svg\')"></image></svg>' +
      '<iframe srcdoc="<script>parent.ran.push(\'iframe\')</script>"></iframe>' +
      '<details open ontoggle="ran.push(\'details\')"><summary>s</summary></details>';
    const result = window.clipboardToDocument({ format: "html", text: pasted });
    // The same kind of markup read by the page's own document: the browser runs its handler.
    const control = window.document.createElement("div");
    control.innerHTML = '<img src="/control.png" onerror="ran.push(\'control\')">';
    return result;
  });

  await page.waitForFunction(() => window.ran.includes("control"), null, { timeout: 60_000 });
  // Give any handler of the pasted markup the same chance: one more round trip through the page.
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  assert.deepEqual(await page.evaluate(() => window.ran), ["control"]);
  assert.ok(requested.includes("/control.png"));
  assert.deepEqual(requested.filter((path) => path.startsWith("/pasted")), []);
  assert.deepEqual(document.content[0], { type: "paragraph", content: [{ type: "text", text: "kept text" }] });
});
