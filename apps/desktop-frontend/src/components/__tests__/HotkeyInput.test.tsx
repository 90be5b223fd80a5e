import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { HotkeyInput, recordedKeyName } from "../HotkeyInput";

type Key = { key: string; code?: string; repeat?: boolean };

const CONTROL: Key = { key: "Control", code: "ControlLeft" };
const SHIFT: Key = { key: "Shift", code: "ShiftRight" };
const META: Key = { key: "Meta", code: "MetaLeft" };
const letter = (value: string): Key => ({ key: value.toLowerCase(), code: `Key${value}` });

function renderRecorder(initialHotkey?: string[]) {
  const onSave = vi.fn<(keys: string[]) => void>();
  render(<HotkeyInput label="Quick capture shortcut" initialHotkey={initialHotkey} onSave={onSave} />);
  const field = screen.getByRole<HTMLInputElement>("textbox");
  return { onSave, field };
}

function press(field: HTMLElement, keys: Key[]) {
  const events = keys.map((key) => fireEvent.keyDown(field, key));
  return events;
}

const caps = () => Array.from(document.querySelectorAll("kbd"), (kbd) => kbd.textContent);

describe("recorded key names", () => {
  it.each([
    [{ key: "Control", code: "ControlRight" }, "Control"],
    [{ key: "Alt", code: "AltLeft" }, "Alt"],
    [{ key: "Meta", code: "MetaRight" }, "Meta"],
    // The physical key, whatever the layout types there.
    [{ key: "q", code: "KeyA" }, "A"],
    [{ key: "&", code: "Digit1" }, "1"],
    [{ key: " ", code: "Space" }, "Space"],
    [{ key: "ß", code: "Minus" }, "Minus"],
    [{ key: "ArrowUp", code: "ArrowUp" }, "ArrowUp"],
    [{ key: "1", code: "Numpad1" }, "Numpad1"],
    [{ key: "<", code: "IntlBackslash" }, "IntlBackslash"],
    [{ key: "F5", code: "" }, "F5"],
  ])("%j is recorded as %s", (event, name) => {
    expect(recordedKeyName(event)).toBe(name);
  });
});

describe("HotkeyInput", () => {
  it.each([
    ["Control, Shift, K", [CONTROL, SHIFT, letter("K")], ["Control", "Shift", "K"]],
    ["four keys keep the first two and the last", [letter("A"), letter("B"), letter("C"), letter("D")], ["A", "B", "D"]],
    ["a repeated modifier is kept twice", [SHIFT, SHIFT, letter("K")], ["Shift", "Shift", "K"]],
    ["the key before a modifier keeps its place", [letter("K"), SHIFT], ["K", "Shift"]],
    ["a held key counts once", [META, letter("K"), { ...letter("K"), repeat: true }], ["Meta", "K"]],
    ["Backspace empties the list and recording goes on", [CONTROL, { key: "Backspace", code: "Backspace" }, letter("J")], ["J"]],
    ["Delete empties the list", [CONTROL, letter("K"), { key: "Delete", code: "Delete" }], []],
  ])("records %s", (_case, keys, recorded) => {
    const { field, onSave } = renderRecorder();
    act(() => field.focus());
    const events = press(field, keys);
    // Nothing is typed and Tab would not move the focus: every key's default action is prevented.
    expect(events.every((notCancelled) => notCancelled === false)).toBe(true);
    expect(caps()).toEqual(recorded);
    act(() => field.blur());
    expect(onSave.mock.calls).toEqual([[recorded]]);
    expect(field.value).toBe("");
  });

  it.each(["Escape", "Enter"])("%s ends recording and saves", (key) => {
    const { field, onSave } = renderRecorder();
    act(() => field.focus());
    press(field, [CONTROL, letter("K"), { key, code: key }]);
    expect(document.activeElement).not.toBe(field);
    expect(onSave.mock.calls).toEqual([[["Control", "K"]]]);
  });

  it("records nothing while it does not have the focus", () => {
    const { field } = renderRecorder(["Alt", "Space"]);
    expect(fireEvent.keyDown(field, letter("K"))).toBe(true);
    expect(caps()).toEqual(["Alt", "Space"]);
  });

  it("saves the unchanged list each time it is left", () => {
    const { field, onSave } = renderRecorder(["Control", "Shift", "K"]);
    act(() => field.focus());
    act(() => field.blur());
    act(() => field.focus());
    act(() => field.blur());
    expect(onSave.mock.calls).toEqual([[["Control", "Shift", "K"]], [["Control", "Shift", "K"]]]);
  });

  it("shows the placeholder, the hint while listening, and key caps joined by +", () => {
    const { field } = renderRecorder();
    expect(screen.getByText("Press a key combination to register")).toBeTruthy();
    expect(screen.queryByText("(press up to 3 keys)")).toBeNull();
    act(() => field.focus());
    expect(screen.getByText("(press up to 3 keys)")).toBeTruthy();
    expect(screen.queryByRole("button")).toBeNull();
    press(field, [CONTROL, letter("K")]);
    expect(field.parentElement!.textContent).toContain("Control+K");
    expect(screen.getByRole("button", { name: "Clear" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Save" })).toBeTruthy();
    act(() => field.blur());
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("Clear empties the list and keeps listening; Save leaves the field, which saves", () => {
    const { field, onSave } = renderRecorder();
    act(() => field.focus());
    press(field, [CONTROL, letter("K")]);

    // The press itself is swallowed, so the field keeps the focus until the button acts.
    expect(fireEvent.mouseDown(screen.getByRole("button", { name: "Clear" }))).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    expect(caps()).toEqual([]);
    expect(document.activeElement).toBe(field);
    expect(onSave).not.toHaveBeenCalled();

    press(field, [letter("J")]);
    expect(fireEvent.mouseDown(screen.getByRole("button", { name: "Save" }))).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(document.activeElement).not.toBe(field);
    expect(onSave.mock.calls).toEqual([[["J"]]]);
  });

  it("clearing and leaving saves the empty list", () => {
    const { field, onSave } = renderRecorder(["Control", "K"]);
    act(() => field.focus());
    press(field, [{ key: "Backspace", code: "Backspace" }]);
    act(() => field.blur());
    expect(onSave.mock.calls).toEqual([[[]]]);
    expect(screen.getByText("Press a key combination to register")).toBeTruthy();
  });

  it("shows why the combination is not in force", () => {
    render(<HotkeyInput label="Clipboard capture shortcut" onSave={() => {}} problem="Refused: taken." />);
    expect(screen.getByRole("alert").textContent).toBe("Refused: taken.");
  });
});
