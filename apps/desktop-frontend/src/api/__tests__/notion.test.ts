import { afterAll, beforeEach, describe, expect, it, vi } from "vitest";
import { signInTokens, startStandIn } from "../../__tests__/support/backEnd";
import { testEnv } from "../../__tests__/support/testEnv";
import { recordRequests } from "../../__tests__/support/wire";
import { queryClient } from "../../lib/queryClient";
import { shouldPersistQuery } from "../../lib/queryClient/persister";

vi.mock("../../lib/env", async () => ({ env: (await import("../../__tests__/support/testEnv")).testEnv }));
vi.mock("../../lib/errorReporting", () => ({ reportError: vi.fn(), setReportUser: vi.fn(), forgetReportUser: vi.fn() }));

const standIn = await startStandIn();
testEnv.NOTION_URL = `${standIn.url}/https://api.notion.com`;
const { notionGetDatabases } = await import("../notion");
const { provider_token: token } = await signInTokens(standIn, "search@example.com");

const database = (id: string, extra: Record<string, unknown> = {}) => ({
  object: "database",
  id,
  in_trash: false,
  created_time: "2024-05-02T09:00:00.000Z",
  url: `https://www.notion.so/${id}`,
  title: [{ plain_text: id }],
  ...extra,
});

beforeEach(() => {
  queryClient.clear();
  standIn.clearFaults();
  vi.restoreAllMocks();
});

afterAll(() => standIn.close());

describe("notionGetDatabases", () => {
  it("asks Notion for databases only and keeps the answer out of the persisted cache", async () => {
    const sent = recordRequests();
    const databases = await queryClient.fetchQuery(notionGetDatabases(token));

    expect(databases.map((entry) => entry.title[0].plain_text)).toEqual(["Notes", "Reading list", "Tasks", "Journal", "メモ"]);
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({
      method: "POST",
      url: new URL(`${testEnv.NOTION_URL}/v1/search`),
      headers: { authorization: `Bearer ${token}`, "notion-version": "2022-06-28", "content-type": "application/json" },
      body: '{"filter":{"property":"object","value":"database"}}',
    });
    expect(Object.keys(sent[0].headers).sort()).toEqual(["authorization", "content-type", "notion-version"]);
    const query = queryClient.getQueryCache().find({ queryKey: ["notion", "getDatabases", testEnv.NOTION_URL, token] });
    expect(query && shouldPersistQuery(query)).toBe(false);
  });

  it.each([
    {
      answer: "pages, trashed and live databases",
      results: [database("a"), { object: "page", id: "p" }, database("b", { in_trash: true }), database("c")],
      ids: ["a", "c"],
    },
    { answer: "no results", results: [], ids: [] },
  ])("keeps only the live databases of an answer with $answer", async ({ results, ids }) => {
    vi.spyOn(globalThis, "fetch").mockResolvedValueOnce(Response.json({ object: "list", results, has_more: true }));
    const databases = await queryClient.fetchQuery(notionGetDatabases(token));
    expect(databases.map((entry) => entry.id)).toEqual(ids);
  });

  it("tries three more times, a second apart, then fails with its message", async () => {
    standIn.setFault({ target: "notion", mode: "status", status: 502 });
    const sent = recordRequests();
    const started = Date.now();

    await expect(queryClient.fetchQuery(notionGetDatabases(token))).rejects.toThrow("Failed to fetch notion databases");

    expect(sent).toHaveLength(4);
    expect(Date.now() - started).toBeGreaterThanOrEqual(3000);
  }, 20_000);
});
