import type { RichText } from "./notionBlocks";
import { jsonBytes, REQUEST_LIMITS } from "./notionRequestLimits";

// Notion refuses a text item or a link address longer than this (in UTF-16 code units, as
// String.length counts), and a rich-text list of more than RICH_TEXT_ITEM_LIMIT items.
export const TEXT_LENGTH_LIMIT = 2000;
export const RICH_TEXT_ITEM_LIMIT = 100;

// A cut moves back from the limit at most this far to keep a grapheme cluster (an emoji ZWJ
// sequence, a flag, a letter with its accents) whole; a longer cluster is cut between code points.
const CLUSTER_REACH = 64;

const GRAPHEMES = new Intl.Segmenter(undefined, { granularity: "grapheme" });

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

// Where the piece that begins at `start` (a cluster boundary) ends: at the last cluster boundary
// within `limit` code units, else at the limit without splitting a surrogate pair.
function pieceEnd(text: string, start: number, limit: number): number {
  const end = start + limit;
  // A boundary depends on the character after it, so the window reaches a little past the limit.
  let boundary = start;
  for (const { index } of GRAPHEMES.segment(text.slice(start, end + 2))) {
    if (start + index > end) break;
    boundary = start + index;
  }
  if (boundary > start && boundary >= end - CLUSTER_REACH) return boundary;
  return isHighSurrogate(text.charCodeAt(end - 1)) ? end - 1 : end;
}

// Cuts a text into pieces of at most `limit` code units, none splitting a surrogate pair nor,
// where a boundary is near the limit, a grapheme cluster.
export function cutText(text: string, limit: number): string[] {
  const pieces: string[] = [];
  let start = 0;
  while (text.length - start > limit) {
    const end = pieceEnd(text, start, limit);
    pieces.push(text.slice(start, end));
    start = end;
  }
  pieces.push(text.slice(start));
  return pieces;
}

// Items whose text is too long for Notion become several items with the same marks and link.
export function fitRichTextItems(items: RichText[]): RichText[] {
  return items.flatMap((item) =>
    item.text.content.length <= TEXT_LENGTH_LIMIT
      ? [item]
      : cutText(item.text.content, TEXT_LENGTH_LIMIT).map((content) => ({ ...item, text: { ...item.text, content } })),
  );
}

// The JSON size one block's rich text may take, well inside what one request carries: a block
// whose own text is over the request size could never be sent.
export const RICH_TEXT_RUN_BYTES = REQUEST_LIMITS.bytes / 2;

// Splits a rich-text list into runs Notion takes in one block (at most RICH_TEXT_ITEM_LIMIT items
// and RICH_TEXT_RUN_BYTES of JSON); always at least one run.
export function richTextRuns<T>(items: T[]): T[][] {
  const runs: T[][] = [];
  let run: T[] = [];
  let bytes = 0;
  for (const item of items) {
    const size = jsonBytes(item) + 1;
    if (run.length === RICH_TEXT_ITEM_LIMIT || (run.length > 0 && bytes + size > RICH_TEXT_RUN_BYTES)) {
      runs.push(run);
      run = [];
      bytes = 0;
    }
    run.push(item);
    bytes += size;
  }
  if (run.length > 0 || runs.length === 0) runs.push(run);
  return runs;
}
