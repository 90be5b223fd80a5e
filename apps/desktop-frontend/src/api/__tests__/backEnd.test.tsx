import { isAuthSessionMissingError } from "@supabase/supabase-js";
import { QueryClientProvider } from "@tanstack/react-query";
import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterAll, beforeEach, describe, expect, it, vi } from "vitest";
import { signInTokens, startBackEnd, TEST_ANON_KEY } from "../../__tests__/support/backEnd";
import { testEnv } from "../../__tests__/support/testEnv";
import { recordRequests } from "../../__tests__/support/wire";
import { type FakeShell, installFakeShell, settle } from "../../lib/__tests__/fakeShell";
import { forgetReportUser, reportError, setReportUser } from "../../lib/errorReporting";
import { captureUsageEvent, forgetUsageUser } from "../../lib/usageEvents";

vi.mock("../../lib/env", async () => ({ env: (await import("../../__tests__/support/testEnv")).testEnv }));
vi.mock("../../lib/errorReporting", () => ({ reportError: vi.fn(), setReportUser: vi.fn(), forgetReportUser: vi.fn() }));
vi.mock("../../lib/usageEvents", () => ({ captureUsageEvent: vi.fn(), forgetUsageUser: vi.fn() }));

const backEnd = await startBackEnd();
const { standIn, supabase } = backEnd;
const { queryClient, queryKeys } = await import("../../lib/queryClient");
const { userGet, useMutationUserLogout } = await import("../users");
const { userDataGet, useMutationUserDataUpdate } = await import("../userData");
const { integrationsGet, integrationsList, integrationsListEnabled, useMutationIntegrationsUpdateOne } =
  await import("../integrations");

const SESSION_KEY = "sb-127-auth-token";
let shell: FakeShell;
let sent: ReturnType<typeof recordRequests>;
let userCount = 0;

function wrapper({ children }: { children: ReactNode }) {
  return <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>;
}

function hook<T>(use: () => T): T {
  return renderHook(use, { wrapper }).result.current;
}

// A fresh account, signed in on this page; returns its tokens and user id.
async function signIn() {
  const tokens = await signInTokens(standIn, `user${++userCount}@example.com`);
  const { data, error } = await supabase.auth.setSession(tokens);
  if (error) throw error;
  sent.length = 0;
  return { ...tokens, userId: data.user!.id };
}

function integrationRow(userId: string) {
  return standIn.state.tables.integrations.find((row) => row.user_id === userId && row.name === "notion");
}

beforeEach(() => {
  // Development builds write failed queries and writes to the console; that rule is tested apart.
  vi.spyOn(console, "error").mockImplementation(() => {});
  localStorage.clear();
  queryClient.clear();
  standIn.clearFaults();
  vi.mocked(captureUsageEvent).mockClear();
  vi.mocked(setReportUser).mockClear();
  shell = installFakeShell("main");
  sent = recordRequests();
});

afterAll(backEnd.close);

