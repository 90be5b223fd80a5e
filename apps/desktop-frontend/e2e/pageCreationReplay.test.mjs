// The service worker's replay of page creations that got no response, driven in Chromium: the
// Notion address fixed into the worker is answered (or left unanswered) by the test through the
// browser's request routing, and replays are started through the DevTools protocol.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { DIST, startAppForTest } from "./support/harness.mjs";
import { until } from "./support/until.mjs";

const SYNC_TAG = "workbox-background-sync:notionAPI";
const RETENTION_MS = 10080 * 60 * 1000;
const HEADERS = { Authorization: "Bearer ntn_held_token", "Notion-Version": "2022-06-28", "Content-Type": "application/json" };
const WAIT = { timeout: 30_000 };

/** The Notion base the worker was built with, read back from its page-creation route. */
async function builtNotionUrl() {
  const worker = await readFile(join(DIST, "sw.js"), "utf8");
  const route = /registerRoute\(\/\^(.*?)\\\/v1\\\/pages\//.exec(worker);
  assert.ok(route, "the worker has a page-creation route");
  return route[1].replaceAll("\\", "");
}

/**
 * Starts the app with its page controlled by the worker. Every request to the Notion base goes
 * to `answer(request)`, which returns a status to answer with or "none" to leave it unanswered;
 * `seen` lists the requests as they reached the network, with their bodies.
 */
async function startControlledApp(t) {
  const app = await startAppForTest(t);
  if (!app) return undefined;
  const notionUrl = await builtNotionUrl();
  const seen = [];
  const control = { answer: () => "none" };
  await app.context.route((url) => url.href.startsWith(notionUrl), async (route) => {
    const request = route.request();
    seen.push({ method: request.method(), url: request.url(), headers: await request.allHeaders(), body: request.postData() ?? "" });
    const answer = control.answer(request);
    if (answer === "none") await route.abort("internetdisconnected");
    else await route.fulfill({ status: answer, contentType: "application/json", body: "{}" });
  });
  const main = await app.window("main");
  await main.waitForFunction(() => navigator.serviceWorker.controller !== null, null, WAIT);

  const cdp = await app.context.newCDPSession(main);
  const registration = new Promise((resolve) => {
    cdp.on("ServiceWorker.workerRegistrationUpdated", ({ registrations }) => {
      const ours = registrations.find((candidate) => candidate.scopeURL.startsWith(app.origin) && !candidate.isDeleted);
      if (ours) resolve(ours.registrationId);
    });
  });
  await cdp.send("ServiceWorker.enable");
  const registrationId = await registration;

  return {
    app,
    main,
    notionUrl,
    seen,
    control,
    /** Fires the worker's sync event for the replay queue. */
    replay: () => cdp.send("ServiceWorker.dispatchSyncEvent", { origin: app.origin, registrationId, tag: SYNC_TAG, lastChance: false }),
    /** Fixes the worker's clock. */
    setWorkerClock: async (now) => {
      const [worker] = app.context.serviceWorkers();
      await worker.evaluate((fixed) => {
        Date.now = () => fixed;
      }, now);
    },
    /** Sends a request from the page; resolves with its status or the error's name. */
    send: (path, { method = "POST", body = "{}" } = {}) =>
      main.evaluate(
        async ({ url, method, body, headers }) => {
          try {
            return (await fetch(url, { method, headers, body: method === "GET" ? undefined : body })).status;
          } catch (error) {
            return error.name;
          }
        },
        { url: `${notionUrl}${path}`, method, body, headers: HEADERS },
      ),
    /** The held records, in key order: id, timestamp, url, method, headers, body text. */
    held: () =>
      main.evaluate(
        () =>
          new Promise((resolve, reject) => {
            const open = indexedDB.open("workbox-background-sync");
            open.onupgradeneeded = () => open.transaction.abort();
            open.onerror = () => resolve([]);
            open.onsuccess = () => {
              const database = open.result;
              const all = database.transaction("requests").objectStore("requests").getAll();
              all.onerror = () => reject(all.error);
              all.onsuccess = () => {
                database.close();
                resolve(
                  all.result
                    .filter((record) => record.queueName === "notionAPI")
                    .map(({ id, timestamp, requestData }) => ({
                      id,
                      timestamp,
                      url: requestData.url,
                      method: requestData.method,
                      headers: requestData.headers,
                      body: requestData.body ? new TextDecoder().decode(requestData.body) : "",
                    })),
                );
              };
            };
          }),
      ),
    /** Rewrites the held records' timestamps, by their body text. */
    setTimestamps: (byBody) =>
      main.evaluate(
        (changes) =>
          new Promise((resolve, reject) => {
            const open = indexedDB.open("workbox-background-sync");
            open.onsuccess = () => {
              const transaction = open.result.transaction("requests", "readwrite");
              const store = transaction.objectStore("requests");
              const all = store.getAll();
              all.onsuccess = () => {
                for (const record of all.result) {
                  const text = new TextDecoder().decode(record.requestData.body);
                  if (text in changes) store.put({ ...record, timestamp: changes[text] });
                }
              };
              transaction.oncomplete = () => {
                open.result.close();
                resolve();
              };
              transaction.onerror = () => reject(transaction.error);
            };
          }),
        byBody,
      ),
  };
}

const bodies = (records) => records.map((record) => record.body);

// Chromium tries a held request once on its own as soon as it is queued (later tries wait
// minutes). For that try the queue takes the request out and puts it back; a request queued in
// between can land ahead of it. So a second request is queued only once that try is over.
async function afterTheBrowsersOwnTry(ctx, body) {
  const tries = () => ctx.seen.filter((request) => request.body === body).length;
  await until(() => (tries() >= 2 ? true : undefined), "the browser's own try of the held request", 10_000).catch(
    () => undefined, // no try of its own: nothing to wait for
  );
  await until(async () => ((await ctx.held()).length === 1 ? true : undefined), "the held request back in the queue");
}

test("the replay queue holds page creations that got no response, and only those", async (t) => {
  const ctx = await startControlledApp(t);
  if (!ctx) return;
  const answers = { '{"n":400}': 400, '{"n":401}': 401, '{"n":500}': 500 };
  ctx.control.answer = (request) => answers[request.postData()] ?? "none";

  for (const [body, status] of Object.entries(answers)) assert.equal(await ctx.send("/v1/pages", { body }), status);
  assert.equal(await ctx.send("/v1/pages", { body: '{"n":"none"}' }), "TypeError");
  // Other methods on the page path, the search and the database retrieval pass the worker by.
  assert.equal(await ctx.send("/v1/pages", { method: "GET" }), "TypeError");
  assert.equal(await ctx.send("/v1/pages", { method: "PATCH", body: '{"n":"patch"}' }), "TypeError");
  assert.equal(await ctx.send("/v1/search", { body: '{"n":"search"}' }), "TypeError");
  assert.equal(await ctx.send("/v1/databases/5a1e0c3b7d244e8f9b610c2d4f6a8e01", { method: "GET" }), "TypeError");

  const held = await until(async () => {
    const records = await ctx.held();
    return records.length > 0 ? records : undefined;
  }, "the held request");
  assert.deepEqual(bodies(held), ['{"n":"none"}']);
  assert.equal(held[0].url, `${ctx.notionUrl}/v1/pages`);
  assert.equal(held[0].method, "POST");
});

test("a replay sends the held requests in order, unchanged, and stops at the first that gets no response", async (t) => {
  const ctx = await startControlledApp(t);
  if (!ctx) return;
  assert.equal(await ctx.send("/v1/pages", { body: '{"n":"first"}' }), "TypeError");
  await afterTheBrowsersOwnTry(ctx, '{"n":"first"}');
  assert.equal(await ctx.send("/v1/pages", { body: '{"n":"second"}' }), "TypeError");
  const before = await until(async () => {
    const records = await ctx.held();
    return records.length === 2 ? records : undefined;
  }, "two held requests");
  assert.deepEqual(bodies(before), ['{"n":"first"}', '{"n":"second"}']);

  // The first still gets no response: the second is not tried, the first stays first.
  ctx.control.answer = (request) => (request.postData() === '{"n":"first"}' ? "none" : 200);
  const tries = ctx.seen.length;
  await ctx.replay();
  await until(() => (ctx.seen.slice(tries).some((request) => request.body === '{"n":"first"}') ? true : undefined), "the first replayed");
  const after = await until(async () => {
    const records = await ctx.held();
    return records.length === 2 ? records : undefined;
  }, "the first put back");
  assert.ok(!ctx.seen.slice(tries).some((request) => request.body === '{"n":"second"}'), "the second is not tried");
  assert.deepEqual(after.map(({ body, timestamp }) => ({ body, timestamp })), before.map(({ body, timestamp }) => ({ body, timestamp })));
  assert.ok(after[0].id < after[1].id);

  // Answered now: both go, in order, with the headers and body the page sent.
  ctx.control.answer = () => 200;
  const delivered = ctx.seen.length;
  await ctx.replay();
  // A record in flight is out of the store: the queue is done once both arrived and it is empty.
  await until(() => (ctx.seen.length - delivered >= 2 ? true : undefined), "both replayed");
  await until(async () => ((await ctx.held()).length === 0 ? true : undefined), "the queue emptied");
  const replayed = ctx.seen.slice(delivered);
  assert.deepEqual(bodies(replayed), ['{"n":"first"}', '{"n":"second"}']);
  for (const request of replayed) {
    assert.equal(request.url, `${ctx.notionUrl}/v1/pages`);
    assert.equal(request.headers.authorization, HEADERS.Authorization);
    assert.equal(request.headers["notion-version"], HEADERS["Notion-Version"]);
    assert.equal(request.headers["content-type"], HEADERS["Content-Type"]);
  }
});

test("a held request exactly a week old is sent, one a millisecond older is dropped", async (t) => {
  const ctx = await startControlledApp(t);
  if (!ctx) return;
  assert.equal(await ctx.send("/v1/pages", { body: '{"n":"older"}' }), "TypeError");
  assert.equal(await ctx.send("/v1/pages", { body: '{"n":"week"}' }), "TypeError");
  await until(async () => ((await ctx.held()).length === 2 ? true : undefined), "two held requests");

  const now = Date.UTC(2030, 0, 1);
  await ctx.setTimestamps({ '{"n":"older"}': now - RETENTION_MS - 1, '{"n":"week"}': now - RETENTION_MS });
  await ctx.setWorkerClock(now);
  ctx.control.answer = () => 200;
  const tries = ctx.seen.length;
  await ctx.replay();
  // The older one comes first in the queue, so once the week-old one arrived both were handled.
  await until(() => (ctx.seen.length > tries ? true : undefined), "the week-old request replayed");
  await until(async () => ((await ctx.held()).length === 0 ? true : undefined), "the queue emptied");
  assert.deepEqual(bodies(ctx.seen.slice(tries)), ['{"n":"week"}']);
});

test("signing out clears the held page creations with their token", async (t) => {
  const ctx = await startControlledApp(t);
  if (!ctx) return;
  assert.equal(await ctx.send("/v1/pages", { body: '{"n":"held"}' }), "TypeError");
  // A request out of the queue for a try when the sign-out clears it comes back after it; this
  // test signs out while the request is at rest.
  await afterTheBrowsersOwnTry(ctx, '{"n":"held"}');

  ctx.app.shell.broadcast("LogOut");
  await until(async () => ((await ctx.held()).length === 0 ? true : undefined), "the queue cleared");

  ctx.control.answer = () => 200;
  const tries = ctx.seen.length;
  await ctx.replay();
  // A replay after sign-out has nothing to send; a request sent afterwards is held again as usual.
  ctx.control.answer = () => "none";
  assert.equal(await ctx.send("/v1/pages", { body: '{"n":"later"}' }), "TypeError");
  await until(async () => ((await ctx.held()).length === 1 ? true : undefined), "the later request held");
  assert.deepEqual(bodies(ctx.seen.slice(tries)), ['{"n":"later"}']);
});
