import type { RichText } from "./notionBlocks";

// Notion refuses a text item or a link address longer than this (in UTF-16 code units, as
// String.length counts), and a rich-text list of more than RICH_TEXT_ITEM_LIMIT items.
export const TEXT_LENGTH_LIMIT = 2000;
export const RICH_TEXT_ITEM_LIMIT = 100;

// Notion takes only absolute http and https addresses as links; anything else the editor lets
// through (relative, "#", empty, mailto: and the like) goes as plain text.
export function isSendableLinkAddress(href: unknown): href is string {
  if (typeof href !== "string" || href.length > TEXT_LENGTH_LIMIT) return false;
  try {
    const { protocol } = new URL(href);
    return protocol === "http:" || protocol === "https:";
  } catch {
    return false;
  }
}

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

// Cuts a text into pieces of at most `limit` code units without splitting a surrogate pair.
export function cutText(text: string, limit: number): string[] {
  const pieces: string[] = [];
  let start = 0;
  while (text.length - start > limit) {
    let end = start + limit;
    if (isHighSurrogate(text.charCodeAt(end - 1))) end -= 1;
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

// Splits a rich-text list into runs Notion takes in one block; always at least one run.
export function richTextRuns<T>(items: T[]): T[][] {
  const runs: T[][] = [];
  for (let start = 0; start < items.length; start += RICH_TEXT_ITEM_LIMIT) {
    runs.push(items.slice(start, start + RICH_TEXT_ITEM_LIMIT));
  }
  return runs.length === 0 ? [[]] : runs;
}
