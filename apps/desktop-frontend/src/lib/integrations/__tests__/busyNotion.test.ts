// Sending against a Notion that is slow, busy or loses answers: every request ends in bounded
// time, rate limits are waited out, and a send whose outcome was lost is settled by asking
// Notion before the note is sent again.
import { afterAll, afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { signInTokens, startStandIn } from "../../../__tests__/support/backEnd";
import { testEnv } from "../../../__tests__/support/testEnv";
import { recordRequests, type SentRequest } from "../../../__tests__/support/wire";
import { installFakeShell } from "../../__tests__/fakeShell";
import type { NoteNode } from "../../editor/noteDocument";
import { NotionIntegration, type SendJournal } from "../NotionIntegration";
import { NotionTimeoutError } from "../notionRequest";
import type { UnsureSend } from "../unsureSends";

// Long enough for any answered request of a loaded machine; short enough to wait for.
const TIME_LIMIT_MS = 3000;
vi.mock("../notionRequestTiming", () => ({
  NOTION_REQUEST_TIME_LIMIT_MS: 3000,
  RATE_LIMIT_RETRIES: 5,
  RATE_LIMIT_TOTAL_WAIT_MS: 60_000,
}));
vi.mock("../../env", async () => ({ env: (await import("../../../__tests__/support/testEnv")).testEnv }));
vi.mock("../../errorReporting", () => ({ reportError: vi.fn() }));

const standIn = await startStandIn();
testEnv.NOTION_URL = `${standIn.url}/https://api.notion.com`;
const { provider_token: token } = await signInTokens(standIn, "busy@example.com");
afterAll(() => standIn.close());

// Its title property is "Task".
const TASKS = "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e03";

const p = (text: string): NoteNode => ({ type: "paragraph", content: [{ type: "text", text }] });
const doc = (...content: NoteNode[]): NoteNode => ({ type: "doc", content });
// More blocks than one request takes: the page is created, then appended to.
const longNote = doc(...Array.from({ length: 150 }, (_, index) => p(`line ${index}`)));

type Page = { id: string; title: string; in_trash?: boolean };
type Block = { page_id: string; parent_id: string; body: { rich_text?: { plain_text: string }[] } };
const state = standIn.state as unknown as { pages: Page[]; blocks: Block[] };
const pagesTitled = (title: string) => state.pages.filter((page) => page.title === title);
const livePages = (title: string) => pagesTitled(title).filter((page) => !page.in_trash);
const pageText = (page: Page) =>
  state.blocks.filter((block) => block.parent_id === page.id).map((block) => block.body.rich_text?.map((item) => item.plain_text).join(""));
const linesOf = (document: NoteNode) => (document.content ?? []).map((node) => node.content?.[0]?.text);

function journal(unsure?: UnsureSend): SendJournal & { kept?: UnsureSend } {
  const kept: SendJournal & { kept?: UnsureSend } = {
    unsure,
    kept: unsure,
    record: async (next) => {
      kept.kept = next;
    },
  };
  return kept;
}

const send = (title: string, document: NoteNode, log?: SendJournal) => new NotionIntegration(TASKS, token).sendToApp(document, { title }, log);

let sent: SentRequest[];
const requestsTo = (method: string, pathEnd: RegExp) => sent.filter((request) => request.method === method && pathEnd.test(request.url.pathname));
beforeEach(() => {
  installFakeShell("quick-capture").handle("notification|notify", () => null);
  sent = recordRequests();
});
afterEach(() => {
  standIn.clearFaults();
  vi.restoreAllMocks();
});

describe("every request ends in bounded time", () => {
  test("a page creation Notion never answers fails within the limit, and the next send asks before it makes the page", async () => {
    standIn.setFault({ target: "notion", mode: "hang", times: 1, match: { method: "POST", path: "/v1/pages$" } });
    const log = journal();
    const started = Date.now();
    await expect(send("Hung", doc(p("first")), log)).rejects.toBeInstanceOf(NotionTimeoutError);
    expect(Date.now() - started).toBeLessThan(TIME_LIMIT_MS + 5000);
    expect(log.kept).toMatchObject({ database_id: TASKS, title: "Hung", first_block: { type: "paragraph", text: "first" }, whole: true });

    await send("Hung", doc(p("first")), journal(log.kept));
    expect(requestsTo("POST", /\/v1\/databases\/[^/]+\/query$/)).toHaveLength(1);
    expect(pagesTitled("Hung")).toHaveLength(1);
  });
});

describe("a busy Notion is waited for", () => {
  test.each([
    { request: "the page creation", match: { method: "POST", path: "/v1/pages$" } },
    { request: "an append", match: { method: "PATCH", path: "/children$" } },
  ])("a 429 with Retry-After: 1 on $request is waited out and the page made once, whole", async ({ request, match }) => {
    const title = `Busy ${request}`;
    standIn.setFault({ target: "notion", mode: "status", status: 429, retryAfterSeconds: 1, times: 1, match });
    const started = Date.now();
    await send(title, longNote);

    expect(Date.now() - started).toBeGreaterThanOrEqual(1000);
    const [page, ...others] = pagesTitled(title);
    expect(others).toEqual([]);
    expect(pageText(page)).toEqual(linesOf(longNote));
    expect(requestsTo("POST", /\/v1\/pages$/)).toHaveLength(match.method === "POST" ? 2 : 1);
  });

  test("a rate limit that does not end fails the send after a bounded number of tries", async () => {
    standIn.setFault({ target: "notion", mode: "status", status: 429, retryAfterSeconds: 0, match: { method: "POST", path: "/v1/pages$" } });
    await expect(send("Never", doc(p("x")))).rejects.toThrow(/^Failed to create new Notion page\. .*rate_limited/);
    expect(requestsTo("POST", /\/v1\/pages$/)).toHaveLength(6);
    expect(pagesTitled("Never")).toEqual([]);
  });
});

describe("a send whose outcome was lost", () => {
  test("a page creation whose answer was dropped is found by the next send, which makes no second page", async () => {
    standIn.setFault({ target: "notion", mode: "drop-answer", times: 1, match: { method: "POST", path: "/v1/pages$" } });
    const log = journal();
    await expect(send("Dropped", doc(p("only line")), log)).rejects.toThrow(TypeError);
    expect(pagesTitled("Dropped")).toHaveLength(1);
    expect(log.kept).toMatchObject({ whole: true });

    sent.length = 0;
    await send("Dropped", doc(p("only line")), journal(log.kept));
    expect(requestsTo("POST", /\/v1\/pages$/)).toEqual([]);
    expect(pagesTitled("Dropped")).toHaveLength(1);
  });

  test("a page whose append and archive both failed is not left half-made: the next send leaves one whole page", async () => {
    standIn.setFault({ target: "notion", mode: "status", status: 500, match: { method: "PATCH" } });
    const log = journal();
    await expect(send("Half", longNote, log)).rejects.toThrow(/^Failed to create new Notion page\./);
    const [half] = pagesTitled("Half");
    expect(half.in_trash).toBeFalsy();
    expect(log.kept).toMatchObject({ page_id: half.id, whole: false });

    standIn.clearFaults();
    await send("Half", longNote, journal(log.kept));
    const [live, ...others] = livePages("Half");
    expect(others).toEqual([]);
    expect(pageText(live)).toEqual(linesOf(longNote));
    expect(half.in_trash).toBe(true);
  });

  test("a note changed since its lost send replaces the page that send made", async () => {
    standIn.setFault({ target: "notion", mode: "drop-answer", times: 1, match: { method: "POST", path: "/v1/pages$" } });
    const log = journal();
    await expect(send("Edited", doc(p("draft"), p("one")), log)).rejects.toThrow(TypeError);

    await send("Edited", doc(p("draft"), p("two")), journal(log.kept));
    const [live, ...others] = livePages("Edited");
    expect(others).toEqual([]);
    expect(pageText(live)).toEqual(["draft", "two"]);
    expect(pagesTitled("Edited")).toHaveLength(2);
  });

  test.each([
    { status: 500, kept: true },
    { status: 504, kept: true },
    { status: 400, kept: false },
  ])("a page creation answered $status leaves the outcome unknown: $kept", async ({ status, kept }) => {
    standIn.setFault({ target: "notion", mode: "status", status, times: 1, match: { method: "POST", path: "/v1/pages$" } });
    const log = journal();
    await expect(send(`Answered ${status}`, doc(p("x")), log)).rejects.toThrow(/^Failed to create new Notion page\./);
    expect(log.kept !== undefined).toBe(kept);
  });

  test("when Notion cannot be asked, the send fails and the unknown outcome is kept", async () => {
    const unsure: UnsureSend = {
      began: new Date().toISOString(),
      database_id: TASKS,
      title_property: "title",
      title: "Unasked",
      first_block: { type: "paragraph", text: "x" },
      document: JSON.stringify(doc(p("x"))),
      whole: true,
    };
    standIn.setFault({ target: "notion", mode: "down", match: { method: "POST", path: "/query$" } });
    const log = journal(unsure);
    await expect(send("Unasked", doc(p("x")), log)).rejects.toThrow(TypeError);
    expect(log.kept).toBe(unsure);
    expect(requestsTo("POST", /\/v1\/pages$/)).toEqual([]);
  });
});
