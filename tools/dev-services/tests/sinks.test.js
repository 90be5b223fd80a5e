import assert from "node:assert/strict";
import { gzipSync } from "node:zlib";
import { afterEach, describe, it } from "node:test";
import { useServices } from "./helpers.js";

const post = (url, body, headers = {}) => fetch(url, { method: "POST", body, headers });

describe("error-report and usage-event sinks", () => {
  const ctx = useServices();
  const sinks = async () => (await fetch(`${ctx.services.url}/__control/sinks`)).json();
  afterEach(() => fetch(`${ctx.services.url}/__control/sinks`, { method: "DELETE" }));

  it("records a Sentry envelope item by item, length-prefixed and line-ended payloads alike", async () => {
    const event = JSON.stringify({ event_id: "e1", message: "Failed to send note.", level: "error" });
    const attachment = Buffer.from("line one\nline two"); // a newline inside: only the length tells where it ends
    const envelope = Buffer.concat([
      Buffer.from(`${JSON.stringify({ event_id: "e1", sent_at: "2024-05-02T09:00:00Z" })}\n`),
      Buffer.from(`${JSON.stringify({ type: "event", length: Buffer.byteLength(event) })}\n${event}\n`),
      Buffer.from(`${JSON.stringify({ type: "attachment", length: attachment.length, filename: "log.txt" })}\n`),
      attachment,
      Buffer.from(`\n${JSON.stringify({ type: "client_report" })}\n${JSON.stringify({ discarded_events: [] })}\n`),
    ]);
    const response = await post(`${ctx.services.url}/sentry/api/1/envelope/?sentry_key=abc&sentry_version=7`, envelope, { "Content-Type": "text/plain;charset=UTF-8" });
    assert.equal(response.status, 200);

    const { sentry, posthog } = await sinks();
    assert.equal(posthog.length, 0);
    assert.equal(sentry.length, 1);
    const [recorded] = sentry;
    assert.equal(recorded.path, "/sentry/api/1/envelope/");
    assert.equal(recorded.query.sentry_key, "abc");
    assert.equal(recorded.header.event_id, "e1");
    assert.deepEqual(recorded.items.map((item) => item.header.type), ["event", "attachment", "client_report"]);
    assert.equal(recorded.items[0].payload.message, "Failed to send note.");
    assert.equal(recorded.items[1].payload, "line one\nline two");
    assert.deepEqual(recorded.items[2].payload, { discarded_events: [] });
  });

  const captures = [
    {
      name: "a gzip-compressed batch",
      path: "/posthog/e/?compression=gzip-js&ver=1.455.2",
      body: () => gzipSync(JSON.stringify([{ event: "note_created", properties: { distinct_id: "u1" } }, { event: "note_deleted" }])),
      headers: { "Content-Type": "text/plain" },
      events: ["note_created", "note_deleted"],
    },
    {
      name: "base64 form data",
      path: "/posthog/e/",
      body: () => `data=${encodeURIComponent(Buffer.from(JSON.stringify({ event: "user_data_updated" })).toString("base64"))}`,
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      events: ["user_data_updated"],
    },
    {
      name: "a plain JSON batch",
      path: "/posthog/batch/",
      body: () => JSON.stringify({ api_key: "k", batch: [{ event: "note_sent_to_integrations" }] }),
      headers: { "Content-Type": "application/json" },
      events: ["note_sent_to_integrations"],
    },
  ];
  for (const { name, path, body, headers, events } of captures) {
    it(`decodes usage events sent as ${name}`, async () => {
      const response = await post(`${ctx.services.url}${path}`, body(), headers);
      assert.equal(response.status, 200);
      const { posthog } = await sinks();
      assert.equal(posthog.length, 1);
      assert.deepEqual(posthog[0].events.map((event) => event.event), events);
    });
  }

  it("keeps a capture it cannot decode as raw text", async () => {
    await post(`${ctx.services.url}/posthog/e/`, "not json at all", { "Content-Type": "text/plain" });
    const { posthog } = await sinks();
    assert.deepEqual(posthog[0].events, []);
    assert.equal(posthog[0].raw, "not json at all");
  });

  it("answers the analytics client's remote settings as those of a new project, which captures interactions", async () => {
    const config = await (await fetch(`${ctx.services.url}/posthog/array/phc_key/config`)).json();
    assert.deepEqual([config.token, config.autocapture_opt_out, config.sessionRecording], ["phc_key", false, false]);
  });

  it("answers the analytics client's flag request with no flags", async () => {
    const response = await post(`${ctx.services.url}/posthog/flags/?v=2`, JSON.stringify({ token: "k", distinct_id: "u1" }));
    assert.deepEqual((await response.json()).featureFlags, {});
  });

  it("answers a body over its limit with 413 and records nothing", async () => {
    const response = await post(`${ctx.services.url}/sentry/api/1/envelope/`, Buffer.alloc(11 * 1024 * 1024, 0x61));
    assert.equal(response.status, 413);
    assert.deepEqual((await sinks()).sentry, []);
  });

  it("forgets what it recorded on DELETE", async () => {
    await post(`${ctx.services.url}/posthog/e/`, JSON.stringify({ event: "x" }));
    await fetch(`${ctx.services.url}/__control/sinks`, { method: "DELETE" });
    assert.deepEqual(await sinks(), { sentry: [], posthog: [] });
  });
});
