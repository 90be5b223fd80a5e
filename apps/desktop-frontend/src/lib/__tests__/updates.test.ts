import { beforeEach, describe, expect, it, vi } from "vitest";
import { testEnv } from "../../__tests__/support/testEnv";
import { checkForUpdates } from "../updates";
import { type FakeShell, installFakeShell } from "./fakeShell";

vi.mock("../env", async () => ({ env: (await import("../../__tests__/support/testEnv")).testEnv }));

const OFFER = {
  available: true,
  rid: 7,
  currentVersion: "0.11.2",
  version: "0.12.0",
  date: "2026-03-01T10:00:00Z",
  body: "New",
  rawJson: { version: "0.12.0" },
};

let shell: FakeShell;

function updateCalls() {
  return shell.calls.filter(({ cmd }) => cmd.startsWith("updater|") || cmd.startsWith("process|"));
}

describe("checkForUpdates", () => {
  beforeEach(() => {
    testEnv.IS_DEV = false;
    shell = installFakeShell();
  });

  it("makes no request in a development build", async () => {
    testEnv.IS_DEV = true;
    await checkForUpdates();
    expect(updateCalls()).toEqual([]);
  });

  it.each([
    { name: "no update", answer: { available: false } },
    { name: "an answer without an update id", answer: { available: true } },
  ])("installs nothing when the check finds $name", async ({ answer }) => {
    shell.handle("updater|check", () => answer);
    await checkForUpdates();
    expect(updateCalls().map(({ cmd }) => cmd)).toEqual(["updater|check"]);
  });

  it("installs the update the check found, then restarts", async () => {
    shell.handle("updater|check", () => OFFER);
    shell.handle("updater|download_and_install", () => null);
    // The restart ends the process: its call never answers.
    shell.handle("process|restart", () => new Promise(() => {}));
    const settled = vi.fn();
    void checkForUpdates().then(settled, settled);
    await vi.waitFor(() => expect(shell.callsOf("process|restart")).toHaveLength(1));
    expect(updateCalls()).toEqual([
      { label: "main", cmd: "updater|check", args: {} },
      { label: "main", cmd: "updater|download_and_install", args: { rid: 7, onEvent: { __JOTSPARK_CHANNEL__: expect.any(Number) } } },
      { label: "main", cmd: "process|restart", args: {} },
    ]);
    expect(settled).not.toHaveBeenCalled();
  });

  it.each([
    { step: "the check", failing: "updater|check", error: "Could not fetch a valid release JSON from the remote" },
    { step: "the install", failing: "updater|download_and_install", error: "the update's signature does not match its data" },
  ])("rejects with the facility's text when $step fails, and does not restart", async ({ failing, error }) => {
    shell.handle("updater|check", () => OFFER);
    shell.handle("updater|download_and_install", () => null);
    shell.handle("process|restart", () => null);
    shell.handle(failing, () => {
      throw error;
    });
    await expect(checkForUpdates()).rejects.toThrow(error);
    expect(shell.callsOf("process|restart")).toEqual([]);
  });
});
