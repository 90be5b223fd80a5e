import { afterAll, afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { signInTokens, startStandIn } from "../../../__tests__/support/backEnd";
import { pageLines, readBack } from "../../../__tests__/support/notionPage";
import { testEnv } from "../../../__tests__/support/testEnv";
import { installFakeShell } from "../../__tests__/fakeShell";
import type { NoteMark, NoteNode } from "../../editor/noteDocument";
import { NotionIntegration } from "../NotionIntegration";

vi.mock("../../env", async () => ({ env: (await import("../../../__tests__/support/testEnv")).testEnv }));
vi.mock("../../errorReporting", () => ({ reportError: vi.fn() }));

const standIn = await startStandIn();
testEnv.NOTION_URL = `${standIn.url}/https://api.notion.com`;
const { provider_token: token } = await signInTokens(standIn, "content@example.com");
afterAll(() => standIn.close());

const NOTES = "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e01";
const pages = () => (standIn.state as unknown as { pages: { id: string }[] }).pages;

const t = (text: string, ...marks: NoteMark[]): NoteNode => (marks.length ? { type: "text", marks, text } : { type: "text", text });
const p = (...content: NoteNode[]): NoteNode => ({ type: "paragraph", content });
const doc = (...content: NoteNode[]): NoteNode => ({ type: "doc", content });
const quote = (...content: NoteNode[]): NoteNode => ({ type: "blockquote", content });
const li = (...content: NoteNode[]): NoteNode => ({ type: "listItem", content });
const bullets = (...items: NoteNode[]): NoteNode => ({ type: "bulletList", content: items });
const code = (language: string | null, text: string): NoteNode => ({ type: "codeBlock", attrs: { language }, content: [t(text)] });
const link = (href: string): NoteMark => ({ type: "link", attrs: { href, target: "_blank", rel: "noopener noreferrer nofollow", class: null } });
const bold: NoteMark = { type: "bold" };
const FAMILY = "👩‍👩‍👧‍👦";

beforeEach(() => installFakeShell("quick-capture").handle("notification|notify", () => null));
afterEach(() => vi.restoreAllMocks());

// What the user wrote, sent to the stand-in and read back as a person sees the page.
async function sentAndReadBack(document: NoteNode): Promise<string[]> {
  await new NotionIntegration(NOTES, token).sendToApp(document, { title: "Content" });
  return pageLines(await readBack(testEnv.NOTION_URL, token, pages().at(-1)!.id));
}

describe("every paragraph, mark and address the user wrote arrives, in order", () => {
  const long = `${"x".repeat(1995)}${FAMILY}${"y".repeat(994)}`;
  const cases: { name: string; document: NoteNode; page: string[] }[] = [
    {
      name: "two paragraphs in a quote",
      document: doc(quote(p(t("first")), p(t("second")))),
      page: ["quote: first", "  paragraph: second"],
    },
    {
      name: "two paragraphs in a list item",
      document: doc(bullets(li(p(t("first")), p(t("second"))))),
      page: ["bulleted_list_item: first", "  paragraph: second"],
    },
    {
      name: "a paragraph after a nested list in an item",
      document: doc(bullets(li(p(t("steps")), bullets(li(p(t("one")))), p(t("and after"))))),
      page: ["bulleted_list_item: steps", "  bulleted_list_item: one", "  paragraph: and after"],
    },
    {
      name: "a 3000-character paragraph with bold, a link and an emoji across the 2000 boundary",
      document: doc(p(t(long, bold), t(" see "), t(long, link("https://example.com/long")))),
      page: [
        `paragraph: **${"x".repeat(1995)}****${FAMILY}${"y".repeat(994)}** see ` +
          `[${"x".repeat(1995)}](https://example.com/long)[${FAMILY}${"y".repeat(994)}](https://example.com/long)`,
      ],
    },
    {
      name: 'a code block in "python" and one in an unknown language',
      document: doc(code("python", "print(1)\nprint(2)"), code("brainfudge", "+++.")),
      page: ["code(python): print(1)\nprint(2)", "code(plain text): +++."],
    },
    {
      name: "mailto and relative links",
      document: doc(p(t("write to "), t("Ann", link("mailto:ann@example.com")), t(" about "), t("the other note", link("/notes/5")), t(" or "), t("ann@example.com", link("mailto:ann@example.com")))),
      page: ["paragraph: write to Ann (ann@example.com) about the other note or ann@example.com"],
    },
  ];

  test.each(cases)("$name", async ({ document, page }) => {
    expect(await sentAndReadBack(document)).toEqual(page);
  });
});
