import { configure, renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { type FakeShell, installFakeShell } from "../../lib/__tests__/fakeShell";
import { reportError } from "../../lib/errorReporting";
import { useRegisterCaptureHotkey } from "../useRegisterCaptureHotkey";

vi.mock("../../lib/errorReporting", () => ({ reportError: vi.fn() }));

// A loaded machine answers slowly; every wait of this file has a generous ceiling.
configure({ asyncUtilTimeout: 10_000 });

const SHORTCUT = "CommandOrControl+Shift+K";
const WINDOW_CALLS = /^(window\|(get_all_windows|show|set_focus)|webview\|create_webview_window)$/;

let shell: FakeShell;

async function mountAndPress(): Promise<void> {
  renderHook(() => useRegisterCaptureHotkey("Control&Shift&K"));
  await waitFor(() => expect(shell.shortcuts.has(SHORTCUT)).toBe(true));
  expect(shell.pressShortcut(SHORTCUT)).toBe(true);
}

const windowCalls = () =>
  shell.calls.filter((call) => WINDOW_CALLS.test(call.cmd)).map((call) => [call.cmd, call.args.label]);
const hideListeners = () => shell.subscriptions.filter((s) => s.event === "WindowBlurred" && s.target.kind !== "Any");

beforeEach(() => {
  vi.mocked(reportError).mockClear();
});

describe("a press of the capture shortcut", () => {
  it("sends the show and the focus of an existing window ahead of the find, without waiting for it", async () => {
    shell = installFakeShell("main", ["quick-capture"]);
    let answerFind = () => {};
    shell.handle("window|get_all_windows", () => new Promise((resolve) => (answerFind = () => resolve([...shell.windows.keys()]))));
    await mountAndPress();

    await waitFor(() =>
      expect(windowCalls()).toEqual([
        ["window|show", "quick-capture"],
        ["window|set_focus", "quick-capture"],
        ["window|get_all_windows", undefined],
      ]),
    );
    answerFind();
    await waitFor(() => expect(hideListeners()).toHaveLength(1));
    expect(shell.callsOf("webview|create_webview_window")).toEqual([]);
    expect(reportError).not.toHaveBeenCalled();
  });

  it("requests the window when there is none, then shows and focuses it, reporting nothing", async () => {
    shell = installFakeShell("main");
    await mountAndPress();

    await waitFor(() => expect(hideListeners()).toHaveLength(1));
    expect(windowCalls()).toEqual([
      ["window|show", "quick-capture"],
      ["window|set_focus", "quick-capture"],
      ["window|get_all_windows", undefined],
      ["webview|create_webview_window", "quick-capture"],
      ["window|show", "quick-capture"],
      ["window|set_focus", "quick-capture"],
    ]);
    expect(shell.windows.get("quick-capture")).toMatchObject({ visible: false, center: true });
    expect(reportError).not.toHaveBeenCalled();
  });

  it.each(["window|get_all_windows", "window|show", "window|set_focus"])(
    "reports a failing %s and binds no hide listener",
    async (failing) => {
      shell = installFakeShell("main", ["quick-capture"]);
      shell.handle(failing, () => {
        throw `${failing} failed`;
      });
      await mountAndPress();

      await waitFor(() => expect(reportError).toHaveBeenCalledWith(new Error(`${failing} failed`)));
      expect(hideListeners()).toEqual([]);
      expect(shell.callsOf("webview|create_webview_window")).toEqual([]);
    },
  );
});
