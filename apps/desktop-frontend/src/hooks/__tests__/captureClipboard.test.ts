import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { type FakeShell, installFakeShell } from "../../lib/__tests__/fakeShell";
import type { SendOutcome, SendVariables } from "../../api/integrationsSend";
import type { NoteNode } from "../../lib/editor/noteDocument";
import { reportError } from "../../lib/errorReporting";
import { captureUsageEvent } from "../../lib/usageEvents";

vi.mock("../../lib/env", async () => ({ env: (await import("../../__tests__/support/testEnv")).testEnv }));
vi.mock("../../lib/errorReporting", () => ({ reportError: vi.fn(), setReportUser: vi.fn(), forgetReportUser: vi.fn() }));
vi.mock("../../lib/usageEvents", () => ({ captureUsageEvent: vi.fn(), forgetUsageUser: vi.fn() }));

const { captureClipboard } = await import("../useRegisterClipboardHotkey");
const { NO_INTEGRATIONS_MESSAGE } = await import("../../api/integrationsSend");

const EMPTY = { title: "Error", body: "Clipboard is empty. Please copy something and try again." };
const FAILED = { title: "Clipboard Error", body: "An error occurred while accessing the clipboard." };

let shell: FakeShell;

beforeAll(() => vi.stubEnv("TZ", "America/St_Johns"));
afterAll(() => vi.unstubAllEnvs());

beforeEach(() => {
  vi.mocked(reportError).mockClear();
  vi.mocked(captureUsageEvent).mockClear();
  shell = installFakeShell("main");
  shell.handle("notification|notify", () => null);
});
afterEach(() => vi.useRealTimers());

const documentText = (node: NoteNode): string => (node.text ?? "") + (node.content ?? []).map(documentText).join("");
const notifications = () => shell.callsOf("notification|notify");
const clipboardCalls = () => shell.calls.filter((call) => call.cmd.startsWith("clipboard|")).map((call) => call.cmd);

async function capture(
  offered: Record<string, string>,
  outcome: () => Promise<SendOutcome> = async () => ({ pageCreated: true }),
) {
  for (const [format, text] of Object.entries(offered)) shell.clipboard.set(format, text);
  const send = vi.fn((_variables: SendVariables) => outcome());
  await captureClipboard(send);
  return send;
}

describe("clipboard capture", () => {
  it.each([
    ["HTML before RTF and text", { html: "<p>from <b>html</b></p>", rtf: "{\\rtf1 from rtf}", text: "from text" }, "clipboard|read_html", "from html"],
    ["RTF before text", { rtf: "{\\rtf1 from rtf}", text: "from text" }, "clipboard|read_rtf", "from rtf"],
    ["text alone", { text: "from text" }, "clipboard|read_text", "from text"],
  ])("reads %s, after asking about all three", async (_case, offered, read, shown) => {
    const send = await capture(offered);
    expect(clipboardCalls()).toEqual(["clipboard|has_html", "clipboard|has_rtf", "clipboard|has_text", read]);
    expect(documentText(send.mock.calls[0]![0].content)).toBe(shown);
    expect(notifications()).toEqual([{ title: "Success", body: "The note was successfully sent to Notion!" }]);
  });

  it("sends a page titled with the local time of the press and the document of the clipboard", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2027-01-03T09:05:00-03:30"));
    const send = await capture({ text: "first <b\nTom &amp; Jerry" });
    expect(send.mock.calls).toEqual([
      [
        {
          noteData: { title: "Clipboard note 09:05, 3 Jan" },
          content: {
            type: "doc",
            content: [
              { type: "paragraph", content: [{ type: "text", text: "first <b" }] },
              { type: "paragraph", content: [{ type: "text", text: "Tom &amp; Jerry" }] },
            ],
          },
        },
      ],
    ]);
    expect(captureUsageEvent).toHaveBeenCalledWith("clipboard_captured");
  });

  it.each([
    ["offers none of the formats", {}],
    ["holds only blanks and line breaks", { text: "  \n\t\r\n " }],
    ["holds empty HTML", { html: "" }],
  ])("tells the user when the clipboard %s, and sends nothing", async (_case, offered) => {
    const send = await capture(offered);
    expect(send).not.toHaveBeenCalled();
    expect(notifications()).toEqual([EMPTY]);
    expect(reportError).not.toHaveBeenCalled();
    expect(captureUsageEvent).not.toHaveBeenCalled();
  });

  it("reports a read that fails and sends nothing", async () => {
    shell.handle("clipboard|has_rtf", () => true);
    const send = await capture({});
    expect(send).not.toHaveBeenCalled();
    expect(notifications()).toEqual([FAILED]);
    expect(reportError).toHaveBeenCalledWith(new Error("No string found"));
  });

  it("reports a failed send after counting the capture", async () => {
    const failure = new Error("Failed to create page");
    await capture({ text: "note" }, () => Promise.reject(failure));
    expect(captureUsageEvent).toHaveBeenCalledWith("clipboard_captured");
    expect(reportError).toHaveBeenCalledWith(failure);
    expect(notifications()).toEqual([FAILED]);
  });

  it("tells the user by a system notification when no integration is enabled", async () => {
    await capture({ text: "note" }, async () => ({ pageCreated: false }));
    expect(notifications()).toEqual([{ title: "Error", body: NO_INTEGRATIONS_MESSAGE }]);
    expect(reportError).not.toHaveBeenCalled();
  });
});
