// Clipboard HTML is read in a document of its own: nothing in it runs in the main window's page,
// which holds every grant. Checked in a real browser, against a page that parses the same markup in
// its own document to show that the browser would run it there.
import assert from "node:assert/strict";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { openModulePage } from "./support/modulePage.mjs";

const conversion = fileURLToPath(new URL("../src/lib/clipboard/clipboardToDocument.ts", import.meta.url));

test("pasted scripts and event handlers never run in the page", async (t) => {
  const { page } = await openModulePage(
    t,
    `import { clipboardToDocument } from ${JSON.stringify(conversion)};
     window.clipboardToDocument = clipboardToDocument;`,
    () => typeof window.clipboardToDocument === "function",
  );
  const requested = [];
  page.on("request", (request) => requested.push(new URL(request.url()).pathname));

  const document = await page.evaluate(() => {
    window.ran = [];
    const pasted =
      '<p>kept text</p><img src="/pasted.png" onerror="ran.push(\'img\')">' +
      "<script>ran.push('script')</script>" +
      // Tables and code are rewritten before they are read: in a document of their own as well.
      '<table><tr><td><img src="/pasted-cell.png" onerror="ran.push(\'cell\')"></td></tr></table>' +
      '<pre><div><img src="/pasted-code.png" onerror="ran.push(\'code\')"></div></pre>' +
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
