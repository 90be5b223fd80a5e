import { describe, expect, it } from "vitest";
import {
  BARE_KEY_PROBLEM,
  hotkeyProblem,
  hotkeyToAccelerator,
  hotkeyToKeys,
  KeyToAcceleratorKeyMap,
  keysToHotkey,
} from "../keyCombination";

describe("key combinations", () => {
  it.each([
    ["Control&Shift&K", "CommandOrControl+Shift+K"],
    ["Meta&K", "Super+K"],
    ["Control&K", "CommandOrControl+K"],
    ["Alt&Shift&Space", "Alt+Shift+Space"],
    ["Shift&Shift&K", "Shift+Shift+K"],
    ["K", "K"],
    ["K&Shift", "K+Shift"],
    ["Control&IntlBackslash", "CommandOrControl+IntlBackslash"],
    // Names are matched whole: a look-alike or an inherited property name passes unchanged.
    ["control&toString&constructor", "control+toString+constructor"],
  ])("%s registers as %s", (hotkey, accelerator) => {
    expect(hotkeyToAccelerator(hotkey)).toBe(accelerator);
  });

  it.each([
    [null, []],
    [undefined, []],
    ["", []],
    ["Control&Shift&K", ["Control", "Shift", "K"]],
    ["Minus", ["Minus"]],
  ])("%j reads as the keys %j", (hotkey, keys) => {
    expect(hotkeyToKeys(hotkey)).toEqual(keys);
  });

  it("stores the keys joined with & and reads them back", () => {
    expect(keysToHotkey([])).toBe("");
    expect(keysToHotkey(["Control", "Shift", "K"])).toBe("Control&Shift&K");
    expect(hotkeyToKeys(keysToHotkey(["Alt", "ArrowUp"]))).toEqual(["Alt", "ArrowUp"]);
  });

  it("maps exactly Control and Meta", () => {
    expect({ ...KeyToAcceleratorKeyMap }).toEqual({ Control: "CommandOrControl", Meta: "Super" });
  });

  it.each([
    ["K", BARE_KEY_PROBLEM],
    ["7", BARE_KEY_PROBLEM],
    ["Space", BARE_KEY_PROBLEM],
    ["Enter", BARE_KEY_PROBLEM],
    ["Numpad1", BARE_KEY_PROBLEM],
    ["F1", undefined],
    ["F24", undefined],
    ["MediaPlayPause", undefined],
    ["AudioVolumeMute", undefined],
    ["Control&K", undefined],
    ["Shift&Space", undefined],
    // Left to the facility, which refuses what it cannot read.
    ["Shift", undefined],
    ["", undefined],
  ])("%j as a shortcut: %s", (hotkey, problem) => {
    expect(hotkeyProblem(hotkey)).toBe(problem);
  });
});
