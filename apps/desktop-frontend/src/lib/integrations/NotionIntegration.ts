import type { NoteNode } from "../editor/noteDocument";
import { reportError } from "../errorReporting";
import { showNotification } from "../notifications";
import { notionRequest } from "./notionRequest";
import type { PageBlock } from "./notionBlocks";
import { appendBlocks, NotionRefusal } from "./notionPageWriter";
import { jsonBytes, nextBatch, REQUEST_LIMITS } from "./notionRequestLimits";
import { cutText, TEXT_LENGTH_LIMIT } from "./notionText";
import { parseContent, parseList, parseRichText } from "./noteToNotionBlocks";
import { blockSignature, isLivePage, type PageObject, pagesTitled, sentPageQuery, startsAsSent, type UnsureSend } from "./unsureSends";

type DatabaseProperty = { id?: string; type?: unknown };

// Every Notion database has exactly one property of type title, and the page title goes there.
// The names "Name" and "Title" only choose among title properties, should there be several.
function titleProperty(properties: Record<string, DatabaseProperty>): { name: string; id: string } | undefined {
  const titles = Object.keys(properties).filter((name) => properties[name]?.type === "title");
  const name = ["Name", "Title"].find((preferred) => titles.includes(preferred)) ?? titles[0];
  return name === undefined ? undefined : { name, id: properties[name]?.id ?? name };
}

function titleText(title: string): { text: { content: string } }[] {
  return cutText(title, TEXT_LENGTH_LIMIT).map((content) => ({ text: { content } }));
}

function failPageCreation(response: Response, body: string): never {
  const message = `Failed to create new Notion page. ${body}`;
  showNotification("Error", message);
  reportError(response);
  throw new Error(message);
}

// Notion answered, but not with success: nothing more can be learnt from this send.
function failRequest(response: Response, what: string): never {
  reportError(response);
  throw new Error(`${what} Notion answered ${response.status}.`);
}

/**
 * What a send keeps of itself where the note lives: `unsure` is an earlier send of the same note
 * whose outcome is unknown; `record` is awaited whenever this send's outcome becomes unknown
 * (with what it must keep) or known again (with undefined).
 */
export interface SendJournal {
  unsure?: UnsureSend;
  record(unsure: UnsureSend | undefined): Promise<void>;
}

// Sends notes as pages of one Notion database. The static members are the conversion of a note
// document into the blocks of a Notion page (noteToNotionBlocks).
export class NotionIntegration {
  readonly #databaseId: string;
  readonly #accessToken: string;

  constructor(databaseId: string, accessToken: string) {
    this.#databaseId = databaseId;
    this.#accessToken = accessToken;
  }

  #call(method: "GET" | "POST" | "PATCH", path: string, body?: unknown): Promise<Response> {
    return notionRequest(this.#accessToken, method, path, body);
  }

