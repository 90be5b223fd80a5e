import type { PageBlock } from "./notionBlocks";
import { jsonBytes, nextBatch, REQUEST_LIMITS } from "./notionRequestLimits";

export type NotionCall = (method: "PATCH", path: string, body: unknown) => Promise<Response>;

// A refused request of a page's writing; carries Notion's answer for the caller to tell.
export class NotionRefusal extends Error {
  constructor(readonly response: Response, readonly body: string) {
    super(body);
  }
}

/**
 * Appends `blocks` in order under the page or block `parentId` with as many
 * `PATCH /v1/blocks/{id}/children` requests as Notion's limits need; children that could not
 * travel with their block are appended to it once it exists.
 */
export async function appendBlocks(call: NotionCall, parentId: string, blocks: PageBlock[]): Promise<void> {
  let rest = blocks;
  while (rest.length > 0) {
    const batch = nextBatch(rest, REQUEST_LIMITS.bytes - jsonBytes({ children: [] }), true);
    const response = await call("PATCH", `/v1/blocks/${encodeURIComponent(parentId)}/children`, { children: batch.blocks });
    if (!response.ok) throw new NotionRefusal(response, await response.text());
    const { results } = (await response.json()) as { results: { id: string }[] };
    for (const { index, children } of batch.deferred) await appendBlocks(call, results[index].id, children);
    rest = batch.rest;
  }
}
