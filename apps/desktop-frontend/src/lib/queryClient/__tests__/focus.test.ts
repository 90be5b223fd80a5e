import { focusManager, QueryObserver } from "@tanstack/react-query";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { userGet } from "../../../api/users";
import { type FakeShell, installFakeShell } from "../../__tests__/fakeShell";
import { trackWindowFocus } from "../focus";
import { queryClient } from "../index";

vi.mock("../../env", async () => ({ env: (await import("../../../__tests__/support/testEnv")).testEnv }));
vi.mock("../../errorReporting", () => ({ reportError: vi.fn(), setReportUser: vi.fn(), forgetReportUser: vi.fn() }));

// One page, one shell: the focus tracking is installed once, as when the modules load.
const shell: FakeShell = installFakeShell("quick-capture", ["main", "quick-capture"]);
trackWindowFocus();

beforeEach(async () => {
  vi.useFakeTimers();
  await shellSays("WindowFocused", "main");
});

afterEach(() => {
  queryClient.clear();
  vi.useRealTimers();
});

async function shellSays(event: "WindowFocused" | "WindowBlurred", label: string) {
  shell.emitFromShell(event, label);
  await vi.advanceTimersByTimeAsync(0);
}

it("counts the program as focused while any of its windows has the focus", async () => {
  // From the settings window to the capture window: still focused.
  await shellSays("WindowBlurred", "main");
  await shellSays("WindowFocused", "quick-capture");
  expect(focusManager.isFocused()).toBe(true);
  // Away to another program.
  await shellSays("WindowBlurred", "quick-capture");
  expect(focusManager.isFocused()).toBe(false);
});

it("re-reads the signed-in user every 30 s, but not while no window has the focus", async () => {
  const readUser = vi.fn(async () => ({ user: { id: "u" } }));
  const observer = new QueryObserver(queryClient, {
    queryKey: ["users", "get"],
    refetchInterval: userGet.refetchInterval as number,
    queryFn: readUser,
  });
  const unsubscribe = observer.subscribe(() => {});
  await vi.advanceTimersByTimeAsync(0);
  expect(readUser).toHaveBeenCalledTimes(1);

  await shellSays("WindowBlurred", "main");
  await vi.advanceTimersByTimeAsync(90_000);
  expect(readUser).toHaveBeenCalledTimes(1);

  await shellSays("WindowFocused", "main");
  await vi.advanceTimersByTimeAsync(30_000);
  expect(readUser).toHaveBeenCalledTimes(2);
  unsubscribe();
});
