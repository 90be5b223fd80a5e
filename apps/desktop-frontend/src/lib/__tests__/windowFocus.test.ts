import { beforeEach, expect, it, vi } from "vitest";
import { listenToWindowFocus } from "../events/windowFocus";
import { type FakeShell, installFakeShell, settle } from "./fakeShell";

vi.mock("../errorReporting", () => ({ reportError: vi.fn() }));

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell("pinned-note-3", ["main", "quick-capture", "pinned-note-3"]);
});

it("follows the focus events of every window, the last one winning, until cancelled", async () => {
  const focused = vi.fn();
  const cancel = listenToWindowFocus(focused);
  await settle();
  for (const [event, label] of [
    ["WindowFocused", "main"],
    ["WindowBlurred", "quick-capture"],
    ["WindowFocused", "pinned-note-3"],
  ]) {
    shell.emitFromShell(event, label);
    await settle();
  }
  expect(focused.mock.calls).toEqual([[true], [false], [true]]);

  cancel();
  await settle();
  shell.emitFromShell("WindowBlurred", "main");
  await settle();
  expect(focused).toHaveBeenCalledTimes(3);
  expect(shell.callsOf("event|unlisten")).toHaveLength(2);
});
