import { queryOptions } from "@tanstack/react-query";
import { env } from "../lib/env";
import { notionRequest } from "../lib/integrations/notionRequest";
import { queryKeys } from "../lib/queryClient";

// A database of the search result, as the views use it.
export interface NotionDatabase {
  id: string;
  in_trash: boolean;
  object: "database";
  created_time: string;
  url: string;
  title: Array<{ plain_text: string }>;
}

// The search failed with Notion's answer `status`.
export class NotionSearchError extends Error {
  readonly status: number;

  constructor(status: number) {
    super("Failed to fetch notion databases");
    this.status = status;
  }
}

// Notion refused the token (revoked, or the integration removed): only a new sign-in helps.
export function isRefusedNotionToken(error: unknown): boolean {
  return error instanceof NotionSearchError && error.status === 401;
}

async function searchDatabases(accessToken: string): Promise<NotionDatabase[]> {
  // Only the first page of results is asked for and read.
  const response = await notionRequest(accessToken, "POST", "/v1/search", {
    filter: { property: "object", value: "database" },
  });
  if (!response.ok) throw new NotionSearchError(response.status);
  const { results } = (await response.json()) as { results: Array<{ object?: unknown; in_trash?: unknown }> };
  return results.filter(
    (entry): entry is NotionDatabase => entry.object === "database" && entry.in_trash !== true,
  );
}

// The databases the token sees. The token is part of the key, which is why the query stays out
// of the persisted cache. Callers run it only while a token is at hand.
export const notionGetDatabases = (accessToken: string) =>
  queryOptions({
    queryKey: queryKeys.notion.getDatabases(env.NOTION_URL, accessToken),
    queryFn: () => searchDatabases(accessToken),
    retry: 3,
    retryDelay: 1000,
    refetchOnWindowFocus: false,
    meta: { cache: false },
  });
