import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { reportError } from "../../lib/errorReporting";
import { LogInButton } from "../LogInButton";

vi.mock("../../lib/errorReporting", () => ({ reportError: vi.fn() }));

const Icon = () => <svg data-testid="icon" />;

beforeEach(() => vi.mocked(reportError).mockClear());

describe("LogInButton", () => {
  it.each([
    ["resolves", () => Promise.resolve(), []],
    ["returns nothing", () => undefined, []],
    ["rejects", () => Promise.reject(new Error("cannot start")), [[new Error("cannot start")]]],
  ])("stays disabled with a spinner after one click when the action %s", async (_case, action, reports) => {
    const logIn = vi.fn(action);
    render(<LogInButton logInFunction={logIn} Icon={Icon}>Sign in with Notion</LogInButton>);
    const button = screen.getByRole<HTMLButtonElement>("button", { name: "Sign in with Notion" });
    expect(button.disabled).toBe(false);
    expect(screen.queryByTestId("icon")).not.toBeNull();

    fireEvent.click(button);
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    fireEvent.click(button);

    expect(logIn).toHaveBeenCalledOnce();
    expect(button.disabled).toBe(true);
    expect(screen.queryByTestId("icon")).toBeNull();
    expect(screen.getByLabelText("Loading")).not.toBeNull();
    expect(vi.mocked(reportError).mock.calls).toEqual(reports);
  });
});
