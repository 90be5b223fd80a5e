import { afterAll, afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { signInTokens, startStandIn } from "../../../__tests__/support/backEnd";
import { testEnv } from "../../../__tests__/support/testEnv";
import { type BlockShape, readBack, type TextItem, textShape } from "../../../__tests__/support/notionPage";
import { recordRequests, type SentRequest } from "../../../__tests__/support/wire";
import { type FakeShell, installFakeShell } from "../../__tests__/fakeShell";
import type { NoteMark, NoteNode } from "../../editor/noteDocument";
import { NotionIntegration } from "../NotionIntegration";
import type { PageBlock } from "../notionBlocks";

vi.mock("../../env", async () => ({ env: (await import("../../../__tests__/support/testEnv")).testEnv }));
vi.mock("../../errorReporting", () => ({ reportError: vi.fn() }));

const standIn = await startStandIn();
testEnv.NOTION_URL = `${standIn.url}/https://api.notion.com`;
const { provider_token: token } = await signInTokens(standIn, "limits@example.com");
afterAll(() => standIn.close());

const NOTES = "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e01";
// A text property "Name" beside the title property "Title".
const JOURNAL = "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e04";

const t = (text: string, ...marks: NoteMark[]): NoteNode => (marks.length ? { type: "text", marks, text } : { type: "text", text });
const p = (text: string): NoteNode => ({ type: "paragraph", content: [t(text)] });
const doc = (...content: NoteNode[]): NoteNode => ({ type: "doc", content });
const li = (...content: NoteNode[]): NoteNode => ({ type: "listItem", content });
const bullets = (...items: NoteNode[]): NoteNode => ({ type: "bulletList", content: items });
const range = (count: number) => Array.from({ length: count }, (_, index) => index);
// An item `depth` levels of nested lists deep.
const nested = (depth: number, label = "1"): NoteNode =>
  depth === 0 ? li(p(label)) : li(p(label), bullets(nested(depth - 1, `${label}.1`)));
const link = (href: string): NoteMark => ({ type: "link", attrs: { href, target: "_blank", rel: "noopener noreferrer nofollow", class: null } });

// The parts of a block that a person sees, as the conversion meant them.
function intendedShape(block: PageBlock): BlockShape {
  const body = (block as unknown as Record<string, { rich_text?: TextItem[]; checked?: unknown; language?: unknown; children?: PageBlock[] }>)[block.type];
  return { type: block.type, text: textShape(body.rich_text ?? []), language: body.language, checked: body.checked, children: (body.children ?? []).map(intendedShape) };
}

const readPage = (id: string) => readBack(testEnv.NOTION_URL, token, id);

type Page = { id: string; database_id: string; in_trash?: boolean; properties: Record<string, { type: string; title?: { plain_text: string }[] }> };
const pages = () => (standIn.state as unknown as { pages: Page[] }).pages;

let shell: FakeShell;
let sent: SentRequest[];
beforeEach(() => {
  shell = installFakeShell("quick-capture");
  shell.handle("notification|notify", () => null);
  sent = recordRequests();
});
afterEach(() => vi.restoreAllMocks());

describe("sending a note that Notion's request limits do not take in one request", () => {
  const notes: { name: string; document: NoteNode }[] = [
    { name: "a 150-paragraph note", document: doc(...range(150).map((index) => p(`paragraph ${index}`))) },
    { name: "three levels of nested lists", document: doc(bullets(nested(3)), p("after")) },
    { name: "five levels of nested lists beside shallow ones", document: doc(bullets(li(p("flat")), nested(5), li(p("flat again")))) },
    { name: "an item with 150 nested items", document: doc(bullets(li(p("parent"), bullets(...range(150).map((index) => li(p(`child ${index}`))))))) },
    { name: "1200 blocks", document: doc(...range(12).map((group) => bullets(li(p(`group ${group}`), bullets(...range(99).map((index) => li(p(`${group}.${index}`)))))))) },
    { name: "a paragraph over 500 KB", document: doc(p(range(60_000).map((index) => `word${index % 10}`).join(" ")), p("the end")) },
    // 200,000 characters of three bytes each: one block's worth of text items, over one request's size.
    { name: "a code block over 500 KB", document: doc({ type: "codeBlock", content: [t("漢".repeat(200_000))] }, p("the end")) },
  ];

  test.each(notes)("$name arrives whole and in order", async ({ document }) => {
    await new NotionIntegration(NOTES, token).sendToApp(document, { title: "Long note" });

    const page = pages().at(-1)!;
    expect(page.properties.Name.title?.[0].plain_text).toBe("Long note");
    const intended = (NotionIntegration.parseContent(document) as PageBlock[]).map(intendedShape);
    expect(await readPage(page.id)).toEqual(intended);
    // One page made, the rest appended to it.
    const writes = sent.filter((request) => request.method !== "GET");
    expect(writes[0].url.pathname).toMatch(/\/v1\/pages$/);
    expect(writes.slice(1).every((request) => request.method === "PATCH" && /\/v1\/blocks\/[^/]+\/children$/.test(request.url.pathname))).toBe(true);
    // Success is the caller's to tell, once its own side of the send is done.
    expect(shell.callsOf("notification|notify")).toEqual([]);
  }, 60_000);

  // Each request appends under one parent and Notion answers with the ids of its top-level blocks
  // only, so every item whose outline runs deeper than a request carries needs a request of its own.
  test("30 four-level sections take the database read, the page, one append of their items and one per section", async () => {
    const sections = range(30).flatMap((index) => [
      { type: "heading", attrs: { level: 2 }, content: [t(`Section ${index}`)] },
      bullets(nested(3, `${index}`)),
    ]);
    await new NotionIntegration(NOTES, token).sendToApp(doc(...sections), { title: "Outline" });

    const notion = sent.filter((request) => request.url.pathname.includes("/v1/"));
    expect(notion).toHaveLength(1 + 1 + 1 + 30);
    const intended = (NotionIntegration.parseContent(doc(...sections)) as PageBlock[]).map(intendedShape);
    expect(await readPage(pages().at(-1)!.id)).toEqual(intended);
  });

  test("a relative link is sent as its plain text", async () => {
    const document = doc({ type: "paragraph", content: [t("see "), t("the other note", link("/notes/5"))] });
    await new NotionIntegration(NOTES, token).sendToApp(document, { title: "Linked" });
    const [paragraph] = await readPage(pages().at(-1)!.id);
    expect(paragraph.text).toEqual([
      { content: "see ", link: null, bold: false, italic: false, strikethrough: false, code: false },
      { content: "the other note", link: null, bold: false, italic: false, strikethrough: false, code: false },
    ]);
  });

  test('the title goes to the title property "Title" when "Name" is a text property', async () => {
    await new NotionIntegration(JOURNAL, token).sendToApp(doc(p("dear diary")), { title: "Monday" });
    const page = pages().at(-1)!;
    expect(page.database_id).toBe(JOURNAL);
    expect(page.properties.Title.title?.map((item) => item.plain_text)).toEqual(["Monday"]);
    const body = JSON.parse(sent.find((request) => request.url.pathname.endsWith("/v1/pages"))!.body) as { properties: unknown };
    expect(body.properties).toEqual({ Title: { title: [{ text: { content: "Monday" } }] } });
  });

  test("a refused append fails the send with Notion's answer and moves the part-made page to the trash", async () => {
    const passOn = vi.mocked(fetch).getMockImplementation()!;
    const refusal = JSON.stringify({ object: "error", status: 400, code: "validation_error", message: "refused for the test" });
    vi.mocked(fetch).mockImplementation(async (input, init) => {
      const request = new Request(input, init);
      if (request.method === "PATCH" && request.url.endsWith("/children")) return new Response(refusal, { status: 400 });
      return passOn(input, init);
    });

    const send = new NotionIntegration(NOTES, token).sendToApp(doc(...range(150).map((index) => p(`p${index}`))), { title: "Half" });

    await expect(send).rejects.toThrow(new Error(`Failed to create new Notion page. ${refusal}`));
    expect(pages().at(-1)!.in_trash).toBe(true);
    expect(shell.callsOf("notification|notify")).toEqual([{ title: "Error", body: `Failed to create new Notion page. ${refusal}` }]);
  });
});
