import { beforeEach, describe, expect, test, vi } from "vitest";
import type { NoteMark, NoteNode } from "../../editor/noteDocument";
import { parseTextToDocument } from "../../editor/parseTextToDocument";
import { reportError } from "../../errorReporting";
import { NotionIntegration } from "../NotionIntegration";
import type { Annotations, ListItemBlock, NotionBlock, PageBlock, RichText } from "../notionBlocks";
import { weekendNote, weekendNoteBlocks, weekendNoteHtml } from "./fixtures/weekendNote";

vi.mock("../../errorReporting", () => ({ reportError: vi.fn() }));
// The class also sends pages, which needs the build settings.
vi.mock("../../env", async () => ({ env: (await import("../../../__tests__/support/testEnv")).testEnv }));

const URL = "https://example.com/a";
const FAMILY = "👩‍👩‍👧‍👦";

// Note document builders.
const t = (value: string, ...marks: NoteMark[]): NoteNode => (marks.length ? { type: "text", marks, text: value } : { type: "text", text: value });
const p = (...content: NoteNode[]): NoteNode => (content.length ? { type: "paragraph", content } : { type: "paragraph" });
const doc = (...content: NoteNode[]): NoteNode => ({ type: "doc", content });
const heading = (level: number, ...content: NoteNode[]): NoteNode => ({ type: "heading", attrs: { level }, content });
const quote = (...content: NoteNode[]): NoteNode => ({ type: "blockquote", content });
const li = (...content: NoteNode[]): NoteNode => ({ type: "listItem", content });
const ti = (checked: boolean, ...content: NoteNode[]): NoteNode => ({ type: "taskItem", attrs: { checked }, content });
const bullets = (...items: NoteNode[]): NoteNode => ({ type: "bulletList", content: items });
const numbers = (...items: NoteNode[]): NoteNode => ({ type: "orderedList", attrs: { start: 1 }, content: items });
const tasks = (...items: NoteNode[]): NoteNode => ({ type: "taskList", content: items });
const hardBreak: NoteNode = { type: "hardBreak" };
const rule: NoteNode = { type: "horizontalRule" };
const bold: NoteMark = { type: "bold" };
const italic: NoteMark = { type: "italic" };
const strike: NoteMark = { type: "strike" };
const code: NoteMark = { type: "code" };
const link: NoteMark = { type: "link", attrs: { href: URL, target: "_blank", rel: "noopener noreferrer nofollow", class: null } };

// Notion block builders.
const rt = (content: string, annotations: Annotations = {}, url?: string): RichText => ({
  type: "text",
  text: url === undefined ? { content } : { content, link: { url } },
  annotations,
});
const para = (...rich_text: RichText[]): PageBlock => ({ type: "paragraph", paragraph: { rich_text, color: "default" } });
const bulleted = (rich_text: RichText[], children?: PageBlock[]): ListItemBlock => ({ type: "bulleted_list_item", bulleted_list_item: children ? { rich_text, children } : { rich_text } });
const numbered = (rich_text: RichText[], children?: PageBlock[]): ListItemBlock => ({ type: "numbered_list_item", numbered_list_item: children ? { rich_text, children } : { rich_text } });
const toDo = (rich_text: RichText[], checked: boolean, children?: PageBlock[]): ListItemBlock => ({ type: "to_do", to_do: children ? { rich_text, children, checked } : { rich_text, checked } });

const lineFeed = rt("\n");
const divider: PageBlock = { type: "divider", divider: {} };
// Text nodes that cannot merge: every other one is bold.
const manyItems = (count: number) => Array.from({ length: count }, (_, index) => (index % 2 ? t(`w${index}`, bold) : t(`w${index}`)));
const manyItemsOut = (count: number) => Array.from({ length: count }, (_, index) => (index % 2 ? rt(`w${index}`, { bold: true }) : rt(`w${index}`)));

