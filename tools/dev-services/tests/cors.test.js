import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { ANON_KEY, useServices } from "./helpers.js";

// What the back-end client and the Notion requests ask a preflight to allow.
const REQUESTED_HEADERS = "apikey, authorization, x-client-info, x-supabase-api-version, content-type, content-profile, prefer, notion-version";

describe("cross-origin access", () => {
  const ctx = useServices();

  const origins = [
    { origin: "app://localhost", allowed: true },
    { origin: "http://127.0.0.1:5173", allowed: true },
    { origin: "http://localhost:4173", allowed: true },
    { origin: "https://evil.example", allowed: false },
    { origin: "http://127.0.0.1.evil.example", allowed: false },
    { origin: "app://elsewhere", allowed: false },
  ];
  for (const { origin, allowed } of origins) {
    it(`${allowed ? "admits" : "turns away"} pages of ${origin}`, async () => {
      for (const path of ["/rest/v1/user_data", "/auth/v1/token", "/https://api.notion.com/v1/pages"]) {
        const preflight = await fetch(`${ctx.services.url}${path}`, {
          method: "OPTIONS",
          headers: { Origin: origin, "Access-Control-Request-Method": "POST", "Access-Control-Request-Headers": REQUESTED_HEADERS },
        });
        assert.equal(preflight.status, allowed ? 204 : 403, path);
        assert.equal(preflight.headers.get("access-control-allow-origin"), allowed ? origin : null, path);
        if (allowed) {
          const granted = preflight.headers.get("access-control-allow-headers").split(/,\s*/);
          for (const header of REQUESTED_HEADERS.split(/,\s*/)) assert.ok(granted.includes(header), `${header} not allowed on ${path}`);
          assert.match(preflight.headers.get("access-control-allow-methods"), /PATCH/);
        }
      }
      const answer = await fetch(`${ctx.services.url}/rest/v1/user_data?select=*`, { headers: { Origin: origin, apikey: ANON_KEY } });
      assert.equal(answer.headers.get("access-control-allow-origin"), allowed ? origin : null);
      if (allowed) assert.match(answer.headers.get("access-control-expose-headers"), /content-range/);
    });
  }

  it("gives the control paths to no page, whatever its origin", async () => {
    const preflight = await fetch(`${ctx.services.url}/__control/fault`, {
      method: "OPTIONS",
      headers: { Origin: "app://localhost", "Access-Control-Request-Method": "POST", "Access-Control-Request-Headers": "content-type" },
    });
    assert.equal(preflight.headers.get("access-control-allow-origin"), null);
    const sinks = await fetch(`${ctx.services.url}/__control/sinks`, { headers: { Origin: "app://localhost" } });
    assert.equal(sinks.headers.get("access-control-allow-origin"), null);
  });
});
