import * as Sentry from "@sentry/react";
import { afterAll, beforeEach, describe, expect, it, vi } from "vitest";
import { signInTokens, startStandIn } from "../../__tests__/support/backEnd";
import { testEnv } from "../../__tests__/support/testEnv";

vi.mock("../env", async () => ({ env: (await import("../../__tests__/support/testEnv")).testEnv }));

const standIn = await startStandIn();
afterAll(() => standIn.close());
testEnv.SENTRY_DSN = `http://0123456789abcdef0123456789abcdef@${new URL(standIn.url).host}/sentry/1`;
const { forgetReportUser, reportError, setReportUser } = await import("../errorReporting");
const { isRefusedWorkerRegistration, setupSentry, startSessionReplay } = await import("../errorReportingSetup");

type SinkEntry = { path: string; query: Record<string, string>; header: unknown; items: { header: { type?: string }; payload: unknown }[] };
const sinks = () => (standIn.state as unknown as { sinks: { sentry: SinkEntry[] } }).sinks;
const events = () => sinks().sentry.flatMap((entry) => entry.items).filter((item) => item.header.type === "event");

async function untilEvents(count: number) {
  await vi.waitFor(() => expect(events().length).toBeGreaterThanOrEqual(count), { timeout: 20_000, interval: 50 });
}

// A session as the back-end client stores it, and the Notion token of the same sign-in.
const tokens = await signInTokens(standIn, "reporter@example.com");
const secrets = [tokens.access_token, tokens.refresh_token, tokens.provider_token];

beforeEach(() => {
  sinks().sentry.length = 0;
  localStorage.setItem("sb-127-auth-token", JSON.stringify({ ...tokens, token_type: "bearer", user: { id: "u-1" } }));
});

describe("error reports in a production build", () => {
  it("sends reports with the build's release, environment and user, and never a token", async () => {
    testEnv.IS_DEV = false;
    setupSentry();
    setReportUser({ id: "u-1", email: "reporter@example.com" });
    Sentry.addBreadcrumb({ category: "fetch", data: { url: `${testEnv.NOTION_URL}/v1/pages`, headers: { Authorization: `Bearer ${tokens.provider_token}` } } });
    Sentry.addBreadcrumb({ category: "navigation", data: { to: `jotspark://notion.login-callback#access_token=${tokens.access_token}&refresh_token=${tokens.refresh_token}` } });
    reportError(new Error(`Notion refused the token ${tokens.provider_token}`), { refresh: tokens.refresh_token, session: tokens });
    reportError(`could not refresh with ${tokens.refresh_token}`);
    await Sentry.flush(10_000);
    await untilEvents(2);

    const [first, second] = events().map((item) => item.payload as Record<string, any>);
    expect(first.release).toBe(testEnv.SENTRY_RELEASE);
    expect(first.environment).toBe("production");
    expect(first.user).toMatchObject({ id: "u-1", email: "reporter@example.com" });
    expect(first.exception.values[0].value).toBe("Notion refused the token [Filtered]");
    expect(first.extra).toEqual({ refresh: "[Filtered]", session: expect.objectContaining({ access_token: "[Filtered]", refresh_token: "[Filtered]", provider_token: "[Filtered]" }) });
    expect(first.breadcrumbs.map((breadcrumb: { category: string }) => breadcrumb.category)).toEqual(expect.arrayContaining(["fetch", "navigation"]));
    expect(second.message ?? second.exception?.values?.[0]?.value).toBe("could not refresh with [Filtered]");
    expect(sinks().sentry[0].query.sentry_key).toBe("0123456789abcdef0123456789abcdef");

    const everything = JSON.stringify(sinks());
    for (const secret of secrets) expect(everything).not.toContain(secret);
    expect(everything).not.toMatch(/Bearer (?!\[Filtered\])/);
  });

  it("sends reports after a sign-out without the signed-out user", async () => {
    testEnv.IS_DEV = false;
    setupSentry();
    setReportUser({ id: "u-1", email: "reporter@example.com" });
    forgetReportUser();
    reportError(new Error("after the sign-out"));
    await Sentry.flush(10_000);
    await untilEvents(1);

    const [report] = events().map((item) => item.payload as Record<string, any>);
    expect(report.exception.values[0].value).toBe("after the sign-out");
    expect(JSON.stringify(report)).not.toContain("reporter@example.com");
    expect(report.user?.id).not.toBe("u-1");
  });

  it("samples, masks and traces as the service is set up to", async () => {
    testEnv.IS_DEV = false;
    setupSentry();
    await startSessionReplay();
    const options = Sentry.getClient()!.getOptions();
    expect(options).toMatchObject({ tracesSampleRate: 0.5, replaysSessionSampleRate: 0.1, replaysOnErrorSampleRate: 1.0, enabled: true, release: testEnv.SENTRY_RELEASE });
    const targets = options.tracePropagationTargets!;
    const traced = (url: string) => targets.some((target) => (typeof target === "string" ? url.includes(target) : target.test(url)));
    expect(traced(`${location.origin}/assets/x.js`)).toBe(true);
    expect(traced("/relative")).toBe(true);
    expect(traced(`${testEnv.NOTION_URL}/v1/pages`)).toBe(false);
    expect(traced("https://example.supabase.co/rest/v1/user_data")).toBe(false);
    for (const name of ["BrowserTracing", "Replay", "Feedback"]) expect(Sentry.getClient()!.getIntegrationByName(name), name).toBeDefined();
    const replay = Sentry.getClient()!.getIntegrationByName("Replay") as unknown as { _recordingOptions: Record<string, unknown> };
    expect(replay._recordingOptions).toMatchObject({ maskAllText: true, maskAllInputs: true });
    expect(String(replay._recordingOptions.blockSelector)).toMatch(/img.*video|video.*img/);
    // The debug id is registered under a stack of this build's script.
    const ids = (globalThis as { _sentryDebugIds?: Record<string, string> })._sentryDebugIds ?? {};
    expect(Object.entries(ids).some(([stack, id]) => id === testEnv.SENTRY_DEBUG_ID && stack.includes("errorReportingSetup"))).toBe(true);
  });
});

