import { QueryClientProvider } from "@tanstack/react-query";
import { renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterAll, beforeEach, describe, expect, it, vi } from "vitest";
import { signInTokens, startBackEnd } from "../../__tests__/support/backEnd";
import { recordRequests } from "../../__tests__/support/wire";
import { type FakeShell, installFakeShell } from "../../lib/__tests__/fakeShell";
import { toast } from "sonner";
import { reportError } from "../../lib/errorReporting";

vi.mock("../../lib/env", async () => ({ env: (await import("../../__tests__/support/testEnv")).testEnv }));
vi.mock("../../lib/errorReporting", () => ({ reportError: vi.fn(), setReportUser: vi.fn(), forgetReportUser: vi.fn() }));
vi.mock("sonner", () => ({ toast: { error: vi.fn() } }));
vi.mock("../../lib/usageEvents", () => ({ captureUsageEvent: vi.fn(), identifyUser: vi.fn(), forgetUsageUser: vi.fn() }));

const backEnd = await startBackEnd();
const { standIn, supabase } = backEnd;
const { queryClient } = await import("../../lib/queryClient");
const { useMutationSignIn } = await import("../auth");

const SESSION_KEY = "sb-127-auth-token";
const sent = recordRequests();
let shell: FakeShell;

function wrapper({ children }: { children: ReactNode }) {
  return <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>;
}

beforeEach(() => {
  localStorage.clear();
  vi.mocked(reportError).mockClear();
  shell = installFakeShell("main");
});

afterAll(backEnd.close);

describe("useMutationSignIn", () => {
  it("when the browser cannot be opened: fails with the facility's error, says so, and keeps the stored session", async () => {
    const { error } = await supabase.auth.setSession(await signInTokens(standIn, "kept@example.com"));
    expect(error).toBeNull();
    shell.handle("opener|open_url", () => {
      throw "no default browser";
    });

    const signIn = renderHook(() => useMutationSignIn("notion"), { wrapper }).result.current;
    await expect(signIn.mutateAsync()).rejects.toThrow("no default browser");

    expect(localStorage.getItem(SESSION_KEY)).not.toBeNull();
    expect(toast.error).toHaveBeenCalledWith("no default browser");
  });

  it("when the browser opens: discards the stored session, opens the back end's sign-in page and succeeds", async () => {
    const { error } = await supabase.auth.setSession(await signInTokens(standIn, "again@example.com"));
    expect(error).toBeNull();
    shell.handle("opener|open_url", () => null);
    const pageAddress = window.location.href;
    sent.length = 0;

    await renderHook(() => useMutationSignIn("notion"), { wrapper }).result.current.mutateAsync();

    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(sent).toEqual([]);
    expect(window.location.href).toBe(pageAddress);
    expect(reportError).not.toHaveBeenCalled();

    const [{ url }] = shell.callsOf("opener|open_url");
    const opened = new URL(url);
    expect(`${opened.origin}${opened.pathname}`).toBe(`${standIn.url}/auth/v1/authorize`);
    expect(opened.searchParams.get("provider")).toBe("notion");
    expect(opened.searchParams.get("redirect_to")).toBe("jotspark://notion.login-callback");
    expect(opened.searchParams.has("code_challenge")).toBe(false);
    const page = await fetch(url);
    expect(page.status).toBe(200);
    expect(await page.text()).toContain("jotspark://notion.login-callback");
  });
});
