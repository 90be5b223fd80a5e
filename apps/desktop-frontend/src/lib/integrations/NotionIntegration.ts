import type { NoteNode } from "../editor/noteDocument";
import { reportError } from "../errorReporting";
import { showNotification } from "../notifications";
import { notionRequest } from "./notionRequest";
import type { PageBlock } from "./notionBlocks";
import { appendBlocks, NotionRefusal } from "./notionPageWriter";
import { jsonBytes, nextBatch, REQUEST_LIMITS } from "./notionRequestLimits";
import { cutText, TEXT_LENGTH_LIMIT } from "./notionText";
import { parseContent, parseList, parseListItem, parseRichText } from "./noteToNotionBlocks";

type DatabaseProperty = { type?: unknown };

// The page title goes under a property named exactly "Name", else "Title", else nowhere; when
// the property so named is not the title, under the database's own title property instead.
function titlePropertyName(properties: Record<string, DatabaseProperty>): string | undefined {
  const named = ["Name", "Title"].find((name) => Object.hasOwn(properties, name));
  if (named === undefined || properties[named]?.type === "title") return named;
  return Object.keys(properties).find((name) => properties[name]?.type === "title") ?? named;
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

// Sends notes as pages of one Notion database. The static members are the conversion of a note
// document into the blocks of a Notion page (noteToNotionBlocks).
export class NotionIntegration {
  readonly #databaseId: string;
  readonly #accessToken: string;

  constructor(databaseId: string, accessToken: string) {
    this.#databaseId = databaseId;
    this.#accessToken = accessToken;
  }

  // Resolves once the page exists; any failure rejects, after the user has been told what went
  // wrong where Notion refused (a failure of the network itself passes through untold).
  async sendToApp(content: NoteNode, note: { title: string }): Promise<void> {
    // The document's own children are blocks; rich text stands only inside them.
    const children = NotionIntegration.parseContent(content) as PageBlock[];

    const database = await notionRequest(
      this.#accessToken,
      "GET",
      `/v1/databases/${encodeURIComponent(this.#databaseId)}`,
    );
    if (!database.ok) {
      showNotification("Error", "Failed to send note.");
      reportError(database);
      throw new Error("Failed to fetch Notion database data.");
    }
    const { properties } = (await database.json()) as { properties?: Record<string, DatabaseProperty> };
    const titleProperty = titlePropertyName(properties ?? {});

    const call = (method: "POST" | "PATCH", path: string, body: unknown) => notionRequest(this.#accessToken, method, path, body);
    const pageBody = {
      icon: { type: "emoji", emoji: "📌" },
      parent: { type: "database_id", database_id: this.#databaseId },
      properties: titleProperty === undefined ? {} : { [titleProperty]: { title: titleText(note.title) } },
    };
    // The page is created with what fits in one request; the rest is appended to it in order.
    const first = nextBatch(children, REQUEST_LIMITS.bytes - jsonBytes({ ...pageBody, children: [] }), false);
    const page = await call("POST", "/v1/pages", { ...pageBody, children: first.blocks });
    if (!page.ok) failPageCreation(page, await page.text());
    if (first.rest.length > 0) {
      const { id } = (await page.json()) as { id: string };
      try {
        await appendBlocks(call, id, first.rest);
      } catch (error) {
        // A page missing part of the note is not kept: the note stays to be sent again whole.
        await call("PATCH", `/v1/pages/${encodeURIComponent(id)}`, { archived: true }).catch(() => undefined);
        if (error instanceof NotionRefusal) failPageCreation(error.response, error.body);
        throw error;
      }
    }
  }

  static parseContent = parseContent;
  static parseRichText = parseRichText;
  static parseList = parseList;
  static parseListItem = parseListItem;
}
