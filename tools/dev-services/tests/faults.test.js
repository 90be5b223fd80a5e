import assert from "node:assert/strict";
import { afterEach, before, describe, it } from "node:test";
import { APIErrorCode } from "@notionhq/client";
import { SEEDED_DATABASES } from "../src/notion/seed.js";
import { ANON_KEY, notionClient, signIn, useServices } from "./helpers.js";

describe("fault switches", () => {
  const ctx = useServices();
  let requests;
  before(async () => {
    const { fields } = await signIn(ctx.services.url);
    const notionHeaders = { Authorization: `Bearer ${fields.provider_token}`, "Notion-Version": "2022-06-28", "Content-Type": "application/json" };
    const backEndHeaders = { apikey: ANON_KEY, Authorization: `Bearer ${fields.access_token}` };
    requests = {
      auth: () => fetch(`${ctx.services.url}/auth/v1/user`, { headers: backEndHeaders }),
      rest: () => fetch(`${ctx.services.url}/rest/v1/user_data?select=*`, { headers: backEndHeaders }),
      notion: () => fetch(`${ctx.services.url}/https://api.notion.com/v1/search`, { method: "POST", headers: notionHeaders, body: "{}" }),
    };
    ctx.notion = notionClient(ctx.services.url, fields.provider_token);
    ctx.notionHeaders = notionHeaders;
  });
  afterEach(() => ctx.services.clearFaults());

  for (const target of ["auth", "rest", "notion"]) {
    it(`drops ${target} connections while down, and only ${target}'s`, async () => {
      ctx.services.setFault({ target, mode: "down" });
      await assert.rejects(requests[target](), TypeError);
      for (const other of Object.keys(requests).filter((name) => name !== target)) {
        assert.equal((await requests[other]()).status, 200, other);
      }
    });

    it(`answers ${target} with the switched-on status and body`, async () => {
      ctx.services.setFault({ target, mode: "status", status: 503, body: { message: "maintenance" } });
      const response = await requests[target]();
      assert.equal(response.status, 503);
      assert.deepEqual(await response.json(), { message: "maintenance" });
    });
  }

  it("gives a Notion status fault Notion's error shape by default", async () => {
    ctx.services.setFault({ target: "notion", mode: "status", status: 429 });
    const error = await ctx.notion.search({}).catch((caught) => caught);
    assert.equal(error.status, 429);
    assert.equal(error.code, APIErrorCode.RateLimited);
  });

  it("tells when to come back on a 429, in seconds", async () => {
    for (const [fault, expected] of [[{}, "1"], [{ retryAfterSeconds: 30 }, "30"]]) {
      ctx.services.setFault({ target: "rest", mode: "status", status: 429, ...fault });
      const response = await requests.rest();
      assert.equal(response.status, 429);
      assert.equal(response.headers.get("retry-after"), expected);
    }
    ctx.services.setFault({ target: "rest", mode: "status", status: 503 });
    assert.equal((await requests.rest()).headers.get("retry-after"), null);
  });

  it("answers late while slow, then normally", async () => {
    ctx.services.setFault({ target: "rest", mode: "slow", delayMs: 300 });
    const started = Date.now();
    const response = await requests.rest();
    assert.equal(response.status, 200);
    assert.ok(Date.now() - started >= 300, "the answer came before the delay");
  });

  it("applies a fault to the given number of requests only", async () => {
    ctx.services.setFault({ target: "notion", mode: "status", status: 500, times: 2 });
    const statuses = [];
    for (let i = 0; i < 3; i += 1) statuses.push((await requests.notion()).status);
    assert.deepEqual(statuses, [500, 500, 200]);
  });

  it("touches only the requests a fault's match names", async () => {
    ctx.services.setFault({ target: "notion", mode: "status", status: 429, times: 1, match: { method: "POST", path: "/v1/pages$" } });
    assert.equal((await requests.notion()).status, 200);
    const page = await ctx.notion.pages.create({ parent: { database_id: SEEDED_DATABASES[0].id }, properties: {} }).catch((error) => error);
    assert.equal(page.status, 429);
    assert.equal((await ctx.notion.pages.create({ parent: { database_id: SEEDED_DATABASES[0].id }, properties: {} })).object, "page");
  });

  it("holds a hung request unanswered and never carries it out", async () => {
    ctx.services.setFault({ target: "notion", mode: "hang", times: 1, match: { method: "POST", path: "/v1/pages$" } });
    const before = ctx.services.state.pages.length;
    const controller = new AbortController();
    const hung = ctx.notion.pages.create({ parent: { database_id: SEEDED_DATABASES[0].id }, properties: {} }, { signal: controller.signal })
      .catch((error) => error);
    const raced = await Promise.race([hung, new Promise((resolve) => setTimeout(resolve, 500, "still waiting"))]);
    assert.equal(raced, "still waiting");
    controller.abort();
    await hung;
    assert.equal(ctx.services.state.pages.length, before);
    assert.equal((await requests.notion()).status, 200);
  });

  it("carries out a request whose answer it drops", async () => {
    ctx.services.setFault({ target: "notion", mode: "drop-answer", times: 1, match: { method: "POST", path: "/v1/pages$" } });
    const before = ctx.services.state.pages.length;
    const body = JSON.stringify({ parent: { database_id: SEEDED_DATABASES[0].id }, properties: {} });
    await assert.rejects(fetch(`${ctx.services.url}/https://api.notion.com/v1/pages`, { method: "POST", headers: ctx.notionHeaders, body }), TypeError);
    assert.equal(ctx.services.state.pages.length, before + 1);
    assert.equal((await requests.notion()).status, 200);
  });

  it("keeps cross-origin headers on a faulted answer and lets its preflight through", async () => {
    ctx.services.setFault({ target: "rest", mode: "status", status: 500 });
    const origin = "app://localhost";
    const preflight = await fetch(`${ctx.services.url}/rest/v1/user_data`, {
      method: "OPTIONS",
      headers: { Origin: origin, "Access-Control-Request-Method": "PATCH", "Access-Control-Request-Headers": "apikey, authorization" },
    });
    assert.equal(preflight.status, 204);
    const response = await fetch(`${ctx.services.url}/rest/v1/user_data?select=*`, { headers: { Origin: origin } });
    assert.equal(response.status, 500);
    assert.equal(response.headers.get("access-control-allow-origin"), origin);
  });

  describe("over HTTP", () => {
    const control = (method, body, contentType = "application/json") =>
      fetch(`${ctx.services.url}/__control/fault`, {
        method,
        headers: body === undefined ? {} : { "Content-Type": contentType },
        body: body === undefined ? undefined : JSON.stringify(body),
      });

    it("switches a fault on, off with mode none, and clears all with DELETE", async () => {
      assert.equal((await control("POST", { target: "auth", mode: "status", status: 502 })).status, 204);
      assert.equal((await requests.auth()).status, 502);
      assert.equal((await control("POST", { target: "auth", mode: "none" })).status, 204);
      assert.equal((await requests.auth()).status, 200);

      await control("POST", { target: "rest", mode: "status", status: 500 });
      await control("POST", { target: "notion", mode: "status", status: 500 });
      assert.equal((await control("DELETE")).status, 204);
      assert.equal((await requests.rest()).status, 200);
      assert.equal((await requests.notion()).status, 200);
    });

    const refused = [
      { name: "an unknown target", body: { target: "mail", mode: "down" } },
      { name: "an unknown mode", body: { target: "rest", mode: "flaky" } },
      { name: "a status fault without a status", body: { target: "rest", mode: "status" } },
      { name: "a status outside 400 to 599", body: { target: "rest", mode: "status", status: 200 } },
      { name: "a slow fault without delayMs", body: { target: "rest", mode: "slow" } },
      { name: "a count that is no whole number", body: { target: "rest", mode: "down", times: 0.5 } },
      { name: "a match whose path is no regular expression", body: { target: "rest", mode: "down", match: { path: "(" } } },
    ];
    for (const { name, body } of refused) {
      it(`refuses ${name}`, async () => {
        const response = await control("POST", body);
        assert.equal(response.status, 400);
        assert.equal(typeof (await response.json()).error, "string");
        assert.equal((await requests.rest()).status, 200);
      });
    }

    it("takes a fault only as JSON", async () => {
      assert.equal((await control("POST", { target: "rest", mode: "down" }, "text/plain")).status, 415);
      assert.equal((await requests.rest()).status, 200);
    });
  });
});
