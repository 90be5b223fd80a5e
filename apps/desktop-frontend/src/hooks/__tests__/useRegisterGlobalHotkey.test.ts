import { configure, renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { type FakeShell, installFakeShell } from "../../lib/__tests__/fakeShell";
import { reportError } from "../../lib/errorReporting";
import { BARE_KEY_PROBLEM } from "../../lib/hotkeys/keyCombination";
import { suspendShortcuts } from "../../lib/hotkeys/shortcutRegistrations";
import { type GlobalHotkey, useRegisterGlobalHotkey } from "../useRegisterGlobalHotkey";

vi.mock("../../lib/errorReporting", () => ({ reportError: vi.fn() }));

// A loaded machine answers slowly; every wait of this file has a generous ceiling.
configure({ asyncUtilTimeout: 10_000 });

const UNKNOWN_KEY = 'Couldn\'t register "CommandOrControl+IntlBackslash": unknown key name "IntlBackslash"';
const HELD = "CommandOrControl+Shift+L is held by another program";

let shell: FakeShell;

beforeEach(() => {
  vi.mocked(reportError).mockClear();
  shell = installFakeShell("main");
  shell.refusedShortcuts.set("CommandOrControl+IntlBackslash", UNKNOWN_KEY);
  shell.handle("global_shortcut|register", ({ shortcuts }) => {
    if (shortcuts.includes("CommandOrControl+Shift+L")) throw HELD;
    for (const shortcut of shortcuts) {
      if (shell.shortcuts.has(shortcut)) throw `${shortcut} is already registered`;
      shell.shortcuts.set(shortcut, {});
    }
    return null;
  });
});

const handler = () => {};
const shortcutCalls = () =>
  shell.calls.filter((call) => call.cmd.startsWith("global_shortcut|")).map((call) => [call.cmd.slice(16), call.args.shortcut ?? call.args.shortcuts]);

function mount(hotkey: string | null | undefined) {
  return renderHook(({ hotkey }) => useRegisterGlobalHotkey(hotkey, handler), { initialProps: { hotkey } });
}

// Lets the hook's queued steps run out.
async function settled(hook: { result: { current: GlobalHotkey } }, registered: string[]) {
  await waitFor(() => expect([...shell.shortcuts.keys()]).toEqual(registered));
  return hook.result.current.refusal;
}

describe("registering a stored combination", () => {
  it.each([
    ["Control&Shift&K", "CommandOrControl+Shift+K"],
    ["Meta&K", "Super+K"],
    ["F5", "F5"],
    ["MediaPlayPause", "MediaPlayPause"],
  ])("registers %s as %s", async (hotkey, accelerator) => {
    const hook = mount(hotkey);
    expect(await settled(hook, [accelerator])).toBeUndefined();
    expect(shortcutCalls()).toEqual([
      ["is_registered", accelerator],
      ["register", [accelerator]],
    ]);
  });

  it("does nothing while the combination is not known", async () => {
    const hook = mount(undefined);
    hook.rerender({ hotkey: null });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(shell.calls).toEqual([]);
  });

  it("replaces a registration an earlier page left in the shell", async () => {
    shell.shortcuts.set("CommandOrControl+Shift+K", { view: "an earlier page" });
    const hook = mount("Control&Shift&K");
    await waitFor(() => expect(shortcutCalls()).toHaveLength(3));
    expect(shortcutCalls()).toEqual([
      ["is_registered", "CommandOrControl+Shift+K"],
      ["unregister", ["CommandOrControl+Shift+K"]],
      ["register", ["CommandOrControl+Shift+K"]],
    ]);
    expect(await settled(hook, ["CommandOrControl+Shift+K"])).toBeUndefined();
  });

  it("moves to a new combination: the new one first, then the old one goes", async () => {
    const hook = mount("Control&Shift&K");
    await settled(hook, ["CommandOrControl+Shift+K"]);
    hook.rerender({ hotkey: "Alt&J" });
    expect(await settled(hook, ["Alt+J"])).toBeUndefined();
    expect(shortcutCalls().slice(2)).toEqual([
      ["is_registered", "Alt+J"],
      ["register", ["Alt+J"]],
      ["is_registered", "CommandOrControl+Shift+K"],
      ["unregister", ["CommandOrControl+Shift+K"]],
    ]);
  });

  it("removes the shortcut for the empty combination and when the view goes away", async () => {
    const hook = mount("Control&Shift&K");
    await settled(hook, ["CommandOrControl+Shift+K"]);
    hook.rerender({ hotkey: "" });
    await settled(hook, []);
    hook.rerender({ hotkey: "Alt&J" });
    await settled(hook, ["Alt+J"]);
    hook.unmount();
    await settled(hook, []);
  });
});

describe("a combination that cannot be registered", () => {
  it.each([
    ["an unknown key", "Control&IntlBackslash", UNKNOWN_KEY],
    ["a combination another program holds", "Control&Shift&L", HELD],
  ])("(%s) leaves the previous shortcut working and says why", async (_case, hotkey, reason) => {
    const hook = mount("Control&Shift&K");
    await settled(hook, ["CommandOrControl+Shift+K"]);
    hook.rerender({ hotkey });
    await waitFor(() => expect(hook.result.current.refusal).toEqual({ hotkey, reason, previousActive: true }));
    expect([...shell.shortcuts.keys()]).toEqual(["CommandOrControl+Shift+K"]);
    expect(reportError).toHaveBeenCalledWith(new Error(reason));

    // A later combination that works takes over, and the old one goes.
    hook.rerender({ hotkey: "Alt&J" });
    await waitFor(() => expect(hook.result.current.refusal).toBeUndefined());
    expect(await settled(hook, ["Alt+J"])).toBeUndefined();
  });

  it("says that no shortcut is active when there was none before", async () => {
    const hook = mount("Control&Shift&L");
    await waitFor(() => expect(hook.result.current.refusal).toEqual({ hotkey: "Control&Shift&L", reason: HELD, previousActive: false }));
    expect(shell.shortcuts.size).toBe(0);
  });
});

describe("a single key without a modifier", () => {
  it.each(["K", "7", "Space", "Enter", "Minus"])("%s is refused without asking the facility, stored or recorded", async (hotkey) => {
    const stored = mount(hotkey);
    await waitFor(() => expect(stored.result.current.refusal).toEqual({ hotkey, reason: BARE_KEY_PROBLEM, previousActive: false }));
    stored.unmount();

    const hook = mount("Control&Shift&K");
    await settled(hook, ["CommandOrControl+Shift+K"]);
    await expect(hook.result.current.record(hotkey)).resolves.toBe(false);
    await waitFor(() => expect(hook.result.current.refusal).toEqual({ hotkey, reason: BARE_KEY_PROBLEM, previousActive: true }));
    expect(shortcutCalls().filter(([, shortcut]) => [shortcut].flat().includes(hotkey))).toEqual([]);
    expect([...shell.shortcuts.keys()]).toEqual(["CommandOrControl+Shift+K"]);
  });
});

describe("recording a combination", () => {
  it("resolves once the new combination is in force, or says it was refused and keeps the old one", async () => {
    const hook = mount("Control&Shift&K");
    await settled(hook, ["CommandOrControl+Shift+K"]);
    await expect(hook.result.current.record("Control&Shift&L")).resolves.toBe(false);
    expect([...shell.shortcuts.keys()]).toEqual(["CommandOrControl+Shift+K"]);
    await expect(hook.result.current.record("Alt&J")).resolves.toBe(true);
    expect([...shell.shortcuts.keys()]).toEqual(["Alt+J"]);
    // The row that then comes back with it changes nothing.
    const calls = shortcutCalls().length;
    hook.rerender({ hotkey: "Alt&J" });
    await settled(hook, ["Alt+J"]);
    expect(shortcutCalls().slice(calls).map(([cmd]) => cmd)).toEqual(["is_registered"]);
  });

  it("lets every shortcut go while a recorder listens, and takes them back after", async () => {
    const capture = mount("Control&Shift&K");
    const clipboard = renderHook(({ hotkey }) => useRegisterGlobalHotkey(hotkey, () => {}), { initialProps: { hotkey: "Alt&V" } });
    await waitFor(() => expect([...shell.shortcuts.keys()].sort()).toEqual(["Alt+V", "CommandOrControl+Shift+K"]));

    const release = suspendShortcuts();
    await waitFor(() => expect(shell.shortcuts.size).toBe(0));
    // A row read meanwhile does not bring a shortcut back.
    capture.rerender({ hotkey: "Control&Shift&K" });
    release();
    release();
    await waitFor(() => expect([...shell.shortcuts.keys()].sort()).toEqual(["Alt+V", "CommandOrControl+Shift+K"]));

    // The capture combination recorded for the clipboard shortcut moves to it.
    const again = suspendShortcuts();
    await waitFor(() => expect(shell.shortcuts.size).toBe(0));
    again();
    await expect(clipboard.result.current.record("Control&Shift&K")).resolves.toBe(true);
    expect([...shell.shortcuts.keys()]).toEqual(["CommandOrControl+Shift+K"]);
    clipboard.unmount();
    capture.unmount();
    await waitFor(() => expect(shell.shortcuts.size).toBe(0));
  });

  it("puts a combination recorded while the shortcuts are let go in force when they come back", async () => {
    const hook = mount("Control&Shift&K");
    await settled(hook, ["CommandOrControl+Shift+K"]);
    const release = suspendShortcuts();
    const recorded = hook.result.current.record("Alt&J");
    await waitFor(() => expect(shell.shortcuts.size).toBe(0));
    release();
    await expect(recorded).resolves.toBe(true);
    expect([...shell.shortcuts.keys()]).toEqual(["Alt+J"]);
  });
});

describe("both shortcuts on one combination", () => {
  it("the later registration holds it, and the earlier hook's change does not take it away", async () => {
    const capture = mount("Control&Shift&K");
    await settled(capture, ["CommandOrControl+Shift+K"]);
    const clipboard = mount("Control&Shift&K");
    await waitFor(() => expect(shortcutCalls().filter(([cmd]) => cmd === "register")).toHaveLength(2));
    await settled(clipboard, ["CommandOrControl+Shift+K"]);

    capture.rerender({ hotkey: "Alt&J" });
    await waitFor(() => expect([...shell.shortcuts.keys()].sort()).toEqual(["Alt+J", "CommandOrControl+Shift+K"]));
    expect(shortcutCalls().filter(([cmd]) => cmd === "unregister")).toEqual([["unregister", ["CommandOrControl+Shift+K"]]]);
  });
});