describe("requests on the wire", () => {
  it("sends each operation in the back end's published form", async () => {
    const { access_token, refresh_token, userId } = await signIn();
    standIn.state.tables.integrations.push({
      user_id: userId,
      name: "notion",
      enabled: true,
      notion_access_token: "ntn_old",
      notion_notes_database_id: null,
    });
    const anon = `Bearer ${TEST_ANON_KEY}`;
    const user = `Bearer ${access_token}`;
    const auth = { apikey: TEST_ANON_KEY, "x-supabase-api-version": "2024-01-01" };
    const read = { apikey: TEST_ANON_KEY, authorization: user, "accept-profile": "public" };
    const write = {
      apikey: TEST_ANON_KEY,
      authorization: user,
      "content-profile": "public",
      "content-type": "application/json",
    };
    const single = "application/vnd.pgrst.object+json";
    const cases: Array<{
      operation: string;
      run: () => Promise<unknown>;
      method: string;
      target: string;
      headers: Record<string, string>;
      // The "Prefer" values, however the client joins them.
      preferences?: string[];
      body?: unknown;
    }> = [
      {
        operation: "read the user",
        run: () => queryClient.fetchQuery(userGet),
        method: "GET",
        target: "/auth/v1/user",
        headers: { ...auth, authorization: user },
      },
      {
        operation: "read the settings row",
        run: () => queryClient.fetchQuery(userDataGet),
        method: "GET",
        target: "/rest/v1/user_data?select=*",
        headers: { ...read, accept: single },
      },
      {
        operation: "update the settings row",
        run: () => hook(useMutationUserDataUpdate).mutateAsync({ theme: "dark" }),
        method: "PATCH",
        target: `/rest/v1/user_data?user_id=eq.${userId}&select=*`,
        headers: write,
        preferences: ["return=representation"],
        body: { theme: "dark" },
      },
      {
        operation: "read one integration",
        run: () => queryClient.fetchQuery(integrationsGet("notion")),
        method: "GET",
        target: "/rest/v1/integrations?select=*&name=eq.notion",
        headers: { ...read, accept: single },
      },
      {
        operation: "read integrations",
        run: () => queryClient.fetchQuery(integrationsList),
        method: "GET",
        target: "/rest/v1/integrations?select=*",
        headers: read,
      },
      {
        operation: "read enabled integrations",
        run: () => queryClient.fetchQuery(integrationsListEnabled),
        method: "GET",
        target: "/rest/v1/integrations?select=*&enabled=eq.true",
        headers: read,
      },
      {
        operation: "write an integration",
        run: () =>
          hook(useMutationIntegrationsUpdateOne).mutateAsync({
            user_id: userId,
            name: "notion",
            notion_notes_database_id: "db-1",
          }),
        method: "POST",
        target: "/rest/v1/integrations?on_conflict=user_id,name&select=*",
        headers: write,
        preferences: ["resolution=merge-duplicates", "return=representation"],
        body: { user_id: userId, name: "notion", notion_notes_database_id: "db-1" },
      },
      {
        operation: "refresh the session",
        run: () => supabase.auth.refreshSession(),
        method: "POST",
        target: "/auth/v1/token?grant_type=refresh_token",
        headers: { ...auth, authorization: anon },
        body: { refresh_token },
      },
    ];
    for (const { operation, run, method, target, headers, preferences, body } of cases) {
      sent.length = 0;
      await run();
      const [path] = target.split("?");
      const request = sent.find((r) => r.url.pathname === path && r.method === method);
      expect(request, operation).toBeDefined();
      expect(request!.url.pathname + decodeURIComponent(request!.url.search), operation).toBe(target);
      expect(request!.headers, operation).toMatchObject(headers);
      if (preferences) expect(request!.headers.prefer.split(",").map((p) => p.trim()), operation).toEqual(preferences);
      if (body !== undefined) expect(JSON.parse(request!.body), operation).toEqual(body);
    }

    // Signing out uses the refreshed session's token.
    const refreshed = JSON.parse(localStorage.getItem(SESSION_KEY)!).access_token;
    sent.length = 0;
    await hook(useMutationUserLogout).mutateAsync();
    const signOut = sent.find((r) => r.url.pathname === "/auth/v1/logout")!;
    expect(signOut.method).toBe("POST");
    expect(signOut.url.search).toBe("?scope=global");
    expect(signOut.headers).toMatchObject({ ...auth, authorization: `Bearer ${refreshed}` });
  });

  it("keeps the session under the key named after the back end's first host label", async () => {
    const { access_token, refresh_token } = await signIn();
    expect(Object.keys(localStorage)).toEqual([SESSION_KEY]);
    expect(JSON.parse(localStorage.getItem(SESSION_KEY)!)).toMatchObject({
      access_token,
      refresh_token,
      token_type: "bearer",
      expires_in: expect.any(Number),
      expires_at: expect.any(Number),
      user: { id: expect.any(String) },
    });
  });
});

