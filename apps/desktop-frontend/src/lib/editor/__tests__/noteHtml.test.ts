import { generateHTML, generateJSON } from "@tiptap/core";
import { describe, expect, test } from "vitest";
import type { NoteMark, NoteNode } from "../noteDocument";
import { createNoteExtensions } from "../noteExtensions";

const extensions = createNoteExtensions();
const read = (html: string) => generateJSON(html, extensions);
const write = (content: NoteNode[]) => generateHTML({ type: "doc", content }, extensions);

const LINK_DEFAULTS = { target: "_blank", rel: "noopener noreferrer nofollow", class: null };
const text = (value: string, marks?: NoteMark[]): NoteNode => (marks ? { type: "text", marks, text: value } : { type: "text", text: value });
const paragraph = (...content: NoteNode[]): NoteNode => (content.length ? { type: "paragraph", content } : { type: "paragraph" });
const listItem = (...content: NoteNode[]): NoteNode => ({ type: "listItem", content });
const taskItem = (checked: boolean, ...content: NoteNode[]): NoteNode => ({ type: "taskItem", attrs: { checked }, content });
const orderedList = (start: number, ...content: NoteNode[]): NoteNode => ({ type: "orderedList", attrs: { start }, content });
const bold: NoteMark = { type: "bold" };
const italic: NoteMark = { type: "italic" };
const strike: NoteMark = { type: "strike" };
const code: NoteMark = { type: "code" };
const link = (href: string, attrs = {}): NoteMark => ({ type: "link", attrs: { href, ...LINK_DEFAULTS, ...attrs } });

const taskItemHtml = (checked: boolean, inner: string) =>
  `<li data-checked="${checked}" data-type="taskItem"><label><input type="checkbox"${checked ? ' checked="checked"' : ""}><span></span></label><div>${inner}</div></li>`;

