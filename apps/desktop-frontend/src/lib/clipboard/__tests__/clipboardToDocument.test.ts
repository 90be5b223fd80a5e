import { describe, expect, it } from "vitest";
import type { NoteNode } from "../../editor/noteDocument";
import { clipboardToDocument } from "../clipboardToDocument";
import type { ClipboardContent } from "../readClipboard";

const text = (value: string): NoteNode => ({ type: "text", text: value });
const paragraph = (value?: string): NoteNode => (value ? { type: "paragraph", content: [text(value)] } : { type: "paragraph" });

const cases: { name: string; clipboard: ClipboardContent; content: NoteNode[] }[] = [
  {
    name: "plain text: a paragraph per line, markup-looking text and entities kept",
    clipboard: { format: "text", text: "if a<b then\nTom &amp; Jerry\n<script>alert(1)</script>" },
    content: [paragraph("if a<b then"), paragraph("Tom &amp; Jerry"), paragraph("<script>alert(1)</script>")],
  },
  {
    name: "plain text: indentation, runs of blanks and tabs stay, empty lines are empty paragraphs",
    clipboard: { format: "text", text: "  indented\tand   spaced\r\n\r\nafter a gap\r\n" },
    content: [paragraph("  indented\tand   spaced"), paragraph(), paragraph("after a gap")],
  },
  {
    name: "plain text: old Mac line ends",
    clipboard: { format: "text", text: "one\rtwo" },
    content: [paragraph("one"), paragraph("two")],
  },
  {
    name: "RTF: its text with its paragraphs, not its source",
    clipboard: { format: "rtf", text: "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\pard Hello {\\b world}\\par\nSecond <b & line\\par\n}" },
    content: [paragraph("Hello world"), paragraph("Second <b & line")],
  },
  {
    name: "HTML keeps its structure",
    clipboard: { format: "html", text: "<h2>Title</h2><p>Tom &amp; <b>Jerry</b></p><ul><li>item</li></ul>" },
    content: [
      { type: "heading", attrs: { level: 2 }, content: [text("Title")] },
      { type: "paragraph", content: [text("Tom & "), { type: "text", marks: [{ type: "bold" }], text: "Jerry" }] },
      { type: "bulletList", content: [{ type: "listItem", content: [paragraph("item")] }] },
    ],
  },
  {
    name: "HTML: scripts and event handlers become nothing",
    clipboard: { format: "html", text: '<p>before</p><script>window.ran = true</script><img src="x" onerror="window.ran = true"><p>after</p>' },
    content: [paragraph("before"), paragraph("after")],
  },
];

describe("clipboard to note document", () => {
  it.each(cases)("$name", ({ clipboard, content }) => {
    expect(JSON.parse(JSON.stringify(clipboardToDocument(clipboard)))).toStrictEqual({ type: "doc", content });
  });
});
