import { QueryClientProvider } from "@tanstack/react-query";
import { RouterProvider } from "@tanstack/react-router";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startBackEnd } from "../../__tests__/support/backEnd";
import { testEnv } from "../../__tests__/support/testEnv";
import { type FakeShell, installFakeShell } from "../../lib/__tests__/fakeShell";

vi.mock("../../lib/env", async () => ({ env: (await import("../../__tests__/support/testEnv")).testEnv }));
vi.mock("../../lib/errorReporting", () => ({ reportError: vi.fn(), setReportUser: vi.fn(), forgetReportUser: vi.fn() }));
vi.mock("../../lib/usageEvents", () => ({ captureUsageEvent: vi.fn(), identifyUser: vi.fn(), forgetUsageUser: vi.fn() }));

const backEnd = await startBackEnd();
// Signed out, the guard's read of the settings row fails and the sign-in view is shown. Keep that
// expected failure off the console.
testEnv.IS_DEV = false;
const { queryClient } = await import("../../lib/queryClient");
const { router } = await import("../../router");

let shell: FakeShell;
// The router restores the scroll position on each navigation; jsdom has no scrolling.
window.scrollTo = () => {};

async function showSignIn(error: string) {
  render(
    <QueryClientProvider client={queryClient}>
      <RouterProvider router={router} />
    </QueryClientProvider>,
  );
  await act(() => router.navigate({ to: "/login", search: { error, redirect: "" } }));
  await screen.findByRole("heading", { name: "Jotspark" });
}

beforeEach(() => {
  queryClient.clear();
  shell = installFakeShell("main");
});

afterAll(backEnd.close);

describe("LogIn", () => {
  it.each([
    ["Unknown error.", ["An error has occurred.", "Unknown error."]],
    ["", undefined],
  ])("with error %j shows the error block %j", async (error, block) => {
    await showSignIn(error);
    const alert = screen.queryByRole("alert");
    expect(alert && [...alert.children].map((line) => line.textContent)).toEqual(block ?? null);
  });

  it("starts the sign-in with Notion in the browser from its button", async () => {
    shell.handle("opener|open_url", () => null);
    await showSignIn("");
    const button = screen.getByRole<HTMLButtonElement>("button", { name: "Sign in with Notion" });
    expect(button.querySelector("svg")).not.toBeNull();

    fireEvent.click(button);
    await act(() => vi.waitFor(() => expect(shell.callsOf("opener|open_url")).toHaveLength(1)));

    const opened = new URL(shell.callsOf("opener|open_url")[0].url);
    expect(`${opened.origin}${opened.pathname}`).toBe(`${testEnv.SUPABASE_URL}/auth/v1/authorize`);
    expect(opened.searchParams.get("provider")).toBe("notion");
    expect(opened.searchParams.get("redirect_to")).toBe("jotspark://notion.login-callback");
    expect(button.disabled).toBe(true);
  });
});
