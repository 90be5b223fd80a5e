// Real content as browsers and word processors put it on the clipboard, sent to the Notion stand-in
// by both roads: the clipboard shortcut, and a paste into the note editor followed by a send.
import type { Editor as TiptapEditor } from "@tiptap/core";
import { act, render } from "@testing-library/react";
import { afterAll, afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { Editor } from "../components/Editor";
import { captureClipboard } from "../hooks/useRegisterClipboardHotkey";
import { type FakeShell, installFakeShell } from "../lib/__tests__/fakeShell";
import type { NoteNode } from "../lib/editor/noteDocument";
import { NotionIntegration } from "../lib/integrations/NotionIntegration";
import { signInTokens, startStandIn } from "./support/backEnd";
import { pageEditor } from "./support/editorInput";
import { pageLines, readBack } from "./support/notionPage";
import { testEnv } from "./support/testEnv";

vi.mock("../lib/env", async () => ({ env: (await import("./support/testEnv")).testEnv }));
vi.mock("../lib/errorReporting", () => ({ reportError: vi.fn(), setReportUser: vi.fn(), forgetReportUser: vi.fn() }));
vi.mock("../lib/usageEvents", () => ({ captureUsageEvent: vi.fn(), forgetUsageUser: vi.fn() }));

const standIn = await startStandIn();
testEnv.NOTION_URL = `${standIn.url}/https://api.notion.com`;
const { provider_token: token } = await signInTokens(standIn, "clipboard@example.com");
afterAll(() => standIn.close());

const NOTES = "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e01";
const pages = () => (standIn.state as unknown as { pages: { id: string }[] }).pages;

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell("main");
  shell.handle("notification|notify", () => null);
});
afterEach(() => vi.restoreAllMocks());

async function sendAndReadBack(content: NoteNode): Promise<string[]> {
  await new NotionIntegration(NOTES, token).sendToApp(content, { title: "Copied" });
  return pageLines(await readBack(testEnv.NOTION_URL, token, pages().at(-1)!.id));
}

// The clipboard shortcut: the clipboard read as it is and sent at once.
async function byClipboardShortcut(): Promise<string[]> {
  let lines: string[] = [];
  await captureClipboard(async ({ content }) => {
    lines = await sendAndReadBack(content);
    return { pageCreated: true };
  });
  return lines;
}

// A paste into an empty note, with the event carrying what the web engine makes of the
// clipboard, then a send of the note.
async function byEditorPaste(eventData: Record<string, string>): Promise<string[]> {
  const onUpdate = vi.fn();
  const { container, unmount } = render(<Editor noteData={{ id: 1, content: "{}" }} onUpdate={onUpdate} />);
  const editor = pageEditor(container) as TiptapEditor;
  const event = new Event("paste", { bubbles: true, cancelable: true });
  Object.defineProperty(event, "clipboardData", { value: { types: Object.keys(eventData), getData: (type: string) => eventData[type] ?? "" } });
  act(() => {
    editor.commands.focus("start", { scrollIntoView: false });
    editor.view.dom.dispatchEvent(event);
  });
  await vi.waitFor(() => expect(onUpdate).toHaveBeenCalled(), { timeout: 10_000 });
  const content = editor.getJSON() as NoteNode;
  unmount();
  return sendAndReadBack(content);
}

const cases: { name: string; clipboard: { html?: string; rtf?: string; text?: string }; eventData: Record<string, string>; page: string[] }[] = [
  {
    name: "a table copied from a web page",
    clipboard: {
      html: "<meta charset='utf-8'><table><thead><tr><th>Name</th><th>Price</th></tr></thead><tbody><tr><td>Tea</td><td>3</td></tr><tr><td>Green tea</td><td>4</td></tr></tbody></table>",
      text: "Name\tPrice\nTea\t3\nGreen tea\t4",
    },
    eventData: { "text/html": "<table><tbody><tr><th>Name</th><th>Price</th></tr><tr><td>Tea</td><td>3</td></tr><tr><td>Green tea</td><td>4</td></tr></tbody></table>", "text/plain": "Name\tPrice" },
    page: ["paragraph: Name | Price", "paragraph: Tea | 3", "paragraph: Green tea | 4"],
  },
  {
    name: "a definition list",
    clipboard: { html: "<dl><dt>Tea</dt><dt>Chai</dt><dd>A drink</dd><dt>Scone</dt><dd>A cake</dd></dl>", text: "Tea\nChai\nA drink\nScone\nA cake" },
    eventData: { "text/html": "<dl><dt>Tea</dt><dt>Chai</dt><dd>A drink</dd><dt>Scone</dt><dd>A cake</dd></dl>", "text/plain": "Tea" },
    page: ["paragraph: Tea", "paragraph: Chai", "paragraph: A drink", "paragraph: Scone", "paragraph: A cake"],
  },
  {
    name: "highlighted code with one element per line",
    clipboard: {
      html: '<pre class="shiki"><code class="language-python"><span class="line"><span style="color:#F97583">def</span><span> f():</span></span>\n<span class="line"><span>    return 1</span></span></code></pre>',
      text: "def f():\n    return 1",
    },
    // The web engine's copy loses the line feeds between the line elements.
    eventData: { "text/html": '<pre><code class="language-python"><span><span>def</span><span> f():</span></span><span><span>    return 1</span></span></code></pre>', "text/plain": "def f():\n    return 1" },
    page: ["code(python): def f():\n    return 1"],
  },
  {
    name: "a link around inline code and words at inline-element boundaries",
    clipboard: {
      html: '<p>Use <a href="https://nodejs.org/api/fs.html#fsreadfilepath-options-callback"><code>fs.readFile()</code></a> or the <code>delete</code> keyword.</p>',
      text: "Use fs.readFile() or the delete keyword.",
    },
    eventData: { "text/html": '<p>Use <a href="https://nodejs.org/api/fs.html#fsreadfilepath-options-callback"><code>fs.readFile()</code></a>or the<code>delete</code>keyword.</p>', "text/plain": "Use" },
    page: ["paragraph: Use [`fs.readFile()`](https://nodejs.org/api/fs.html#fsreadfilepath-options-callback) or the `delete` keyword."],
  },
  {
    name: "Central European RTF with \\fcharset238",
    clipboard: {
      rtf: "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}{\\f1\\fnil\\fcharset238 Calibri;}}\\pard\\f1 P\\'f8\\'edli\\'9a \\'9elu\\'9dou\\'e8k\\'fd k\\'f9\\'f2\\par\\f0 caf\\'e9\\par}",
      text: "Příliš žluťoučký kůň\ncafé",
    },
    // An event that names RTF but carries none of it: the text comes from the clipboard itself.
    eventData: { "text/rtf": "" },
    page: ["paragraph: Příliš žluťoučký kůň", "paragraph: café"],
  },
];

describe("copied content reaches Notion with its structure, by either road", () => {
  test.each(cases)("$name, by the clipboard shortcut", async ({ clipboard, page }) => {
    for (const [format, text] of Object.entries(clipboard)) shell.clipboard.set(format, text);
    expect(await byClipboardShortcut()).toEqual(page);
  });

  test.each(cases)("$name, pasted into the editor", async ({ clipboard, eventData, page }) => {
    for (const [format, text] of Object.entries(clipboard)) shell.clipboard.set(format, text);
    expect(await byEditorPaste(eventData)).toEqual(page);
  });
});
