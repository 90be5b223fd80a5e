import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { type FakeShell, installFakeShell, settle } from "../../lib/__tests__/fakeShell";
import { reportError } from "../../lib/errorReporting";
import { LogInButton } from "../LogInButton";

vi.mock("../../lib/errorReporting", () => ({ reportError: vi.fn() }));

const Icon = () => <svg data-testid="icon" />;
let shell: FakeShell;

beforeEach(() => {
  vi.mocked(reportError).mockClear();
  shell = installFakeShell("main", ["main"]);
});

function showButton(action: () => unknown) {
  const logIn = vi.fn(action);
  render(<LogInButton logInFunction={logIn} Icon={Icon}>Sign in with Notion</LogInButton>);
  const button = screen.getByRole<HTMLButtonElement>("button", { name: "Sign in with Notion" });
  return { logIn, button };
}

// The shell's focus events of the program's windows, as when the user goes elsewhere and back.
const focusEvent = (event: "WindowFocused" | "WindowBlurred") => act(async () => {
  shell.emitFromShell(event, "main");
  await settle();
});

describe("LogInButton", () => {
  it.each([
    ["resolves", () => Promise.resolve()],
    ["returns nothing", () => undefined],
  ])("waits with a spinner after a click when the action %s, also when the window only gains the focus", async (_case, action) => {
    const { logIn, button } = showButton(action);
    expect(button.disabled).toBe(false);
    expect(screen.queryByTestId("icon")).not.toBeNull();

    fireEvent.click(button);
    await act(settle);
    await focusEvent("WindowFocused");
    fireEvent.click(button);

    expect(logIn).toHaveBeenCalledOnce();
    expect(button.disabled).toBe(true);
    expect(screen.queryByTestId("icon")).toBeNull();
    expect(screen.getByLabelText("Loading")).not.toBeNull();
    expect(reportError).not.toHaveBeenCalled();
  });

  it("can be pressed again once the user has left the program and come back", async () => {
    const { logIn, button } = showButton(() => Promise.resolve());
    fireEvent.click(button);
    await act(settle);
    await focusEvent("WindowBlurred");
    expect(button.disabled).toBe(true);

    await focusEvent("WindowFocused");
    expect(button.disabled).toBe(false);
    fireEvent.click(button);
    expect(logIn).toHaveBeenCalledTimes(2);
  });

  it("reports a failed action and can be pressed again", async () => {
    const { logIn, button } = showButton(() => Promise.reject(new Error("cannot start")));
    fireEvent.click(button);
    await act(settle);

    expect(vi.mocked(reportError).mock.calls).toEqual([[new Error("cannot start")]]);
    expect(button.disabled).toBe(false);
    expect(screen.queryByTestId("icon")).not.toBeNull();
    fireEvent.click(button);
    expect(logIn).toHaveBeenCalledTimes(2);
  });
});
