import { QueryClientProvider } from "@tanstack/react-query";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { toast } from "sonner";
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { signInTokens, startBackEnd } from "../../__tests__/support/backEnd";
import { testEnv } from "../../__tests__/support/testEnv";
import { recordRequests, type SentRequest } from "../../__tests__/support/wire";
import { type FakeShell, installFakeShell } from "../../lib/__tests__/fakeShell";
import type { NoteNode } from "../../lib/editor/noteDocument";
import { reportError } from "../../lib/errorReporting";
import { captureUsageEvent } from "../../lib/usageEvents";
import type { Integration } from "../integrations";

vi.mock("../../lib/env", async () => ({ env: (await import("../../__tests__/support/testEnv")).testEnv }));
vi.mock("../../lib/errorReporting", () => ({ reportError: vi.fn(), setReportUser: vi.fn(), forgetReportUser: vi.fn() }));
vi.mock("../../lib/usageEvents", () => ({ captureUsageEvent: vi.fn(), forgetUsageUser: vi.fn() }));
vi.mock("sonner", () => ({ toast: { error: vi.fn() } }));

const backEnd = await startBackEnd();
const { standIn, supabase } = backEnd;
testEnv.NOTION_URL = `${standIn.url}/https://api.notion.com`;
const { queryClient } = await import("../../lib/queryClient");
const { integrationsListEnabled } = await import("../integrations");
const { useMutationNotesSendToIntegrations } = await import("../notes");

// The stand-in's seeded databases, by the name of their title property.
const DATABASE = {
  name: "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e01",
  title: "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e02",
  task: "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e03",
  // A text property "Name" beside the title property "Title".
  nameBesideTitle: "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e04",
  // Its title property is "名前"; a text property is named "メモ".
  localised: "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e06",
  trashed: "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e05",
  missing: "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8eff",
};
const NOTION_HEADERS = (token: string) => ({
  authorization: `Bearer ${token}`,
  "notion-version": "2022-06-28",
  "content-type": "application/json",
});
const FINAL = { title: "Error", body: "Failed to send note to integrations" };
const NOTION_NOT_CONFIGURED = "Notion integration not configured properly.";

const tokens = await signInTokens(standIn, "sender@example.com");
const token = tokens.provider_token;

const doc = (...content: NoteNode[]): NoteNode => ({ type: "doc", content });
const paragraph = (text: string): NoteNode => ({ type: "paragraph", content: [{ type: "text", text }] });

function notionRow(changes: Partial<Integration> = {}): Integration {
  return {
    user_id: "user-1",
    name: "notion",
    enabled: true,
    notion_access_token: token,
    notion_notes_database_id: DATABASE.name,
    ...changes,
  };
}

let shell: FakeShell;
let sent: SentRequest[];

// The pages the stand-in created, as it keeps them.
const createdPages = () => (standIn.state as unknown as { pages: Array<Record<string, unknown>> }).pages;
const notifications = () => shell.callsOf("notification|notify");
const notionRequests = () => sent.filter((request) => request.url.pathname.startsWith("/https://api.notion.com/"));
const pageRequests = () => notionRequests().filter((request) => request.url.pathname.endsWith("/v1/pages"));

function wrapper({ children }: { children: ReactNode }) {
  return <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>;
}

// The hook as a view mounts it, with the enabled rows the window holds (none: not loaded).
function mountSend(rows?: Integration[]) {
  if (rows) queryClient.setQueryData(integrationsListEnabled.queryKey, rows);
  return renderHook(useMutationNotesSendToIntegrations, { wrapper }).result;
}

type SendArgs = Parameters<ReturnType<typeof useMutationNotesSendToIntegrations>["mutateAsync"]>[0];

async function send(rows: Integration[] | undefined, variables: SendArgs) {
  const mutation = mountSend(rows);
  return act(() => mutation.current.mutateAsync(variables));
}

beforeEach(() => {
  queryClient.clear();
  standIn.clearFaults();
  vi.mocked(captureUsageEvent).mockClear();
  vi.mocked(reportError).mockClear();
  vi.mocked(toast.error).mockClear();
  shell = installFakeShell("quick-capture");
  shell.handle("notification|notify", () => null);
  sent = recordRequests();
});

afterEach(() => vi.restoreAllMocks());

afterAll(backEnd.close);

