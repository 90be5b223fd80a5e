import assert from "node:assert/strict";
import { test } from "node:test";
import { startAppForTest } from "./support/harness.mjs";

const rendered = (page) => page.waitForFunction(() => document.getElementById("root")?.childElementCount > 0);

test("the page renders, and an event emitted in one window reaches a listener in another", async (t) => {
  const app = await startAppForTest(t);
  if (!app) return;

  const main = await app.window("main");
  await rendered(main);

  await main.evaluate(() =>
    window.__JOTSPARK_BRIDGE__.invoke("webview|create_webview_window", {
      label: "quick-capture",
      options: { url: "/quick-capture", visible: false },
    }),
  );
  const capture = await app.window("quick-capture");
  await rendered(capture);

  const listen = (page) =>
    page.evaluate(() => {
      window.seen = [];
      return window.__JOTSPARK_BRIDGE__.listen("NoteDeleted", { kind: "Any" }, (event) => window.seen.push(event));
    });
  await listen(capture);
  await listen(main);
  await main.evaluate(() =>
    window.__JOTSPARK_BRIDGE__.invoke("event|emit", { event: "NoteDeleted", payload: { id: 1 } }),
  );

  for (const page of [capture, main]) {
    await page.waitForFunction(() => window.seen.length > 0);
    assert.deepEqual(await page.evaluate(() => window.seen.map((event) => [event.event, event.payload])), [
      ["NoteDeleted", { id: 1 }],
    ]);
  }
});
