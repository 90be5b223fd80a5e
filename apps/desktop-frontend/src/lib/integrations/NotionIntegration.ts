import type { NoteNode } from "../editor/noteDocument";
import { reportError } from "../errorReporting";
import { showNotification } from "../notifications";
import { notionRequest } from "./notionRequest";
import type {
  Annotations,
  ListItemBlock,
  NotionBlock,
  PageBlock,
  ParagraphBlock,
  PlainRichText,
  QuoteBlock,
  RichText,
} from "./notionBlocks";
import { appendBlocks, NotionRefusal } from "./notionPageWriter";
import { jsonBytes, nextBatch, REQUEST_LIMITS } from "./notionRequestLimits";
import { cutText, fitRichTextItems, isSendableLinkAddress, richTextRuns, TEXT_LENGTH_LIMIT } from "./notionText";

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

// Notion has three heading levels; the editor's levels 4 to 6 go as the smallest.
const HEADING_TYPE_OF_LEVEL = new Map<unknown, "heading_1" | "heading_2" | "heading_3">([
  [1, "heading_1"],
  [2, "heading_2"],
  [3, "heading_3"],
  [4, "heading_3"],
  [5, "heading_3"],
  [6, "heading_3"],
]);

// Nodes whose text is carried as rich text where text is wanted (in items and quotes).
const TEXT_BLOCK_TYPES = new Set(["paragraph", "heading", "codeBlock"]);

const LINE_FEED: RichText = { type: "text", text: { content: "\n" }, annotations: {} };

function isRichText(block: NotionBlock): block is RichText {
  return block.type === "text";
}

function isPageBlock(block: NotionBlock): block is PageBlock {
  return block.type !== "text";
}

// The text of an inline node list: text nodes as rich text, a line break as a line feed.
function inlineRichText(node: NoteNode): RichText[] {
  const items = (node.content ?? []).map((child) =>
    child.type === "hardBreak" ? LINE_FEED : NotionIntegration.parseRichText(child),
  );
  return fitRichTextItems(items);
}

function paragraph(rich_text: (RichText | PlainRichText)[]): ParagraphBlock {
  return { type: "paragraph", paragraph: { rich_text, color: "default" } };
}

function paragraphBlocks(node: NoteNode): ParagraphBlock[] {
  const children = node.content ?? [];
  const joined = children.map((child) => (child.type === "hardBreak" ? "\n" : (child.text ?? ""))).join("");
  if (joined.length > TEXT_LENGTH_LIMIT) {
    // Too long for one text item: sent as plain fragments, without marks or links.
    return NotionIntegration.splitTextOnNearestBoundary(joined, TEXT_LENGTH_LIMIT).map((fragment) =>
      paragraph([{ type: "text", text: { content: fragment } }]),
    );
  }
  return richTextRuns(inlineRichText(node)).map(paragraph);
}

function headingBlocks(node: NoteNode): PageBlock[] {
  const level = node.attrs?.level;
  const type = HEADING_TYPE_OF_LEVEL.get(level);
  if (type === undefined) throw new Error(`Unsupported heading level: ${String(level)}`);
  // Notion requires rich_text on a heading, so an empty heading sends an empty list.
  return richTextRuns(inlineRichText(node)).map((rich_text): PageBlock => {
    switch (type) {
      case "heading_1":
        return { type, heading_1: { rich_text } };
      case "heading_2":
        return { type, heading_2: { rich_text } };
      case "heading_3":
        return { type, heading_3: { rich_text } };
    }
  });
}

function codeBlocks(node: NoteNode): PageBlock[] {
  // Notion requires rich_text on a code block, so an empty one sends an empty list.
  return richTextRuns(inlineRichText(node)).map((rich_text) => ({ type: "code", code: { rich_text, language: "typescript" } }));
}

// Text beyond what one block takes goes into paragraphs ahead of the block's own children.
function textAndChildren(results: NotionBlock[]): { rich_text: RichText[]; children?: PageBlock[] } {
  const [rich_text, ...overflow] = richTextRuns(results.filter(isRichText));
  const children = [...overflow.map(paragraph), ...results.filter(isPageBlock)];
  return children.length > 0 ? { rich_text, children } : { rich_text };
}

// Converts one child of a list item or quote: the text of paragraphs, headings and code blocks
// follows on as rich text; lists, quotes and rules become the enclosing block's children.
function nestedContent(child: NoteNode, parent: NoteNode): NotionBlock[] {
  if (TEXT_BLOCK_TYPES.has(child.type ?? "")) return inlineRichText(child);
  return blocksOfChild(child, parent);
}

function quoteBlock(node: NoteNode): QuoteBlock {
  const results = (node.content ?? []).flatMap((child) => nestedContent(child, node));
  return { type: "quote", quote: textAndChildren(results) };
}

function listItemBlock(type: ListItemBlock["type"], item: NoteNode): ListItemBlock {
  const results = (item.content ?? []).flatMap((child) => NotionIntegration.parseListItem(child, item));
  const body = textAndChildren(results);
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

function blocksOfChild(child: NoteNode, parent: NoteNode): NotionBlock[] {
  switch (child.type) {
    case "paragraph":
      return paragraphBlocks(child);
    case "text":
      return [NotionIntegration.parseRichText(child)];
    case "codeBlock":
      return codeBlocks(child);
    case "heading":
      return headingBlocks(child);
    case "bulletList":
    case "orderedList":
    case "taskList":
      return NotionIntegration.parseList(child);
    case "blockquote":
      return [quoteBlock(child)];
    case "horizontalRule":
      return [{ type: "divider", divider: {} }];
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

  static parseContent(node: NoteNode): NotionBlock[] {
    return (node.content ?? []).flatMap((child) => blocksOfChild(child, node));
  }

  static parseRichText(node: NoteNode): RichText {
    if (node.type !== "text") throw new Error(`Unsupported rich text type: ${String(node.type)}`);
    const text: RichText["text"] = { content: node.text ?? "" };
    const annotations: Annotations = {};
    for (const mark of node.marks ?? []) {
      if (mark.type === "link" && isSendableLinkAddress(mark.attrs?.href)) text.link = { url: mark.attrs.href };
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

  // `item` is the list item holding `child`, named in the report of an unsupported block.
  static parseListItem(child: NoteNode, item: NoteNode = {}): NotionBlock[] {
    return nestedContent(child, item);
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
