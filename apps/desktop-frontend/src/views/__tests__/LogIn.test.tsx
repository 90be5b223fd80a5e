import { QueryClientProvider } from "@tanstack/react-query";
import { RouterProvider } from "@tanstack/react-router";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterAll, beforeEach, describe, expect, it, vi } from "vitest";
import { signInTokens, startBackEnd } from "../../__tests__/support/backEnd";
import { testEnv } from "../../__tests__/support/testEnv";
import { type FakeShell, installFakeShell, settle } from "../../lib/__tests__/fakeShell";

vi.mock("../../lib/env", async () => ({ env: (await import("../../__tests__/support/testEnv")).testEnv }));
vi.mock("../../lib/errorReporting", () => ({ reportError: vi.fn(), setReportUser: vi.fn(), forgetReportUser: vi.fn() }));
vi.mock("../../lib/usageEvents", () => ({ captureUsageEvent: vi.fn(), identifyUser: vi.fn(), forgetUsageUser: vi.fn() }));

const backEnd = await startBackEnd();
// Signed out, the guard's read of the settings row fails and the sign-in view is shown. Keep that
// expected failure off the console.
testEnv.IS_DEV = false;
const { queryClient } = await import("../../lib/queryClient");
const { router } = await import("../../router");
const { handleDeepLinks } = await import("../../deepLinks");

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

describe("signing in again", () => {
  let accounts = 0;
  beforeEach(() => localStorage.clear());
  const signInButton = () => screen.getByRole<HTMLButtonElement>("button", { name: /Sign in with Notion/ });
  const buttonUsable = () => vi.waitFor(() => expect(signInButton().disabled).toBe(false));
  const opened = () => shell.callsOf("opener|open_url").length;

  // What the browser is sent back with: the tokens of a new sign-in, or the back end's report of
  // a sign-in the user cancelled.
  async function callback(action: "continue" | "cancel"): Promise<string> {
    if (action === "continue") {
      const tokens = await signInTokens(backEnd.standIn, `again${++accounts}@example.com`);
      return `jotspark://notion.login-callback#${new URLSearchParams({ ...tokens, token_type: "bearer" })}`;
    }
    const answer = await fetch(`${backEnd.standIn.url}/auth/v1/authorize`, {
      method: "POST",
      body: new URLSearchParams({ provider: "notion", redirect_to: "jotspark://notion.login-callback", action }),
      redirect: "manual",
    });
    return answer.headers.get("location")!;
  }
  const arrives = async (link: string) =>
    act(async () => {
      shell.broadcast("DeepLinkOpened", [link]);
      await settle();
    });

  it.each([
    [
      "the browser could not be opened",
      async () => {
        await buttonUsable();
      },
    ],
    [
      "the user cancelled in the browser",
      async () => {
        await arrives(await callback("cancel"));
        await vi.waitFor(() => expect(screen.getByRole("alert").textContent).toContain("Unknown error."));
        await buttonUsable();
      },
    ],
    [
      "the user came back without finishing",
      async () => {
        shell.emitFromShell("WindowBlurred", "main");
        shell.emitFromShell("WindowFocused", "main");
        await buttonUsable();
      },
    ],
  ])("after %s the button starts a new sign-in, and a link that arrives later signs the user in", async (name, afterFirst) => {
    let opens = 0;
    shell.handle("opener|open_url", () => {
      if (++opens === 1 && name.includes("could not be opened")) throw "no default browser";
      return null;
    });
    shell.handle("deep_link|get_current", () => null);
    handleDeepLinks();
    await vi.waitFor(() => expect(shell.subscriptions.map((s) => s.event)).toContain("DeepLinkOpened"));
    await showSignIn("");

    fireEvent.click(signInButton());
    await vi.waitFor(() => expect(opened()).toBe(1));
    await afterFirst();
    fireEvent.click(signInButton());
    await vi.waitFor(() => expect(opened()).toBe(2));
    expect(signInButton().disabled).toBe(true);

    await arrives(await callback("continue"));
    await vi.waitFor(() => expect(router.state.location.pathname).toBe("/"), { timeout: 10_000 });
  });
});