describe("sending a note to Notion", () => {
  it.each([
    { database: "name", property: "Name" },
    { database: "title", property: "Title" },
    { database: "task", property: "Task" },
    { database: "localised", property: "名前" },
    // "Name" there is a text property, so the title goes to the database's title property.
    { database: "nameBesideTitle", property: "Title" },
  ] as const)("puts the title under the $database database's title property", async ({ database, property }) => {
    const outcome = await send([notionRow({ notion_notes_database_id: DATABASE[database] })], {
      noteData: { title: "Weekend" },
      content: doc(paragraph("Buy oat milk")),
    });

    expect(outcome).toEqual({ pageCreated: true });
    const [page] = pageRequests();
    expect(JSON.parse(page.body).properties).toEqual({ [property]: { title: [{ text: { content: "Weekend" } }] } });
    expect(createdPages().at(-1)).toMatchObject({ database_id: DATABASE[database], title: "Weekend" });
    // Success is the caller's to tell, once its own side of the send is done.
    expect(notifications()).toEqual([]);
    expect(captureUsageEvent).toHaveBeenCalledWith("note_sent_to_integrations");
  });

  it("creates a page from an empty title and an empty document with exactly the page body", async () => {
    await send([notionRow()], { noteData: { title: "" }, content: JSON.parse("{}") });

    expect(pageRequests().map((request) => request.body)).toEqual([
      '{"icon":{"type":"emoji","emoji":"📌"},' +
        `"parent":{"type":"database_id","database_id":"${DATABASE.name}"},` +
        '"properties":{"Name":{"title":[{"text":{"content":""}}]}},' +
        '"children":[]}',
    ]);
  });

  it.each([
    { override: undefined, target: DATABASE.name },
    { override: "", target: DATABASE.name },
    { override: DATABASE.title, target: DATABASE.title },
  ])("sends to $target when the override is $override", async ({ override, target }) => {
    await send([notionRow()], { noteData: { title: "t" }, content: doc(), databaseId: override });

    expect(notionRequests().map((request) => `${request.method} ${request.url.pathname}`)).toEqual([
      `GET /https://api.notion.com/v1/databases/${target}`,
      "POST /https://api.notion.com/v1/pages",
    ]);
    expect(JSON.parse(pageRequests()[0].body).parent).toEqual({ type: "database_id", database_id: target });
  });

  it("keeps a database id inside the database path", async () => {
    const mutation = mountSend([notionRow()]);
    await act(() =>
      expect(
        mutation.current.mutateAsync({ noteData: { title: "t" }, content: doc(), databaseId: "../../v1/users" }),
      ).rejects.toThrow("Failed to fetch Notion database data."),
    );
    expect(notionRequests().map((request) => request.url.pathname)).toEqual([
      "/https://api.notion.com/v1/databases/..%2F..%2Fv1%2Fusers",
    ]);
  });

  it("carries exactly the three Notion headers on every request", async () => {
    await send([notionRow()], { noteData: { title: "t" }, content: doc(paragraph("x")) });

    expect(notionRequests()).toHaveLength(2);
    for (const request of notionRequests()) expect(request.headers).toEqual(NOTION_HEADERS(token));
  });
});

