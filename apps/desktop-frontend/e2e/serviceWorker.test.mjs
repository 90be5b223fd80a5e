import assert from "node:assert/strict";
import { test } from "node:test";
import { startAppForTest } from "./support/harness.mjs";

test("the worker takes over the open page at once and precaches the static files", async (t) => {
  const app = await startAppForTest(t);
  if (!app) return;
  const main = await app.window("main");

  // Claimed without a reload: the page that registered the worker is controlled by it.
  await main.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15_000 });
  const cached = await main.evaluate(async () => {
    const names = await caches.keys();
    const precache = names.find((name) => name.includes("precache"));
    const requests = precache ? await (await caches.open(precache)).keys() : [];
    return requests.map((request) => new URL(request.url).pathname).sort();
  });
  assert.deepEqual(
    cached.filter((path) => !path.startsWith("/assets/")),
    ["/128x128.png", "/index.html", "/manifest.webmanifest", "/registerSW.js"],
  );
  assert.ok(cached.some((path) => /^\/assets\/index-[\w-]{8}\.js$/.test(path)), "the bundle is precached");
  assert.ok(cached.some((path) => /^\/assets\/index-[\w-]{8}\.css$/.test(path)), "the stylesheet is precached");

  // Navigations are answered from the precache, even for paths that name no file.
  await app.context.setOffline(true);
  await main.goto(new URL("/quick-capture/12", app.origin).href);
  assert.match(await main.content(), /<div id="root">/);
});
