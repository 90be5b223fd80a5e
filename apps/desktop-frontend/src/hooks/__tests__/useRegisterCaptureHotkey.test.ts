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

describe("hiding the capture window", () => {
  it("listens before the first show and hides the window on every loss of focus while the shortcut is mounted", async () => {
    shell = installFakeShell("main", ["quick-capture"]);
    const hook = renderHook(() => useRegisterCaptureHotkey("Control&Shift&K"));
    await waitFor(() => expect(hideListeners()).toHaveLength(1));
    await waitFor(() => expect(shell.shortcuts.has(SHORTCUT)).toBe(true));
    const hides = () => shell.callsOf("window|hide");

    for (const press of [1, 2, 3]) {
      shell.pressShortcut(SHORTCUT);
      await waitFor(() => expect(shell.callsOf("window|set_focus")).toHaveLength(press));
      shell.emitFromShell("WindowBlurred", "quick-capture");
      await waitFor(() => expect(hides()).toHaveLength(press));
    }
    // A loss of focus of another window hides nothing.
    shell.emitFromShell("WindowBlurred", "main");
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(hides()).toHaveLength(3);
    expect(hideListeners()).toHaveLength(1);

    hook.unmount();
    await waitFor(() => expect(hideListeners()).toEqual([]));
  });

  it("subscribes again at the next press when the subscription failed, and shows the window all the same", async () => {
    shell = installFakeShell("main", ["quick-capture"]);
    const listen = shell.handlers.get("event|listen")!;
    let refusals = 1;
    shell.handle("event|listen", (args, caller) => {
      if (refusals-- > 0) throw "listen refused";
      return listen(args, caller);
    });
    await mountAndPress();
    await waitFor(() => expect(hideListeners()).toHaveLength(1));
    expect(reportError).toHaveBeenCalledWith(new Error("listen refused"));
    expect(shell.callsOf("window|set_focus")).toEqual([{ label: "quick-capture" }]);

    shell.emitFromShell("WindowBlurred", "quick-capture");
    await waitFor(() => expect(shell.callsOf("window|hide")).toHaveLength(1));
  });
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

  it.each(["window|get_all_windows", "window|show", "window|set_focus"])("reports a failing %s", async (failing) => {
    shell = installFakeShell("main", ["quick-capture"]);
    shell.handle(failing, () => {
      throw `${failing} failed`;
    });
    await mountAndPress();

    await waitFor(() => expect(reportError).toHaveBeenCalledWith(new Error(`${failing} failed`)));
    expect(shell.callsOf("webview|create_webview_window")).toEqual([]);
  });
});
