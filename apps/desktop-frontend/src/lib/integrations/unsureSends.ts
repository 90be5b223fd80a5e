import type { PageBlock } from "./notionBlocks";
import { cutText, TEXT_LENGTH_LIMIT } from "./notionText";

// A block as far as a search tells it apart: its type and the text it shows.
export interface BlockSignature {
  type: string;
  text: string;
}

/**
 * A send whose outcome is not known: Notion may or may not have made its page (the creation's
 * answer was lost, or the program stopped or an append failed after the page was made and the
 * page could not be moved to the trash). Kept with the note until its next send has asked
 * Notion. Plain data, stored as it is.
 */
export interface UnsureSend {
  // When the page creation was about to start (ISO 8601).
  began: string;
  database_id: string;
  // The id of the database's title property.
  title_property: string;
  title: string;
  // The page's first block, or null for a page without blocks.
  first_block: BlockSignature | null;
  // The note document that was sent, as JSON text.
  document: string;
  // Whether the page, if it exists, holds the whole note (false while appends were still due).
  whole: boolean;
  // The page, once Notion answered its creation.
  page_id?: string;
}

// Notion keeps created times to the minute; the margin also covers a clock that runs ahead.
const CREATED_TIME_MARGIN_MS = 5 * 60_000;

type TextItem = { plain_text?: string; text?: { content?: string } };
type BlockObject = { type?: string } & Record<string, unknown>;
export type PageObject = { id: string; in_trash?: boolean; archived?: boolean; properties?: Record<string, { type?: string; title?: TextItem[] }> };

const itemsText = (items: TextItem[] | undefined) => (items ?? []).map((item) => item.plain_text ?? item.text?.content ?? "").join("");

export function blockSignature(block: PageBlock | BlockObject | undefined): BlockSignature | null {
  if (!block?.type) return null;
  const body = (block as Record<string, { rich_text?: TextItem[] } | undefined>)[block.type];
  return { type: block.type, text: itemsText(body?.rich_text) };
}

export const isLivePage = (page: PageObject) => !page.in_trash && !page.archived;

const sameSignature = (a: BlockSignature | null, b: BlockSignature | null) => a?.type === b?.type && a?.text === b?.text;

function pageTitle(page: PageObject): string {
  const title = Object.values(page.properties ?? {}).find((property) => property.type === "title");
  return itemsText(title?.title);
}

// The query for the pages of the database made since the send began with its title.
export function sentPageQuery(unsure: UnsureSend): unknown {
  const since = new Date(Math.floor((Date.parse(unsure.began) - CREATED_TIME_MARGIN_MS) / 60_000) * 60_000).toISOString();
  const title =
    unsure.title === ""
      ? { is_empty: true }
      : unsure.title.length > TEXT_LENGTH_LIMIT
        ? { starts_with: cutText(unsure.title, TEXT_LENGTH_LIMIT)[0] }
        : { equals: unsure.title };
  return {
    filter: {
      and: [
        { timestamp: "created_time", created_time: { on_or_after: since } },
        { property: unsure.title_property, title },
      ],
    },
    sorts: [{ timestamp: "created_time", direction: "descending" }],
    page_size: 100,
  };
}

// The live pages among a query's answer that carry the send's full title.
export function pagesTitled(results: PageObject[], unsure: UnsureSend): PageObject[] {
  return results.filter((page) => isLivePage(page) && pageTitle(page) === unsure.title);
}

// Whether a page's first block (a block list's first entry) is the send's.
export function startsAsSent(children: BlockObject[], unsure: UnsureSend): boolean {
  return sameSignature(blockSignature(children[0]), unsure.first_block);
}
