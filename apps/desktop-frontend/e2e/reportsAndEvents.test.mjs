// A production build against the local stand-ins: what its pages send to the error-report and
// usage-event sinks, and that none of the session's tokens is among it.
import assert from "node:assert/strict";
import { test } from "node:test";
import { startDevServices } from "../../../tools/dev-services/src/dev-services.js";
import { startAppForTest } from "./support/harness.mjs";
import { buildProduction } from "./support/productionBuild.mjs";
import { until } from "./support/until.mjs";

const ANON_KEY = "e2e-anon-key";
const SENTRY_KEY = "0123456789abcdef0123456789abcdef";
const RELEASE = "fedcba9876543210fedcba9876543210fedcba98";
const DEBUG_ID = "fedcba98-7654-3210-fedc-ba9876543210";
const POSTHOG_KEY = "phc_e2e_project";

/** Signs in on the stand-in's page; the callback fields as the browser would get them. */
async function signIn(url) {
  const answer = await fetch(`${url}/auth/v1/authorize`, {
    method: "POST",
    redirect: "manual",
    body: new URLSearchParams({ provider: "notion", redirect_to: "jotspark://notion.login-callback", email: "sinks@example.com" }),
  });
  return Object.fromEntries(new URLSearchParams(answer.headers.get("location").split("#")[1]));
}

test("a production build reports errors and usage events, with the build's release and no token", async (t) => {
  const services = await startDevServices({ port: 0, anonKey: ANON_KEY });
  t.after(() => services.close());
  const host = new URL(services.url).host;
  const build = await buildProduction({
    SUPABASE_URL: services.url,
    SUPABASE_ANON_KEY: ANON_KEY,
    NOTION_URL: `${services.url}/https://api.notion.com`,
    POSTHOG_KEY,
    POSTHOG_HOST: `${services.url}/posthog`,
    SENTRY_DSN: `http://${SENTRY_KEY}@${host}/sentry/1`,
    SENTRY_RELEASE: RELEASE,
    SENTRY_DEBUG_ID: DEBUG_ID,
    WEB_HOST: services.url,
  });
  t.after(() => build.remove());

  const fields = await signIn(services.url);
  const session = { ...fields, expires_in: Number(fields.expires_in), expires_at: Number(fields.expires_at), user: { id: "u", email: "sinks@example.com" } };
  const app = await startAppForTest(t, {
    dist: build.dist,
    // The analytics client drops the events of a browser that calls itself headless or driven.
    userAgent: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15",
    // The window holds a signed-in session, as after a sign-in.
    initScript: `Object.defineProperty(Navigator.prototype, "webdriver", { get: () => false });
      localStorage.setItem("sb-127-auth-token", ${JSON.stringify(JSON.stringify(session))});`,
  });
  if (!app) return;
  const main = await app.window("main");
  await main.waitForFunction(() => document.getElementById("root")?.childElementCount > 0, null, { timeout: 30_000 });

  // An uncaught failure that quotes the Notion token, and one that quotes an Authorization header.
  await main.evaluate((token) => {
    setTimeout(() => {
      throw new Error(`Notion refused ${token}`);
    });
    setTimeout(() => {
      void Promise.reject(new Error(`request with Authorization: Bearer ${token} failed`));
    });
  }, fields.provider_token);

  const events = () => services.state.sinks.sentry.flatMap((entry) => entry.items).filter((item) => item.header.type === "event").map((item) => item.payload);
  const reported = await until(() => {
    const found = events().filter((event) => /Notion refused|request with Authorization/.test(event.exception?.values?.[0]?.value ?? ""));
    return found.length === 2 ? found : undefined;
  }, "both reports", 60_000);
  assert.deepEqual(reported.map((event) => event.exception.values[0].value).sort(), [
    "Notion refused [Filtered]",
    "request with Authorization: Bearer [Filtered] failed",
  ]);
  for (const event of reported) {
    assert.equal(event.release, RELEASE);
    assert.equal(event.environment, "production");
  }
  assert.equal(services.state.sinks.sentry[0].query.sentry_key, SENTRY_KEY);

  const pageViews = await until(() => {
    const found = services.state.sinks.posthog.flatMap((entry) => entry.events).filter((event) => event.event === "$pageview");
    return found.length > 0 ? found : undefined;
  }, "the page view", 60_000);
  assert.equal(pageViews[0].properties.token, POSTHOG_KEY);

  const everything = JSON.stringify(services.state.sinks);
  for (const name of ["access_token", "refresh_token", "provider_token"]) {
    assert.ok(!everything.includes(fields[name]), `the ${name} reached a sink`);
  }
});
