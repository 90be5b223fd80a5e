import type { NoteNode } from "../editor/noteDocument";
import { reportError } from "../errorReporting";
import { showNotification } from "../notifications";
import { notionRequest } from "./notionRequest";
import type {
  Annotations,
  ListItemBlock,
  NotionBlock,
  ParagraphBlock,
  RichText,
} from "./notionBlocks";

// Notion refuses a text item longer than this (in UTF-16 code units, as String.length counts).
const PARAGRAPH_TEXT_LIMIT = 2000;

const ANNOTATION_OF_MARK = new Map<string, keyof Annotations>([
  ["bold", "bold"],
  ["italic", "italic"],
  ["strike", "strikethrough"],
  ["code", "code"],
]);

const ITEM_TYPE_OF_LIST = new Map<string, ListItemBlock["type"]>([
  ["bulletList", "bulleted_list_item"],
  ["orderedList", "numbered_list_item"],
  ["taskList", "to_do"],
]);

const HEADING_TYPE_OF_LEVEL = new Map<unknown, "heading_1" | "heading_2" | "heading_3">([
  [1, "heading_1"],
  [2, "heading_2"],
  [3, "heading_3"],
]);

function isRichText(block: NotionBlock): block is RichText {
  return block.type === "text";
}

// Nested lists of any kind stay under their item: Notion's list items take any block as a child.
function isListItemBlock(block: NotionBlock): block is ListItemBlock {
  return block.type === "bulleted_list_item" || block.type === "numbered_list_item" || block.type === "to_do";
}

function richTextOfChildren(node: NoteNode): RichText[] {
  return (node.content ?? []).map((child) => NotionIntegration.parseRichText(child));
}

function paragraphBlocks(paragraph: NoteNode): ParagraphBlock[] {
  const children = paragraph.content ?? [];
  const joined = children.map((child) => child.text ?? "").join("");
  if (joined.length > PARAGRAPH_TEXT_LIMIT) {
    // Too long for one text item: sent as plain fragments, without marks, links or breaks.
    return NotionIntegration.splitTextOnNearestBoundary(joined, PARAGRAPH_TEXT_LIMIT).map((fragment) => ({
      type: "paragraph",
      paragraph: { rich_text: [{ type: "text", text: { content: fragment } }], color: "default" },
    }));
  }
  return [{ type: "paragraph", paragraph: { rich_text: richTextOfChildren(paragraph), color: "default" } }];
}

function headingBlock(heading: NoteNode): NotionBlock {
  const level = heading.attrs?.level;
  const type = HEADING_TYPE_OF_LEVEL.get(level);
  // Notion requires rich_text on a heading, so an empty heading sends an empty list.
  const body = { rich_text: richTextOfChildren(heading) };
  switch (type) {
    case "heading_1":
      return { type, heading_1: body };
    case "heading_2":
      return { type, heading_2: body };
    case "heading_3":
      return { type, heading_3: body };
    default:
      throw new Error(`Unsupported heading level: ${String(level)}`);
  }
}

function quoteBlock(quote: NoteNode): NotionBlock {
  const richText = (quote.content ?? []).flatMap((child) => richTextOfChildren(child));
  return { type: "quote", quote: { rich_text: richText } };
}

function listItemBlock(type: ListItemBlock["type"], item: NoteNode): ListItemBlock {
  const results = (item.content ?? []).flatMap((child) => NotionIntegration.parseListItem(child));
  const children = results.filter(isListItemBlock);
  const body = {
    rich_text: results.filter(isRichText),
    ...(children.length > 0 ? { children } : {}),
  };
  switch (type) {
    case "bulleted_list_item":
      return { type, bulleted_list_item: body };
    case "numbered_list_item":
      return { type, numbered_list_item: body };
    case "to_do": {
      const checked = item.attrs?.checked;
      return { type, to_do: checked === undefined ? body : { ...body, checked: checked as boolean } };
    }
  }
}

