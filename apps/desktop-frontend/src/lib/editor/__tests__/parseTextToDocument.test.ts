import { describe, expect, test } from "vitest";
import type { NoteNode } from "../noteDocument";
import { parseTextToDocument } from "../parseTextToDocument";

const text = (value: string): NoteNode => ({ type: "text", text: value });
const paragraph = (...content: NoteNode[]): NoteNode => (content.length ? { type: "paragraph", content } : { type: "paragraph" });
const taskList = (checked: boolean, value: string): NoteNode => ({
  type: "taskList",
  content: [{ type: "taskItem", attrs: { checked }, content: [paragraph(text(value))] }],
});

const cases: { name: string; text: string; content: NoteNode[] }[] = [
  { name: "plain text lines join into one paragraph", text: "first line\n  second line\n\n\tthird", content: [paragraph(text("first line second line third"))] },
  { name: "empty text", text: "", content: [paragraph()] },
  { name: "only blanks and line breaks", text: " \n\n  \n", content: [paragraph()] },
  { name: "a < followed by a letter is read as markup", text: "if a<b then c", content: [paragraph(text("if a"))] },
  { name: "entities are read as HTML", text: "Tom &amp; Jerry &copy;", content: [paragraph(text("Tom & Jerry ©"))] },
  {
    name: "RTF stays its own source text",
    text: "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\pard Hello\\par\n}",
    content: [paragraph(text("{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\pard Hello\\par }"))],
  },
  {
    name: "line-break text between elements is dropped",
    text: "<h1>Title</h1>\n<ul>\n  <li>item</li>\n</ul>\n",
    content: [
      { type: "heading", attrs: { level: 1 }, content: [text("Title")] },
      { type: "bulletList", content: [{ type: "listItem", content: [paragraph(text("item"))] }] },
    ],
  },
  { name: "white space inside a paragraph collapses", text: "<p>  a \n\n  b  </p>", content: [paragraph(text("a b"))] },
  { name: "a code block keeps its white space", text: "<pre><code>a\n\n   b</code></pre>", content: [{ type: "codeBlock", attrs: { language: null }, content: [text("a\n\n   b")] }] },
  { name: "unknown elements go, their text stays", text: "<div>one <span>two</span> <font>three</font></div>", content: [paragraph(text("one two three"))] },
  { name: "a table leaves its text", text: "<table><tr><td>a</td><td>b</td></tr></table>", content: [paragraph(text("ab"))] },
  { name: "an image alone leaves one empty paragraph", text: '<img src="photo.png">', content: [paragraph()] },
  { name: "a script link is plain text", text: '<p><a href="javascript:alert(1)">click</a></p>', content: [paragraph(text("click"))] },
  {
    name: "a task list nested in a task item does not stay inside it",
    text: '<ul data-type="taskList"><li data-type="taskItem" data-checked="true"><p>outer</p><ul data-type="taskList"><li data-type="taskItem" data-checked="false"><p>inner</p></li></ul></li></ul>',
    content: [taskList(true, "outer"), taskList(false, "inner")],
  },
];

describe("parseTextToDocument", () => {
  test.each(cases)("$name", ({ text: input, content }) => {
    expect(JSON.parse(JSON.stringify(parseTextToDocument(input)))).toStrictEqual({ type: "doc", content });
  });
});