// Each case: HTML as it may arrive, the note content read from it, and the HTML that content is written as.
const nodeCases: { name: string; html: string; content: NoteNode[]; written: string }[] = [
  { name: "paragraph", html: "<p>plain</p>", content: [paragraph(text("plain"))], written: "<p>plain</p>" },
  { name: "empty paragraph", html: "<p></p>", content: [paragraph()], written: "<p></p>" },
  { name: "heading level from the tag", html: "<h4>four</h4>", content: [{ type: "heading", attrs: { level: 4 }, content: [text("four")] }], written: "<h4>four</h4>" },
  { name: "heading h6", html: "<h6>six</h6>", content: [{ type: "heading", attrs: { level: 6 }, content: [text("six")] }], written: "<h6>six</h6>" },
  { name: "blockquote", html: "<blockquote><p>quoted</p></blockquote>", content: [{ type: "blockquote", content: [paragraph(text("quoted"))] }], written: "<blockquote><p>quoted</p></blockquote>" },
  {
    name: "code block keeps white space and its language",
    html: '<pre><code class="language-rust">fn  main()\n\n    {}</code></pre>',
    content: [{ type: "codeBlock", attrs: { language: "rust" }, content: [text("fn  main()\n\n    {}")] }],
    written: '<pre><code class="language-rust">fn  main()\n\n    {}</code></pre>',
  },
  { name: "code block without language", html: "<pre><code>x</code></pre>", content: [{ type: "codeBlock", attrs: { language: null }, content: [text("x")] }], written: "<pre><code>x</code></pre>" },
  { name: "horizontal rule", html: "<hr>", content: [{ type: "horizontalRule" }], written: "<hr>" },
  { name: "bullet list", html: "<ul><li><p>a</p></li></ul>", content: [{ type: "bulletList", content: [listItem(paragraph(text("a")))] }], written: "<ul><li><p>a</p></li></ul>" },
  { name: "ordered list without start", html: "<ol><li><p>a</p></li></ol>", content: [orderedList(1, listItem(paragraph(text("a"))))], written: "<ol><li><p>a</p></li></ol>" },
  { name: "ordered list starting at 1", html: '<ol start="1"><li><p>a</p></li></ol>', content: [orderedList(1, listItem(paragraph(text("a"))))], written: "<ol><li><p>a</p></li></ol>" },
  { name: "ordered list starting at 3", html: '<ol start="3"><li><p>a</p></li></ol>', content: [orderedList(3, listItem(paragraph(text("a"))))], written: '<ol start="3"><li><p>a</p></li></ol>' },
  { name: "ordered list with a start that is no number", html: '<ol start="x"><li><p>a</p></li></ol>', content: [orderedList(1, listItem(paragraph(text("a"))))], written: "<ol><li><p>a</p></li></ol>" },
  { name: "ordered list numbering style is not kept", html: '<ol type="a"><li><p>a</p></li></ol>', content: [orderedList(1, listItem(paragraph(text("a"))))], written: "<ol><li><p>a</p></li></ol>" },
  {
    name: "list item holding a nested list",
    html: '<ul><li><p>a</p><ol start="2"><li><p>b</p></li></ol></li></ul>',
    content: [{ type: "bulletList", content: [listItem(paragraph(text("a")), orderedList(2, listItem(paragraph(text("b")))))] }],
    written: '<ul><li><p>a</p><ol start="2"><li><p>b</p></li></ol></li></ul>',
  },
  {
    name: "task item ticked",
    html: '<ul data-type="taskList"><li data-type="taskItem" data-checked="true"><p>t</p></li></ul>',
    content: [{ type: "taskList", content: [taskItem(true, paragraph(text("t")))] }],
    written: `<ul data-type="taskList">${taskItemHtml(true, "<p>t</p>")}</ul>`,
  },
  {
    name: "task item not ticked",
    html: '<ul data-type="taskList"><li data-type="taskItem" data-checked="false"><p>t</p></li></ul>',
    content: [{ type: "taskList", content: [taskItem(false, paragraph(text("t")))] }],
    written: `<ul data-type="taskList">${taskItemHtml(false, "<p>t</p>")}</ul>`,
  },
  {
    name: "task item without data-checked is ticked",
    html: '<ul data-type="taskList"><li data-type="taskItem"><p>t</p></li></ul>',
    content: [{ type: "taskList", content: [taskItem(true, paragraph(text("t")))] }],
    written: `<ul data-type="taskList">${taskItemHtml(true, "<p>t</p>")}</ul>`,
  },
  {
    name: "task item content read from its div, task lists nested",
    html: `<ul data-type="taskList">${taskItemHtml(false, `<p>outer</p><ul data-type="taskList">${taskItemHtml(true, "<p>inner</p>")}</ul>`)}</ul>`,
    content: [{ type: "taskList", content: [taskItem(false, paragraph(text("outer")), { type: "taskList", content: [taskItem(true, paragraph(text("inner")))] })] }],
    written: `<ul data-type="taskList">${taskItemHtml(false, `<p>outer</p><ul data-type="taskList">${taskItemHtml(true, "<p>inner</p>")}</ul>`)}</ul>`,
  },
  { name: "hard break", html: "<p>a<br>b</p>", content: [paragraph(text("a"), { type: "hardBreak" }, text("b"))], written: "<p>a<br>b</p>" },
];

