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
  {
    name: "a table gives a paragraph per row, its cells apart",
    text: "<table><caption>Prices</caption><thead><tr><th>Name</th><th>Price</th></tr></thead><tbody><tr><td><p>Green</p><p>tea</p></td><td><b>3</b></td></tr></tbody></table><p>after</p>",
    content: [
      paragraph(text("Prices")),
      paragraph(text("Name | Price")),
      paragraph(text("Green tea | "), { type: "text", marks: [{ type: "bold" }], text: "3" }),
      paragraph(text("after")),
    ],
  },
  {
    name: "a table in a cell gives its rows inside the outer row",
    text: "<table><tr><td>outer</td><td><table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table></td></tr></table>",
    content: [paragraph(text("outer | a | b c"))],
  },
  {
    name: "rows copied without their table stay apart",
    text: "<meta charset='utf-8'><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr>",
    content: [paragraph(text("a | b")), paragraph(text("c"))],
  },
  { name: "terms copied without their list stay apart", text: "<dt>Tea</dt><dt>Chai</dt><dd>A drink</dd>", content: [paragraph(text("Tea")), paragraph(text("Chai")), paragraph(text("A drink"))] },
  {
    name: "a definition list gives a paragraph per term and per definition",
    text: "<dl><dt>Tea</dt><dt>Chai</dt><dd>A drink</dd><div><dt>Scone</dt><dd><p>A cake</p><ul><li>with jam</li></ul></dd></div><p>stray</p></dl>",
    content: [
      paragraph(text("Tea")),
      paragraph(text("Chai")),
      paragraph(text("A drink")),
      paragraph(text("Scone")),
      paragraph(text("A cake")),
      { type: "bulletList", content: [{ type: "listItem", content: [paragraph(text("with jam"))] }] },
      paragraph(text("stray")),
    ],
  },
  {
    name: "highlighted code with one element per line keeps every line",
    text: '<pre><code class="language-js"><span class="line">let a = 1;</span>\n<span class="line">let b = 2;</span>\n</code></pre>',
    content: [{ type: "codeBlock", attrs: { language: "js" }, content: [text("let a = 1;\nlet b = 2;\n")] }],
  },
  {
    name: "code lines held in block elements, in elements shown as blocks or split by line breaks keep every line",
    text:
      '<pre class="brush: python"><div>def f():</div><div>    return 1</div></pre><pre>x<br>y</pre>' +
      '<pre><code style="display: block;">let a = 1;</code><code style="display: block;">let b = 2;</code></pre>',
    content: [
      { type: "codeBlock", attrs: { language: "python" }, content: [text("def f():\n    return 1")] },
      { type: "codeBlock", attrs: { language: null }, content: [text("x\ny")] },
      { type: "codeBlock", attrs: { language: null }, content: [text("let a = 1;\nlet b = 2;")] },
    ],
  },
  {
    name: "a link around inline code keeps the link",
    text: '<p>see <a href="https://nodejs.org/api/fs.html#fsreadfile"><code>fs.readFile()</code></a> and <b><code>x</code></b></p>',
    content: [
      paragraph(
        text("see "),
        { type: "text", marks: [{ type: "link", attrs: { href: "https://nodejs.org/api/fs.html#fsreadfile", target: "_blank", rel: "noopener noreferrer nofollow", class: null } }, { type: "code" }], text: "fs.readFile()" },
        text(" and "),
        { type: "text", marks: [{ type: "code" }], text: "x" },
      ),
    ],
  },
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