// The page title goes under a property named exactly "Name", else "Title", else nowhere. Only
// the name decides, not the property's type.
function titlePropertyName(properties: Record<string, unknown>): string | undefined {
  return ["Name", "Title"].find((name) => Object.hasOwn(properties, name));
}

function blocksOfChild(child: NoteNode, parent: NoteNode): NotionBlock[] {
  switch (child.type) {
    case "paragraph":
      return paragraphBlocks(child);
    case "text":
      return [NotionIntegration.parseRichText(child)];
    case "codeBlock":
      // Notion requires rich_text on a code block, so an empty one sends an empty list.
      return [{ type: "code", code: { rich_text: richTextOfChildren(child), language: "typescript" } }];
    case "heading":
      return [headingBlock(child)];
    case "bulletList":
    case "orderedList":
    case "taskList":
      return NotionIntegration.parseList(child);
    case "blockquote":
      return [quoteBlock(child)];
    default: {
      const error = new Error(`Unsupported block type: ${String(child.type)}`);
      reportError(error, { node: child, parent });
      throw error;
    }
  }
}

// Sends notes as pages of one Notion database. The static members convert a note document into
// the blocks of a Notion page: either the whole list comes back or an error is thrown and
// nothing of the note may be sent.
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
    const children = NotionIntegration.parseContent(content);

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
    const { properties } = (await database.json()) as { properties?: Record<string, unknown> };
    const titleProperty = titlePropertyName(properties ?? {});

    const page = await notionRequest(this.#accessToken, "POST", "/v1/pages", {
      icon: { type: "emoji", emoji: "📌" },
      parent: { type: "database_id", database_id: this.#databaseId },
      properties: titleProperty === undefined ? {} : { [titleProperty]: { title: [{ text: { content: note.title } }] } },
      children,
    });
    if (!page.ok) {
      const message = `Failed to create new Notion page. ${await page.text()}`;
      showNotification("Error", message);
      reportError(page);
      throw new Error(message);
    }
    showNotification("Success", "The note was successfully sent to Notion!");
  }

  static parseContent(node: NoteNode): NotionBlock[] {
    return (node.content ?? []).flatMap((child) => blocksOfChild(child, node));
  }

  static parseRichText(node: NoteNode): RichText {
    if (node.type !== "text") throw new Error(`Unsupported rich text type: ${String(node.type)}`);
    const text: RichText["text"] = { content: node.text ?? "" };
    const annotations: Annotations = {};
    for (const mark of node.marks ?? []) {
      if (mark.type === "link") text.link = { url: mark.attrs?.href as string };
      const annotation = ANNOTATION_OF_MARK.get(mark.type);
      if (annotation) annotations[annotation] = true;
    }
    return { type: "text", text, annotations };
  }

  static parseList(list: NoteNode): ListItemBlock[] {
    const itemType = ITEM_TYPE_OF_LIST.get(list.type ?? "");
    if (!itemType) throw new Error(`Unsupported block type: ${String(list.type)}`);
    return (list.content ?? []).map((item) => listItemBlock(itemType, item));
  }

  static parseListItem(child: NoteNode): NotionBlock[] {
    return ITEM_TYPE_OF_LIST.has(child.type ?? "") ? NotionIntegration.parseList(child) : NotionIntegration.parseContent(child);
  }

  static splitTextOnNearestBoundary(text: string, maxChunkSize: number): string[] {
    const chunks: string[] = [];
    let rest = text;
    while (rest.length > maxChunkSize) {
      const cut = [" ", ".", ","].map((boundary) => rest.lastIndexOf(boundary, maxChunkSize)).find((index) => index > 0) ?? maxChunkSize;
      chunks.push(rest.slice(0, cut).trim());
      rest = rest.slice(cut).trim();
    }
    if (rest !== "") chunks.push(rest);
    return chunks;
  }
}