describe("a send that creates no page", () => {
  it.each([
    { rows: "not loaded yet", given: undefined },
    { rows: "none", given: [] },
    { rows: "a disabled one", given: [notionRow({ enabled: false })] },
  ])("with enabled rows $rows only says so in a toast and succeeds", async ({ given }) => {
    const outcome = await send(given, { noteData: { title: "t" }, content: doc() });

    expect(outcome).toEqual({ pageCreated: false });
    expect(toast.error).toHaveBeenCalledWith("No integrations configured.\nEnable at least one integration in settings.");
    expect(notionRequests()).toEqual([]);
    expect(notifications()).toEqual([]);
    expect(captureUsageEvent).not.toHaveBeenCalled();
  });

  it.each([
    {
      failure: "a conversion error",
      rows: [notionRow()],
      content: doc({ type: "table" }),
      error: "Unsupported block type: table",
      before: [],
      requests: 0,
    },
    {
      failure: "no database chosen",
      rows: [notionRow({ notion_notes_database_id: null })],
      error: NOTION_NOT_CONFIGURED,
      before: [{ title: "Error", body: "Failed to send to Notion: database is not configured." }],
      toast: "Failed to send to Notion: database is not configured.",
      requests: 0,
    },
    {
      failure: "no access token",
      rows: [notionRow({ notion_access_token: "" })],
      error: NOTION_NOT_CONFIGURED,
      before: [{ title: "Error", body: "Failed to send to Notion: account not connected to Notion." }],
      reported: NOTION_NOT_CONFIGURED,
      requests: 0,
    },
    {
      failure: "a row of another integration",
      rows: [notionRow({ name: "slack" }), notionRow()],
      error: "Integration not implemented.",
      before: [],
      requests: 0,
    },
    {
      failure: "a database Notion does not have",
      rows: [notionRow({ notion_notes_database_id: DATABASE.missing })],
      error: "Failed to fetch Notion database data.",
      before: [{ title: "Error", body: "Failed to send note." }],
      reported: expect.objectContaining({ status: 404 }),
      requests: 1,
    },
    {
      failure: "no note",
      rows: [notionRow()],
      noteData: null,
      error: "Note not found, unable to send to integration apps.",
      before: [],
      requests: 0,
    },
  ])("fails for $failure and tells the user in this order", async (row) => {
    const mutation = mountSend(row.rows);

    await act(() =>
      expect(
        mutation.current.mutateAsync({
          noteData: row.noteData === null ? null : { title: "t" },
          content: row.content ?? doc(paragraph("x")),
        }),
      ).rejects.toThrow(row.error),
    );

    expect(notifications()).toEqual([...row.before, FINAL]);
    expect(notionRequests()).toHaveLength(row.requests);
    if (row.toast) expect(toast.error).toHaveBeenCalledWith(row.toast);
    else expect(toast.error).not.toHaveBeenCalled();
    if (row.reported) expect(reportError).toHaveBeenCalledWith(row.reported);
    expect(captureUsageEvent).not.toHaveBeenCalled();
  });

  it("quotes Notion's refusal of the page verbatim, here for a database in the trash", async () => {
    const mutation = mountSend([notionRow({ notion_notes_database_id: DATABASE.trashed })]);

    const error = (await act(() =>
      mutation.current.mutateAsync({ noteData: { title: "Diary" }, content: doc() }).catch((failure: unknown) => failure),
    )) as Error;

    const prefix = "Failed to create new Notion page. ";
    expect(error).toBeInstanceOf(Error);
    expect(error.message.startsWith(prefix)).toBe(true);
    expect(JSON.parse(error.message.slice(prefix.length))).toEqual({
      object: "error",
      status: 400,
      code: "validation_error",
      message: "Can't edit block that is archived. You must unarchive the block before editing.",
      request_id: expect.any(String),
    });
    expect(JSON.parse(pageRequests()[0].body).properties).toEqual({ Name: { title: [{ text: { content: "Diary" } }] } });
    expect(notifications()).toEqual([{ title: "Error", body: error.message }, FINAL]);
    expect(reportError).toHaveBeenCalledWith(expect.objectContaining({ status: 400 }));
    expect(createdPages().filter((page) => page.database_id === DATABASE.trashed)).toEqual([]);
  });

  it("passes a network failure on with only the final notification", async () => {
    standIn.setFault({ target: "notion", mode: "down" });
    const mutation = mountSend([notionRow()]);

    await act(() =>
      expect(mutation.current.mutateAsync({ noteData: { title: "t" }, content: doc() })).rejects.toThrow(TypeError),
    );

    expect(notifications()).toEqual([FINAL]);
    expect(reportError).not.toHaveBeenCalled();
  });
});

describe("the enabled rows of the window", () => {
  it("are read again when any window announces IntegrationsUpdated", async () => {
    const { data, error } = await supabase.auth.setSession(tokens);
    if (error) throw error;
    const row = notionRow({ user_id: data.user!.id });
    standIn.state.tables.integrations.push({ ...row });
    const mutation = mountSend();
    await waitFor(() =>
      expect(queryClient.getQueryData(integrationsListEnabled.queryKey)).toEqual([expect.objectContaining(row)]),
    );
    await waitFor(() => expect(shell.subscriptions.some((s) => s.event === "IntegrationsUpdated")).toBe(true));

    const stored = standIn.state.tables.integrations.find((entry) => entry.user_id === row.user_id)!;
    stored.notion_notes_database_id = DATABASE.title;
    shell.broadcast("IntegrationsUpdated");
    await waitFor(() =>
      expect(queryClient.getQueryData(integrationsListEnabled.queryKey)?.[0]?.notion_notes_database_id).toBe(
        DATABASE.title,
      ),
    );
    await act(() => mutation.current.mutateAsync({ noteData: { title: "t" }, content: doc() }));

    expect(JSON.parse(pageRequests()[0].body).parent.database_id).toBe(DATABASE.title);
    await supabase.auth.signOut({ scope: "local" });
  });
});
