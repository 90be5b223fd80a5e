import { inspect } from "node:util";
import { afterAll, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { type CallbackTokens, signInTokens, startBackEnd } from "./support/backEnd";
import { testEnv } from "./support/testEnv";
import { recordRequests } from "./support/wire";
import { reportError } from "../lib/errorReporting";
import { identifyUser } from "../lib/usageEvents";
import { type FakeShell, installFakeShell } from "../lib/__tests__/fakeShell";

vi.mock("../lib/env", async () => ({ env: (await import("./support/testEnv")).testEnv }));
vi.mock("../lib/errorReporting", () => ({ reportError: vi.fn(), setReportUser: vi.fn(), forgetReportUser: vi.fn() }));
vi.mock("../lib/usageEvents", () => ({ captureUsageEvent: vi.fn(), identifyUser: vi.fn(), forgetUsageUser: vi.fn() }));

const backEnd = await startBackEnd();
const { standIn } = backEnd;
// The sign-in view's guard reads the settings row without a session; keep those expected
// failures off the console.
testEnv.IS_DEV = false;
const { queryClient, queryKeys } = await import("../lib/queryClient");
const { router } = await import("../router");
const { handleDeepLinks, readCallbackLink } = await import("../deepLinks");
const { userGet } = await import("../api/users");

const SESSION_KEY = "sb-127-auth-token";
const sent = recordRequests();
let shell: FakeShell;
let heldList: string[] | null;
let accounts = 0;

// A fresh account's sign-in, as the stand-in hands it out.
async function newAccount() {
  const email = `deeplink${++accounts}@example.com`;
  return { email, tokens: await signInTokens(standIn, email) };
}

function callbackLink(tokens: Partial<CallbackTokens>, provider = "notion"): string {
  const fragment = new URLSearchParams({ ...tokens, token_type: "bearer", expires_in: "3600" });
  return `jotspark://${provider}.login-callback#${fragment}`;
}

// What the browser is sent back with when the user cancels on the back end's sign-in page.
async function cancelledLink(): Promise<string> {
  const answer = await fetch(`${standIn.url}/auth/v1/authorize`, {
    method: "POST",
    body: new URLSearchParams({ provider: "notion", redirect_to: "jotspark://notion.login-callback", action: "cancel" }),
    redirect: "manual",
  });
  return answer.headers.get("location")!;
}

function storedUserId(): string | undefined {
  const stored = localStorage.getItem(SESSION_KEY);
  return stored === null ? undefined : JSON.parse(stored).user.id;
}

function integrationRows(userId: string) {
  return standIn.state.tables.integrations.filter((row) => row.user_id === userId);
}

const windowSteps = () =>
  shell.calls.filter(({ cmd }) => cmd.startsWith("window|") && cmd !== "window|get_all_windows");
// The main window brought to the front, where the sign-in's outcome shows.
const broughtForward = ["window|unminimize", "window|show", "window|set_focus"].map((cmd) => ({
  label: "main",
  cmd,
  args: { label: "main" },
}));

// The settings view's code is loaded on the way there: a ceiling, not an expected duration.
async function broughtToFront(): Promise<void> {
  await vi.waitFor(() => expect(shell.callsOf("window|set_focus")).toHaveLength(1), { timeout: 30_000 });
}

function settledRoute() {
  const { status, resolvedLocation } = router.state;
  return status === "idle" ? { path: resolvedLocation?.pathname, error: (resolvedLocation?.search as { error?: string }).error } : undefined;
}

async function endsOnSignIn(error: string): Promise<void> {
  await vi.waitFor(() => expect(settledRoute()).toEqual({ path: "/login", error }));
}

beforeEach(async () => {
  localStorage.clear();
  queryClient.clear();
  vi.mocked(reportError).mockClear();
  vi.mocked(identifyUser).mockClear();
  heldList = null;
  shell = installFakeShell("main");
  shell.handle("deep_link|get_current", () => heldList);
  await router.navigate({ to: "/quick-capture" });
  sent.length = 0;
});

afterAll(backEnd.close);

describe("readCallbackLink", () => {
  it.each([
    [
      "every part, form-decoded, other keys ignored",
      "jotspark://notion.login-callback#access_token=a%2Eb&token_type=bearer&refresh_token=r+1&provider_token=ntn%2B2",
      { complete: true, link: { access_token: "a.b", refresh_token: "r 1", provider_token: "ntn+2", provider: "notion" } },
    ],
    ["no fragment", "jotspark://notion.login-callback", { complete: false, missing: ["access_token", "refresh_token", "provider_token"] }],
    ["an empty token", "jotspark://notion.login-callback#access_token=a&refresh_token=&provider_token=p", { complete: false, missing: ["refresh_token"] }],
    ["another scheme", "https://notion.login-callback#access_token=a&refresh_token=r&provider_token=p", { complete: false, missing: ["provider"] }],
    ["a second scheme prefix right after the first", "jotspark://jotspark://notion.login-callback#access_token=a&refresh_token=r&provider_token=p", { complete: false, missing: ["provider"] }],
    [
      "no callback suffix: the rest of the address",
      "jotspark://notion#access_token=a&refresh_token=r&provider_token=p",
      { complete: true, link: { access_token: "a", refresh_token: "r", provider_token: "p", provider: "notion#access_token=a&refresh_token=r&provider_token=p" } },
    ],
  ])("%s", (_case, url, reading) => {
    expect(readCallbackLink(url)).toEqual(reading);
  });
});

describe("handleDeepLinks", () => {
  it.each([
    ["held by the URL-scheme facility at start", "held"],
    ["arriving later as DeepLinkOpened", "event"],
  ])("a complete link %s signs the user in and brings the settings to the front", async (_case, source) => {
    const { email, tokens } = await newAccount();
    const link = callbackLink(tokens);
    queryClient.setQueryData(queryKeys.integration.get("notion"), { name: "notion" });
    if (source === "held") heldList = [link];

    handleDeepLinks();
    if (source === "event") {
      await vi.waitFor(() => expect(shell.subscriptions.map((s) => s.event)).toContain("DeepLinkOpened"));
      shell.broadcast("DeepLinkOpened", [link]);
    }
    await broughtToFront();

    const userId = storedUserId()!;
    expect(userId).toBeDefined();
    expect(identifyUser).toHaveBeenCalledWith(userId, email);
    expect(integrationRows(userId)).toEqual([
      expect.objectContaining({ name: "notion", notion_access_token: tokens.provider_token }),
    ]);
    expect(settledRoute()).toEqual({ path: "/", error: undefined });
    expect(windowSteps()).toEqual(broughtForward);
    expect(reportError).not.toHaveBeenCalled();
  });

  it("writes the row without asking for it back, and tells every window to read the integrations afresh", async () => {
    const { tokens } = await newAccount();
    queryClient.setQueryData(queryKeys.integration.get("notion"), { name: "notion" });
    heldList = [callbackLink(tokens)];

    handleDeepLinks();
    await broughtToFront();

    const write = sent.find((request) => request.url.pathname === "/rest/v1/integrations")!;
    expect(write.method).toBe("POST");
    expect(Object.fromEntries(write.url.searchParams)).toEqual({ on_conflict: "user_id,name" });
    expect(write.headers.prefer).not.toContain("return=representation");
    expect(shell.callsOf("event|emit")).toEqual([{ event: "IntegrationsUpdated" }]);
  });

  it("a read of the user that still carries an ended session does not undo the link's new one", async () => {
    // The session of an earlier sign-in, still stored although the back end has ended it (as after
    // a quit right after signing out), and a new sign-in of the same user.
    const { email, tokens: ended } = await newAccount();
    await backEnd.supabase.auth.setSession(ended);
    const endedAnswer = await fetch(`${standIn.url}/auth/v1/logout?scope=global`, {
      method: "POST",
      headers: { apikey: testEnv.SUPABASE_ANON_KEY, Authorization: `Bearer ${ended.access_token}` },
    });
    expect(endedAnswer.status).toBe(204);
    const fresh = await signInTokens(standIn, email);
    heldList = [callbackLink(fresh)];
    standIn.setFault({ target: "auth", mode: "slow", delayMs: 200 });
    onTestFinished(() => standIn.clearFaults());

    handleDeepLinks();
    // The view's read of the user starts while the new session is being set.
    await vi.waitFor(() =>
      expect(sent.some(({ url, headers }) => url.pathname === "/auth/v1/user" && headers.authorization === `Bearer ${fresh.access_token}`)).toBe(true),
    );
    const read = queryClient.fetchQuery({ ...userGet, retry: 0 });
    await broughtToFront();

    expect((await read).user.email).toBe(email);
    expect(JSON.parse(localStorage.getItem(SESSION_KEY)!).access_token).toBe(fresh.access_token);
    expect(reportError).not.toHaveBeenCalled();
  });

  it("of two links uses only the first", async () => {
    const first = await newAccount();
    const second = await newAccount();
    heldList = [callbackLink(first.tokens), callbackLink(second.tokens)];

    handleDeepLinks();
    await broughtToFront();

    const userId = storedUserId()!;
    expect(identifyUser).toHaveBeenCalledExactlyOnceWith(userId, first.email);
    expect(integrationRows(userId)).toEqual([expect.objectContaining({ notion_access_token: first.tokens.provider_token })]);
    expect(standIn.state.tables.integrations.some((row) => row.notion_access_token === second.tokens.provider_token)).toBe(false);
  });

  describe("a failed callback ends on the sign-in view, with no token in any report", () => {
    const allTokens = ["access_token", "refresh_token", "provider_token"];
    const incomplete = (missing: string[]) => (report: unknown[]) =>
      expect(report).toEqual(["Auth data incomplete.", { missing }]);
    const backEndError = (message: string) => (report: unknown[]) =>
      expect(report).toEqual([expect.objectContaining({ message })]);
    const cases: Array<{
      name: string;
      list: (tokens: CallbackTokens) => Promise<string[]> | string[];
      shown: string;
      report: (report: unknown[]) => void;
    }> = [
      {
        name: "the provider token missing",
        list: ({ access_token, refresh_token }) => [callbackLink({ access_token, refresh_token })],
        shown: "Unknown error.",
        report: incomplete(["provider_token"]),
      },
      {
        name: "a link of the scheme without a fragment",
        list: () => ["jotspark://notion.login-callback"],
        shown: "Unknown error.",
        report: incomplete(allTokens),
      },
      {
        name: "the back end's error report in place of tokens",
        list: async () => [await cancelledLink()],
        shown: "Unknown error.",
        report: incomplete(allTokens),
      },
      {
        name: "tokens the back end refuses",
        list: (tokens) => [callbackLink({ ...tokens, access_token: `${tokens.access_token.slice(0, -6)}AAAAAA` })],
        shown: "invalid JWT: unable to parse or verify signature, token signature is invalid",
        report: backEndError("invalid JWT: unable to parse or verify signature, token signature is invalid"),
      },
    ];

    it.each(cases)("$name", async ({ list, shown, report }) => {
      const { tokens } = await newAccount();
      heldList = await list(tokens);

      handleDeepLinks();
      await endsOnSignIn(shown);

      expect(vi.mocked(reportError).mock.calls).toHaveLength(1);
      report(vi.mocked(reportError).mock.calls[0]!);
      const reports = inspect(vi.mocked(reportError).mock.calls, { depth: 8, showHidden: true });
      for (const token of Object.values(tokens)) expect(reports).not.toContain(token);
      expect(storedUserId()).toBeUndefined();
      expect(identifyUser).not.toHaveBeenCalled();
      await vi.waitFor(() => expect(windowSteps()).toEqual(broughtForward));
    });

    it("a provider the back end does not know: the session is set, then the row write fails", async () => {
      const { tokens } = await newAccount();
      heldList = [callbackLink(tokens, "github")];

      handleDeepLinks();
      const message = 'invalid input value for enum integration_name: "github"';
      await endsOnSignIn(message);

      const userRead = sent.find((request) => request.url.pathname === "/auth/v1/user");
      expect(userRead?.headers.authorization).toBe(`Bearer ${tokens.access_token}`);
      expect(identifyUser).toHaveBeenCalledOnce();
      expect(vi.mocked(reportError).mock.calls).toEqual([[expect.objectContaining({ message })]]);
      const reports = inspect(vi.mocked(reportError).mock.calls, { depth: 8, showHidden: true });
      for (const token of Object.values(tokens)) expect(reports).not.toContain(token);
      // Left signed in, the user would be sent on past the sign-in view and never see the failure.
      expect(storedUserId()).toBeUndefined();
      await vi.waitFor(() => expect(windowSteps()).toEqual(broughtForward));
    });
  });

  it("reports a failure to ask for the held list and still takes links that arrive later", async () => {
    shell.handle("deep_link|get_current", () => {
      throw "deep-link state unavailable";
    });
    const { tokens } = await newAccount();

    handleDeepLinks();
    await vi.waitFor(() => {
      expect(shell.subscriptions.map((s) => s.event)).toContain("DeepLinkOpened");
      expect(reportError).toHaveBeenCalledWith(new Error("deep-link state unavailable"));
    });
    shell.broadcast("DeepLinkOpened", [callbackLink(tokens)]);
    await broughtToFront();

    expect(storedUserId()).toBeDefined();
  });
});