// Checks both the objects (a member set to undefined is not absent) and the JSON text Notion receives.
function expectBlocks(actual: NotionBlock[], expected: unknown[]) {
  expect(actual).toStrictEqual(expected);
  expect(JSON.parse(JSON.stringify(actual))).toStrictEqual(expected);
}

beforeEach(() => vi.mocked(reportError).mockClear());

describe("NotionIntegration.parseContent", () => {
  test("converts the weekend note", () => {
    expectBlocks(NotionIntegration.parseContent(weekendNote), weekendNoteBlocks);
  });

  test("converts the weekend note read from clipboard HTML the same way", () => {
    expectBlocks(NotionIntegration.parseContent(parseTextToDocument(weekendNoteHtml)), weekendNoteBlocks);
  });

  const a1500 = "a".repeat(1500);
  const converted: { name: string; document: NoteNode; blocks: unknown[] }[] = [
    { name: "a new note's {} gives no blocks", document: JSON.parse("{}"), blocks: [] },
    { name: "one empty paragraph", document: doc(p()), blocks: [para()] },
    {
      name: "a paragraph of exactly 2000 characters keeps marks and links",
      document: doc(p(t("a".repeat(1000), bold), t("b".repeat(1000), link))),
      blocks: [para(rt("a".repeat(1000), { bold: true }), rt("b".repeat(1000), {}, URL))],
    },
    {
      name: "a paragraph over 2000 characters keeps its marks and links",
      document: doc(p(t(a1500, bold), t(" "), t("b".repeat(500), link))),
      blocks: [para(rt(a1500, { bold: true }), rt(" "), rt("b".repeat(500), {}, URL))],
    },
    {
      name: "a 3000-character paragraph is cut before the emoji that spans 2000, each piece with its marks and link",
      document: doc(p(t(`${"x".repeat(1995)}${FAMILY}${"y".repeat(994)}`, bold, italic)), p(t(`${"l".repeat(1998)}🇫🇷${"m".repeat(998)}`, link, strike))),
      blocks: [
        para(rt("x".repeat(1995), { bold: true, italic: true }), rt(`${FAMILY}${"y".repeat(994)}`, { bold: true, italic: true })),
        para(rt("l".repeat(1998), { strikethrough: true }, URL), rt(`🇫🇷${"m".repeat(998)}`, { strikethrough: true }, URL)),
      ],
    },
    {
      name: "a grapheme cluster longer than the reach of a cut is cut between code points",
      document: doc(p(t(`a${"\u0301".repeat(2100)}`))),
      blocks: [para(rt(`a${"\u0301".repeat(1999)}`), rt("\u0301".repeat(101)))],
    },
    {
      name: "length counts UTF-16 code units: 1000 emoji fit",
      document: doc(p(t("😀".repeat(1000), italic))),
      blocks: [para(rt("😀".repeat(1000), { italic: true }))],
    },
    {
      name: "length counts UTF-16 code units: 1000 emoji and one more character are split",
      document: doc(p(t("😀".repeat(1000) + "!"))),
      blocks: [para(rt("😀".repeat(1000)), rt("!"))],
    },
    {
      name: "a hard break in a long paragraph becomes a line feed",
      document: doc(p(t(a1500), hardBreak, t("b".repeat(600)))),
      blocks: [para(rt(a1500), lineFeed, rt("b".repeat(600)))],
    },
    {
      name: "a hard break in a short paragraph, a heading, a quote and an item becomes a line feed",
      document: doc(p(t("a"), hardBreak, t("b")), heading(1, t("h"), hardBreak), quote(p(t("q"), hardBreak)), bullets(li(p(t("i"), hardBreak, t("j"))))),
      blocks: [
        para(rt("a"), lineFeed, rt("b")),
        { type: "heading_1", heading_1: { rich_text: [rt("h"), lineFeed] } },
        { type: "quote", quote: { rich_text: [rt("q"), lineFeed] } },
        bulleted([rt("i"), lineFeed, rt("j")]),
      ],
    },
    {
      name: "headings of level 4 to 6 become the smallest heading",
      document: doc(heading(4, t("four")), heading(5, t("five")), heading(6, t("six"))),
      blocks: ["four", "five", "six"].map((text) => ({ type: "heading_3", heading_3: { rich_text: [rt(text)] } })),
    },
    { name: "a horizontal rule becomes a divider", document: doc(p(t("above")), rule), blocks: [para(rt("above")), divider] },
    {
      name: "lists, quotes and rules inside a quote are its children",
      document: doc(quote(p(t("said")), bullets(li(p(t("a")))), quote(p(t("inner"))), rule)),
      blocks: [{ type: "quote", quote: { rich_text: [rt("said")], children: [bulleted([rt("a")]), { type: "quote", quote: { rich_text: [rt("inner")] } }, divider] } }],
    },
    {
      name: "a text item over 2000 characters outside a paragraph becomes several items with its marks",
      document: doc(heading(2, t("h".repeat(4500), bold))),
      blocks: [{ type: "heading_2", heading_2: { rich_text: [rt("h".repeat(2000), { bold: true }), rt("h".repeat(2000), { bold: true }), rt("h".repeat(500), { bold: true })] } }],
    },
    {
      name: "a text item is never cut inside a surrogate pair",
      document: doc(bullets(li(p(t("a" + "😀".repeat(1000)))))),
      blocks: [bulleted([rt("a" + "😀".repeat(999)), rt("😀")])],
    },
    {
      name: "a paragraph of more than 100 text items becomes several paragraphs",
      document: doc(p(...manyItems(150))),
      blocks: [para(...manyItemsOut(150).slice(0, 100)), para(...manyItemsOut(150).slice(100))],
    },
    {
      name: "an item of more than 100 text items keeps the rest in paragraphs under it, before its nested list",
      document: doc(bullets(li(p(...manyItems(101)), bullets(li(p(t("nested"))))))),
      blocks: [bulleted(manyItemsOut(101).slice(0, 100), [para(...manyItemsOut(101).slice(100)), bulleted([rt("nested")])])],
    },
    {
      name: "headings of level 1 to 3",
      document: doc(heading(1, t("one")), heading(2, t("two")), heading(3, t("three", bold))),
      blocks: [
        { type: "heading_1", heading_1: { rich_text: [rt("one")] } },
        { type: "heading_2", heading_2: { rich_text: [rt("two")] } },
        { type: "heading_3", heading_3: { rich_text: [rt("three", { bold: true })] } },
      ],
    },
    { name: "an empty heading sends an empty rich_text", document: doc(heading(1)), blocks: [{ type: "heading_1", heading_1: { rich_text: [] } }] },
    {
      name: "an empty code block without a language sends an empty rich_text in plain text",
      document: doc({ type: "codeBlock", attrs: { language: null } }),
      blocks: [{ type: "code", code: { rich_text: [], language: "plain text" } }],
    },
    {
      name: "a quote's first paragraph is its text, the later ones its children",
      document: doc(quote(p(t("first")), p(t("second", strike)))),
      blocks: [{ type: "quote", quote: { rich_text: [rt("first")], children: [para(rt("second", { strikethrough: true }))] } }],
    },
    {
      name: "a quote that begins with a list has no text of its own",
      document: doc(quote(bullets(li(p(t("a")))), p(t("b")))),
      blocks: [{ type: "quote", quote: { rich_text: [], children: [bulleted([rt("a")]), para(rt("b"))] } }],
    },
    { name: "an empty quote", document: doc(quote(p())), blocks: [{ type: "quote", quote: { rich_text: [] } }] },
    {
      name: "annotations follow the marks, link goes into the text",
      document: doc(p(t("l", link, bold), t("c", code), t("all", bold, italic, strike))),
      blocks: [para(rt("l", { bold: true }, URL), rt("c", { code: true }), rt("all", { bold: true, italic: true, strikethrough: true }))],
    },
    {
      name: "numbered lists nested in numbered items keep their nesting",
      document: doc(numbers(li(p(t("1")), numbers(li(p(t("1.1")), numbers(li(p(t("1.1.1"))))))), li(p(t("2"))))),
      blocks: [numbered([rt("1")], [numbered([rt("1.1")], [numbered([rt("1.1.1")])])]), numbered([rt("2")])],
    },
    {
      name: "an item's first paragraph is its text, the later ones its children",
      document: doc(bullets(li(p(t("a")), p(t("b"))))),
      blocks: [bulleted([rt("a")], [para(rt("b"))])],
    },
    {
      name: "a paragraph after a nested list stays after it",
      document: doc(numbers(li(p(t("steps")), numbers(li(p(t("one")))), p(t("then rest")), quote(p(t("q")))))),
      blocks: [numbered([rt("steps")], [numbered([rt("one")]), para(rt("then rest")), { type: "quote", quote: { rich_text: [rt("q")] } }])],
    },
    { name: "an item without children", document: doc(bullets({ type: "listItem" })), blocks: [bulleted([])] },
    {
      name: "inside an item a long paragraph is cut into items and a later heading is a child",
      document: doc(bullets(li(p(t(a1500 + " " + a1500)), heading(4, t("h"))))),
      blocks: [bulleted([rt(a1500 + " " + "a".repeat(499)), rt("a".repeat(1001))], [{ type: "heading_3", heading_3: { rich_text: [rt("h")] } }])],
    },
    {
      name: "inside an item a horizontal rule and a quote are its children",
      document: doc(bullets(li(p(t("a")), rule, quote(p(t("q")))))),
      blocks: [bulleted([rt("a")], [divider, { type: "quote", quote: { rich_text: [rt("q")] } }])],
    },
    {
      name: "a bullet list in a numbered item is carried as its children",
      document: doc(numbers(li(p(t("n")), bullets(li(p(t("b"))))))),
      blocks: [numbered([rt("n")], [bulleted([rt("b")])])],
    },
    {
      name: "a numbered list in a task item is carried as its children",
      document: doc(tasks(ti(false, p(t("t")), numbers(li(p(t("n"))))))),
      blocks: [toDo([rt("t")], false, [numbered([rt("n")])])],
    },
    {
      name: "a task list in a bullet item is carried as its children",
      document: doc(bullets(li(p(t("b")), tasks(ti(true, p(t("t"))))))),
      blocks: [bulleted([rt("b")], [toDo([rt("t")], true)])],
    },
    {
      name: "a task list nested in a task item is carried as its children",
      document: doc(tasks(ti(true, p(t("outer")), tasks(ti(false, p(t("inner"))), ti(true, p(t("inner 2"))))))),
      blocks: [toDo([rt("outer")], true, [toDo([rt("inner")], false), toDo([rt("inner 2")], true)])],
    },
  ];

  test.each(converted)("$name", ({ document, blocks }) => {
    expectBlocks(NotionIntegration.parseContent(document), blocks);
  });

  // Only content no editor produces is refused.
  const refused: { name: string; document: NoteNode; message: string; reported: boolean }[] = [
    { name: "a heading level outside 1 to 6", document: doc(p(t("fine")), heading(7, t("h"))), message: "Unsupported heading level: 7", reported: false },
    { name: "an inline node that is not text", document: doc(p(t("a"), { type: "mention" })), message: "Unsupported rich text type: mention", reported: false },
    { name: "a block type the conversion does not know", document: doc({ type: "table" }), message: "Unsupported block type: table", reported: true },
    { name: "an unknown block inside a list item", document: doc(bullets(li(p(t("a")), { type: "table" }))), message: "Unsupported block type: table", reported: true },
  ];

  test.each(refused)("$name is refused", ({ document, message, reported }) => {
    expect(() => NotionIntegration.parseContent(document)).toThrow(new Error(message));
    expect(vi.mocked(reportError).mock.calls.length).toBe(reported ? 1 : 0);
  });

  test("reports an unsupported block with its type and its parent's, none of the note's text, then throws that error", () => {
    const table: NoteNode = { type: "table", content: [p(t("private cell"))] };
    const item = li(p(t("private words")), table);
    let thrown: unknown;
    try {
      NotionIntegration.parseContent(doc(bullets(item)));
    } catch (error) {
      thrown = error;
    }
    expect(vi.mocked(reportError).mock.calls).toEqual([[thrown, { nodeType: "table", parentType: "listItem" }]]);
    expect(JSON.stringify(vi.mocked(reportError).mock.calls)).not.toContain("private");
  });

  test.each(["/notes/5", "#", "", "notes.html", "javascript:alert(1)", "cid:part1@example.com"])(
    "a link to %j is sent as its plain text",
    (href) => {
      const linked = t("see", { type: "link", attrs: { href, target: "_blank", rel: "noopener noreferrer nofollow", class: null } }, bold);
      expectBlocks(NotionIntegration.parseContent(doc(p(linked))), [para(rt("see", { bold: true }))]);
    },
  );

  test.each(["http://example.com", "https://example.com/a?b=c#d", "HTTPS://EXAMPLE.COM/"])("a link to %j is kept", (href) => {
    const linked = t("see", { type: "link", attrs: { href, target: "_blank", rel: "noopener noreferrer nofollow", class: null } });
    expectBlocks(NotionIntegration.parseContent(doc(p(linked))), [para(rt("see", {}, href))]);
  });
});