describe("userGet", () => {
  it("returns the signed-in user and hands id and e-mail to error reporting", async () => {
    const { userId } = await signIn();
    const { user } = await queryClient.fetchQuery(userGet);
    expect(user.id).toBe(userId);
    expect(setReportUser).toHaveBeenCalledWith({ id: userId, email: `user${userCount}@example.com` });
  });

  it("fails without a request when no one is signed in", async () => {
    await expect(queryClient.fetchQuery({ ...userGet, retry: 0 })).rejects.toThrow("Auth session missing!");
    expect(sent).toEqual([]);
    expect(setReportUser).not.toHaveBeenCalled();
  });

  it("tries once more without waiting when no one is signed in", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    try {
      const outcome = queryClient.fetchQuery(userGet).then(
        () => "signed in",
        (error: Error) => error.message,
      );
      // A tenth of the second that other failures wait before their retry.
      await vi.advanceTimersByTimeAsync(100);
      expect(await Promise.race([outcome, "still waiting"])).toBe("Auth session missing!");
    } finally {
      vi.useRealTimers();
    }
    expect(queryClient.getQueryState(userGet.queryKey)?.fetchFailureCount).toBe(2);
    expect(sent).toEqual([]);
  });
});

describe("single-row reads", () => {
  it.each([
    ["the settings row, when the back end holds none", () => queryClient.fetchQuery(userDataGet)],
    ["an integration that does not exist", () => queryClient.fetchQuery(integrationsGet("notion"))],
  ])("fail for %s", async (_case, read) => {
    const { userId } = await signIn();
    standIn.state.tables.user_data = standIn.state.tables.user_data.filter((row) => row.user_id !== userId);
    await expect(read()).rejects.toMatchObject({ code: "PGRST116" });
  });

  it.each([
    ["signed out: as being signed out, without a request, which is not reported", false],
    ["signed in: as the back end's error, which is reported", true],
  ])("of the settings row that find none fail in a production build, %s", async (_case, signedIn) => {
    if (signedIn) {
      const { userId } = await signIn();
      standIn.state.tables.user_data = standIn.state.tables.user_data.filter((row) => row.user_id !== userId);
    }
    vi.mocked(reportError).mockClear();
    Object.assign(testEnv, { IS_DEV: false, IS_PROD: true });
    try {
      const error = await queryClient.fetchQuery(userDataGet).catch((failure: unknown) => failure);
      expect(sent.some((request) => request.url.pathname === "/rest/v1/user_data")).toBe(signedIn);
      expect(isAuthSessionMissingError(error)).toBe(!signedIn);
      expect(vi.mocked(reportError).mock.calls).toEqual(signedIn ? [[error]] : []);
    } finally {
      Object.assign(testEnv, { IS_DEV: true, IS_PROD: false });
    }
  });

  it("enabled integrations hold only the rows that receive notes", async () => {
    const { userId } = await signIn();
    standIn.state.tables.integrations.push(
      { user_id: userId, name: "notion", enabled: false, notion_access_token: "t", notion_notes_database_id: null },
    );
    expect(await queryClient.fetchQuery(integrationsListEnabled)).toEqual([]);
    expect(await queryClient.fetchQuery(integrationsList)).toHaveLength(1);
  });
});

describe("useMutationUserDataUpdate", () => {
  it.each([
    ["the theme", { theme: "dark" }, "dark"],
    ["another column", { typography_size: "lg" }, "light"],
  ])("saving %s updates the row, then emits UserDataUpdated with the local theme copy in place", async (_case, changes, themeCopy) => {
    const { userId } = await signIn();
    localStorage.setItem("theme", "light");
    const cachedRow = { user_id: userId, theme: "light" };
    queryClient.setQueryData(queryKeys.user_data.get(), cachedRow);
    let themeAtEmit: string | null = "not emitted";
    shell.handle("event|emit", ({ event }) => {
      if (event === "UserDataUpdated") themeAtEmit = localStorage.getItem("theme");
      return null;
    });

    const row = await hook(useMutationUserDataUpdate).mutateAsync(changes);
    await settle();

    expect(row).toMatchObject({ user_id: userId, ...changes });
    expect(standIn.state.tables.user_data.find((r) => r.user_id === userId)).toMatchObject(changes);
    expect(themeAtEmit).toBe(themeCopy);
    expect(captureUsageEvent).toHaveBeenCalledWith("user_data_updated", changes);
    expect(queryClient.getQueryData(queryKeys.user_data.get())).toBe(cachedRow);
  });

  it("fails with the row-count rule when no row was updated, and changes nothing locally", async () => {
    const { userId } = await signIn();
    standIn.state.tables.user_data = standIn.state.tables.user_data.filter((row) => row.user_id !== userId);
    localStorage.setItem("theme", "light");

    await expect(hook(useMutationUserDataUpdate).mutateAsync({ theme: "dark" })).rejects.toThrow(
      "Unexpected length of user data rows.",
    );
    await settle();

    expect(localStorage.getItem("theme")).toBe("light");
    expect(shell.callsOf("event|emit")).toEqual([]);
    expect(captureUsageEvent).not.toHaveBeenCalled();
  });
});