const markCases: { name: string; html: string; content: NoteNode[]; written: string }[] = [
  { name: "strong", html: "<strong>w</strong>", content: [text("w", [bold])], written: "<strong>w</strong>" },
  { name: "b", html: "<b>w</b>", content: [text("w", [bold])], written: "<strong>w</strong>" },
  { name: "b with normal weight", html: '<b style="font-weight: normal">w</b>', content: [text("w")], written: "w" },
  { name: "font-weight bold", html: '<span style="font-weight: bold">w</span>', content: [text("w", [bold])], written: "<strong>w</strong>" },
  { name: "font-weight bolder", html: '<span style="font-weight: bolder">w</span>', content: [text("w", [bold])], written: "<strong>w</strong>" },
  { name: "font-weight 500", html: '<span style="font-weight: 500">w</span>', content: [text("w", [bold])], written: "<strong>w</strong>" },
  { name: "font-weight 1000", html: '<span style="font-weight: 1000">w</span>', content: [text("w", [bold])], written: "<strong>w</strong>" },
  { name: "font-weight 400", html: '<span style="font-weight: 400">w</span>', content: [text("w")], written: "w" },
  { name: "weight 400 inside strong stays bold", html: '<strong><span style="font-weight: 400">w</span></strong>', content: [text("w", [bold])], written: "<strong>w</strong>" },
  { name: "em", html: "<em>w</em>", content: [text("w", [italic])], written: "<em>w</em>" },
  { name: "i", html: "<i>w</i>", content: [text("w", [italic])], written: "<em>w</em>" },
  { name: "i with normal style", html: '<i style="font-style: normal">w</i>', content: [text("w")], written: "w" },
  { name: "font-style italic", html: '<span style="font-style: italic">w</span>', content: [text("w", [italic])], written: "<em>w</em>" },
  { name: "normal style inside em stays italic", html: '<em><span style="font-style: normal">w</span></em>', content: [text("w", [italic])], written: "<em>w</em>" },
  { name: "s", html: "<s>w</s>", content: [text("w", [strike])], written: "<s>w</s>" },
  { name: "del", html: "<del>w</del>", content: [text("w", [strike])], written: "<s>w</s>" },
  { name: "strike", html: "<strike>w</strike>", content: [text("w", [strike])], written: "<s>w</s>" },
  { name: "line-through", html: '<span style="text-decoration: underline line-through">w</span>', content: [text("w", [strike])], written: "<s>w</s>" },
  { name: "code", html: "<code>w</code>", content: [text("w", [code])], written: "<code>w</code>" },
  { name: "underline is no note mark", html: "<u>w</u>", content: [text("w")], written: "w" },
  {
    name: "link with the default attributes",
    html: '<a href="https://example.com">w</a>',
    content: [text("w", [link("https://example.com")])],
    written: '<a target="_blank" rel="noopener noreferrer nofollow" href="https://example.com">w</a>',
  },
  {
    name: "link keeps target, rel and class, drops title",
    html: '<a href="https://example.com" target="_self" rel="me" class="c" title="t">w</a>',
    content: [text("w", [link("https://example.com", { target: "_self", rel: "me", class: "c" })])],
    written: '<a target="_self" rel="me" class="c" href="https://example.com">w</a>',
  },
  {
    name: "marks come in the order link, bold, italic, strike",
    html: '<s><em><strong><a href="https://x.org">w</a></strong></em></s>',
    content: [text("w", [link("https://x.org"), bold, italic, strike])],
    written: '<a target="_blank" rel="noopener noreferrer nofollow" href="https://x.org"><strong><em><s>w</s></em></strong></a>',
  },
  {
    name: "code drops every other mark, and equal marks merge",
    html: "<strong><code>a</code></strong><code><em>b</em></code>",
    content: [text("ab", [code])],
    written: "<code>ab</code>",
  },
  { name: "adjacent text with equal marks merges", html: "<strong>a</strong><b>b</b>c", content: [text("ab", [bold]), text("c")], written: "<strong>ab</strong>c" },
];

describe("note document as HTML", () => {
  describe.each([
    ["node", nodeCases],
    ["mark", markCases.map((c) => ({ ...c, html: `<p>${c.html}</p>`, content: [paragraph(...c.content)], written: `<p>${c.written}</p>` }))],
  ])("%s", (_kind, cases) => {
    test.each(cases)("$name is read", ({ html, content }) => {
      // Compared as JSON text, so the stored key order counts as well.
      expect(JSON.stringify(read(html))).toBe(JSON.stringify({ type: "doc", content }));
    });
    test.each(cases)("$name is written", ({ content, written }) => {
      expect(write(content)).toBe(written);
    });
  });

  test("a heading level outside 1 to 6 is written as h1", () => {
    expect(write([{ type: "heading", attrs: { level: 9 }, content: [text("x")] }])).toBe("<h1>x</h1>");
  });
});