  #archive(pageId: string): Promise<Response> {
    return this.#call("PATCH", `/v1/pages/${encodeURIComponent(pageId)}`, { archived: true });
  }

  // The live pages that an unsure send may have made: its own page where Notion answered its
  // creation, else the database's pages made since it began with its title and first block.
  async #pagesOf(unsure: UnsureSend): Promise<PageObject[]> {
    if (unsure.page_id !== undefined) {
      const page = await this.#call("GET", `/v1/pages/${encodeURIComponent(unsure.page_id)}`);
      if (page.status === 404) return [];
      if (!page.ok) failRequest(page, "Could not look up the note's page.");
      const found = (await page.json()) as PageObject;
      return isLivePage(found) ? [found] : [];
    }
    const query = await this.#call("POST", `/v1/databases/${encodeURIComponent(unsure.database_id)}/query`, sentPageQuery(unsure));
    if (!query.ok) failRequest(query, "Could not look for the note's page.");
    const { results } = (await query.json()) as { results: PageObject[] };
    const found: PageObject[] = [];
    for (const page of pagesTitled(results, unsure)) {
      const children = await this.#call("GET", `/v1/blocks/${encodeURIComponent(page.id)}/children?page_size=1`);
      if (!children.ok) failRequest(children, "Could not read a page that may be the note's.");
      if (startsAsSent(((await children.json()) as { results: [] }).results, unsure)) found.push(page);
    }
    return found;
  }

  /**
   * Asks Notion what became of a send whose outcome is unknown. True when its page exists and
   * holds the note as it is now: the note is sent. Otherwise any page it made (part-made, or of
   * a version the user has changed since) goes to the trash and the note is to be sent afresh.
   */
  async #settle(unsure: UnsureSend, document: string): Promise<boolean> {
    const pages = await this.#pagesOf(unsure);
    if (pages.length > 0 && unsure.whole && unsure.document === document) return true;
    for (const page of pages) {
      const archived = await this.#archive(page.id);
      if (!archived.ok) failRequest(archived, "Could not move an unfinished page of the note to the trash.");
    }
    return false;
  }

  // Resolves once the page exists; any failure rejects, after the user has been told what went
  // wrong where Notion refused (a failure of the network itself passes through untold). With a
  // journal, a page made by an earlier send whose outcome is unknown is looked for first.
  async sendToApp(content: NoteNode, note: { title: string }, journal?: SendJournal): Promise<void> {
    // The document's own children are blocks; rich text stands only inside them.
    const children = NotionIntegration.parseContent(content) as PageBlock[];
    const document = JSON.stringify(content);
    if (journal?.unsure) {
      if (await this.#settle(journal.unsure, document)) return;
      await journal.record(undefined);
    }

    const database = await this.#call("GET", `/v1/databases/${encodeURIComponent(this.#databaseId)}`);
    if (!database.ok) {
      showNotification("Error", "Failed to send note.");
      reportError(database);
      throw new Error("Failed to fetch Notion database data.");
    }
    const { properties } = (await database.json()) as { properties?: Record<string, DatabaseProperty> };
    const title = titleProperty(properties ?? {});

    const pageBody = {
      icon: { type: "emoji", emoji: "📌" },
      parent: { type: "database_id", database_id: this.#databaseId },
      properties: title === undefined ? {} : { [title.name]: { title: titleText(note.title) } },
    };
    // The page is created with what fits in one request; the rest is appended to it in order.
    const first = nextBatch(children, REQUEST_LIMITS.bytes - jsonBytes({ ...pageBody, children: [] }), false);
    const unsure: UnsureSend = {
      began: new Date().toISOString(),
      database_id: this.#databaseId,
      title_property: title?.id ?? "title",
      title: note.title,
      first_block: blockSignature(children[0]),
      document,
      whole: first.rest.length === 0,
    };
    await journal?.record(unsure);
    const page = await this.#call("POST", "/v1/pages", { ...pageBody, children: first.blocks });
    if (!page.ok) {
      // A refusal made no page; a server error (Notion's or the proxy's, a gateway time-out among
      // them) may have come after the page was made, so the outcome stays unknown.
      if (page.status < 500) await journal?.record(undefined);
      failPageCreation(page, await page.text());
    }
    if (first.rest.length === 0) return;
    const { id } = (await page.json()) as { id: string };
    await journal?.record({ ...unsure, page_id: id });
    try {
      await appendBlocks(this.#call.bind(this), id, first.rest);
    } catch (error) {
      // A page missing part of the note is not kept: the note stays to be sent again whole.
      const archived = await this.#archive(id).catch(() => undefined);
      if (archived?.ok) await journal?.record(undefined);
      if (error instanceof NotionRefusal) failPageCreation(error.response, error.body);
      throw error;
    }
    await journal?.record({ ...unsure, page_id: id, whole: true });
  }

  static parseContent = parseContent;
  static parseRichText = parseRichText;
  static parseList = parseList;
}