describe("a settings save while the page reports no network", () => {
  it("waits, and is sent when the network is back", async () => {
    const { userId } = await signIn();
    const save = renderHook(() => useMutationUserDataUpdate(), { wrapper }).result;
    act(() => void window.dispatchEvent(new Event("offline")));
    const saved = save.current.mutateAsync({ note_background_opacity: 35 });
    await settle();
    expect(sent).toEqual([]);

    act(() => void window.dispatchEvent(new Event("online")));
    await saved;
    expect(sent.map((r) => r.method)).toEqual(["GET", "PATCH"]);
    expect(standIn.state.tables.user_data.find((r) => r.user_id === userId)).toMatchObject({
      note_background_opacity: 35,
    });
  });
});

describe("useMutationIntegrationsUpdateOne", () => {
  it.each([
    [
      "a database choice keeps the access token",
      { notion_notes_database_id: "db-new" },
      { notion_access_token: "ntn_old", notion_notes_database_id: "db-new" },
    ],
    [
      "a new access token keeps the database",
      { notion_access_token: "ntn_new" },
      { notion_access_token: "ntn_new", notion_notes_database_id: "db-old" },
    ],
  ])("merges on user and name: %s", async (_case, change, expected) => {
    const { userId } = await signIn();
    standIn.state.tables.integrations.push({
      user_id: userId,
      name: "notion",
      enabled: true,
      notion_access_token: "ntn_old",
      notion_notes_database_id: "db-old",
    });
    queryClient.setQueryData(queryKeys.integration.listEnabled(), []);

    await hook(useMutationIntegrationsUpdateOne).mutateAsync({ user_id: userId, name: "notion", ...change });
    await settle();

    expect(integrationRow(userId)).toMatchObject(expected);
    expect(queryClient.getQueryState(queryKeys.integration.listEnabled())?.isInvalidated).toBe(true);
    expect(shell.callsOf("event|emit")).toEqual([{ event: "IntegrationsUpdated" }]);
  });
});

describe("useMutationUserLogout", () => {
  it.each([
    ["the back end ends the sessions", undefined, false],
    ["the session is already unknown (401)", { mode: "status", status: 401 }, false],
    ["the session is already unknown (403)", { mode: "status", status: 403 }, false],
    ["the session is already unknown (404)", { mode: "status", status: 404 }, false],
    ["the back end fails (500)", { mode: "status", status: 500 }, true],
    ["the back end cannot be reached", { mode: "down" }, true],
  ])("when %s, still emits LogOut, clears the cache and forgets the user in reports and events", async (_case, fault, sessionKept) => {
    await signIn();
    vi.mocked(forgetReportUser).mockClear();
    vi.mocked(forgetUsageUser).mockClear();
    queryClient.setQueryData(queryKeys.user_data.get(), { user_id: "x" });
    if (fault) standIn.setFault({ target: "auth", ...fault });

    await hook(useMutationUserLogout).mutateAsync();
    await settle();

    expect(localStorage.getItem(SESSION_KEY) !== null).toBe(sessionKept);
    expect(shell.callsOf("event|emit")).toEqual([{ event: "LogOut" }]);
    expect(forgetReportUser).toHaveBeenCalledOnce();
    expect(forgetUsageUser).toHaveBeenCalledOnce();
    // The seeded entry is gone. Where the session survived, the route re-check that follows may
    // already have read the row again from the back end.
    expect(queryClient.getQueryData(queryKeys.user_data.get())).not.toEqual({ user_id: "x" });
  });
});
