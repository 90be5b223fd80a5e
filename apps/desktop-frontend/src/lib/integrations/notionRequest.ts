import { env } from "../env";

export const NOTION_VERSION = "2022-06-28";

// One request to the Notion API under NOTION_URL (the forwarding proxy followed by Notion's
// origin). Every request carries exactly these three headers, the one without a body included.
export function notionRequest(
  accessToken: string,
  method: "GET" | "POST" | "PATCH",
  path: string,
  body?: unknown,
): Promise<Response> {
  return fetch(`${env.NOTION_URL}${path}`, {
    method,
    headers: {
      Authorization: `Bearer ${accessToken}`,
      "Notion-Version": NOTION_VERSION,
      "Content-Type": "application/json",
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}