describe("a code block's language", () => {
  test.each([
    ["python", "python"],
    ["py", "python"],
    ["TypeScript", "typescript"],
    ["cpp", "c++"],
    ["csharp", "c#"],
    ["sh", "shell"],
    ["plaintext", "plain text"],
    ["brainfudge", "plain text"],
    [null, "plain text"],
  ])("%j is sent as %j", (language, notion) => {
    const block = { type: "codeBlock", attrs: { language }, content: [t("x = 1")] };
    expectBlocks(NotionIntegration.parseContent(doc(block)), [{ type: "code", code: { rich_text: [rt("x = 1")], language: notion } }]);
  });
});

describe("a link Notion cannot take keeps its address as text", () => {
  const linkTo = (href: string): NoteMark => ({ type: "link", attrs: { href, target: "_blank", rel: "noopener noreferrer nofollow", class: null } });
  test.each([
    { name: "mailto", nodes: [t("write to Ann", linkTo("mailto:ann@example.com"))], items: [rt("write to Ann"), rt(" (ann@example.com)")] },
    { name: "mailto whose text is the address", nodes: [t("Ann@Example.com", linkTo("mailto:ann@example.com"))], items: [rt("Ann@Example.com")] },
    { name: "tel", nodes: [t("call us", linkTo("tel:+44-20-7946-0000"))], items: [rt("call us"), rt(" (+44-20-7946-0000)")] },
    { name: "tel whose text is the number", nodes: [t("+44 20 7946 0000", linkTo("tel:+442079460000"))], items: [rt("+44 20 7946 0000")] },
    {
      name: "a link over several marked nodes, the address after its last node",
      nodes: [t("mail ", linkTo("mailto:a@b.example"), bold), t("me", linkTo("mailto:a@b.example")), t(" now")],
      items: [rt("mail ", { bold: true }), rt("me"), rt(" (a@b.example)"), rt(" now")],
    },
    { name: "ftp", nodes: [t("the file", linkTo("ftp://files.example/f.txt"))], items: [rt("the file"), rt(" (ftp://files.example/f.txt)")] },
    { name: "a fragment", nodes: [t("see below", linkTo("#below"))], items: [rt("see below")] },
    {
      name: "a web address longer than Notion takes",
      nodes: [t("long", linkTo(`https://e.example/${"x".repeat(1990)}`))],
      items: [rt("long"), rt(` (https://e.example/${"x".repeat(1980)}`), rt(`${"x".repeat(10)})`)],
    },
  ])("$name", ({ nodes, items }) => {
    expectBlocks(NotionIntegration.parseContent(doc(p(...nodes))), [para(...items)]);
  });
});
