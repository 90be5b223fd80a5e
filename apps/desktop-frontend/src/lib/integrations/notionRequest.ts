import { env } from "../env";
import { NOTION_REQUEST_TIME_LIMIT_MS, RATE_LIMIT_RETRIES, RATE_LIMIT_TOTAL_WAIT_MS } from "./notionRequestTiming";

export const NOTION_VERSION = "2022-06-28";

// Notion did not answer within the time limit: whether it carried the request out is unknown.
export class NotionTimeoutError extends Error {
  constructor(method: string, path: string) {
    super(`Notion did not answer ${method} ${path} within ${NOTION_REQUEST_TIME_LIMIT_MS / 1000} s.`);
  }
}

const NULL_BODY_STATUSES = new Set([101, 204, 205, 304]);

// One attempt, its answer read whole within the time limit (a connection that hangs after the
// headers ends as well). The answer comes back as a Response read from memory.
async function attempt(method: string, path: string, init: RequestInit): Promise<Response> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), NOTION_REQUEST_TIME_LIMIT_MS);
  try {
    const response = await fetch(`${env.NOTION_URL}${path}`, { ...init, method, signal: controller.signal });
    const text = await response.text();
    return new Response(NULL_BODY_STATUSES.has(response.status) ? null : text, {
      status: response.status,
      statusText: response.statusText,
      headers: response.headers,
    });
  } catch (error) {
    if (controller.signal.aborted) throw new NotionTimeoutError(method, path);
    throw error;
  } finally {
    clearTimeout(timer);
  }
}

// Retry-After in seconds (or as an HTTP date); without a readable one, waits that double from 1 s.
function retryWaitMs(retryAfter: string | null, retry: number): number {
  const seconds = Number(retryAfter ?? Number.NaN);
  if (retryAfter !== null && retryAfter.trim() !== "" && Number.isFinite(seconds) && seconds >= 0) return seconds * 1000;
  const date = retryAfter === null ? Number.NaN : Date.parse(retryAfter);
  if (Number.isFinite(date)) return Math.max(0, date - Date.now());
  return 1000 * 2 ** retry;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// One request to the Notion API under NOTION_URL (the forwarding proxy followed by Notion's
// origin). Every request carries exactly these three headers, the one without a body included.
// A rate-limited request is made again as notionRequestTiming says; the last answer, a 429
// included, is what the caller gets. Rejects with NotionTimeoutError when an attempt runs out of
// time, and with the web view's TypeError when the network fails.
export async function notionRequest(
  accessToken: string,
  method: "GET" | "POST" | "PATCH",
  path: string,
  body?: unknown,
): Promise<Response> {
  const init: RequestInit = {
    headers: {
      Authorization: `Bearer ${accessToken}`,
      "Notion-Version": NOTION_VERSION,
      "Content-Type": "application/json",
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  };
  let waited = 0;
  for (let retry = 0; ; retry += 1) {
    const response = await attempt(method, path, init);
    if (response.status !== 429 || retry === RATE_LIMIT_RETRIES) return response;
    const wait = retryWaitMs(response.headers.get("Retry-After"), retry);
    if (waited + wait > RATE_LIMIT_TOTAL_WAIT_MS) return response;
    await sleep(wait);
    waited += wait;
  }
}