describe("error reports in a development build", () => {
  it("sends nothing at all", async () => {
    testEnv.IS_DEV = true;
    setupSentry();
    expect(Sentry.getClient()!.getOptions().environment).toBe("development");
    reportError(new Error("only on this machine"));
    await Sentry.flush(2_000);
    // A production report sent afterwards through the same stand-in arrives: the one before did not.
    testEnv.IS_DEV = false;
    setupSentry();
    reportError(new Error("sent"));
    await Sentry.flush(10_000);
    await untilEvents(1);
    expect(events().map((item) => (item.payload as any).exception.values[0].value)).toEqual(["sent"]);
  });
});

describe("the web view's refusal of the service worker", () => {
  const refusal = new TypeError(
    "serviceWorker.register() must be called with a script URL whose protocol is either HTTP or HTTPS",
  );
  it.each([
    ["on a page of the app-page scheme is no fault", refusal, "app:", true],
    ["on an http page is reported", refusal, "http:", false],
    ["on an https page is reported", refusal, "https:", false],
    ["is told apart from any other failure", new TypeError("Load failed"), "app:", false],
  ])("%s", (_case, error, protocol, dropped) => {
    expect(isRefusedWorkerRegistration(error, protocol)).toBe(dropped);
  });

  it("leaves every other report of a production build to be sent", async () => {
    testEnv.IS_DEV = false;
    setupSentry();
    const beforeSend = Sentry.getClient()!.getOptions().beforeSend!;
    const event: Sentry.ErrorEvent = { type: undefined, exception: { values: [{ type: "TypeError", value: refusal.message }] } };
    // This test page is served over http, where a refused worker is a real failure.
    expect(await beforeSend(event, { originalException: refusal })).toBe(event);
    expect(await beforeSend(event, { originalException: new Error("down") })).toBe(event);
  });
});
