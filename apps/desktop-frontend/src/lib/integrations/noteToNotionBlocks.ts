import type { NoteNode } from "../editor/noteDocument";
import { reportError } from "../errorReporting";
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
import { fitRichTextItems, isSendableLinkAddress, richTextRuns, TEXT_LENGTH_LIMIT } from "./notionText";

// Converts a note document into the blocks of a Notion page: either the whole list comes back
// or an error is thrown and nothing of the note may be sent.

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
    child.type === "hardBreak" ? LINE_FEED : parseRichText(child),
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
    return splitTextOnNearestBoundary(joined, TEXT_LENGTH_LIMIT).map((fragment) =>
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
  const results = (item.content ?? []).flatMap((child) => parseListItem(child, item));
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

function blocksOfChild(child: NoteNode, parent: NoteNode): NotionBlock[] {
  switch (child.type) {
    case "paragraph":
      return paragraphBlocks(child);
    case "text":
      return [parseRichText(child)];
    case "codeBlock":
      return codeBlocks(child);
    case "heading":
      return headingBlocks(child);
    case "bulletList":
    case "orderedList":
    case "taskList":
      return parseList(child);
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

export function parseContent(node: NoteNode): NotionBlock[] {
  return (node.content ?? []).flatMap((child) => blocksOfChild(child, node));
}

export function parseRichText(node: NoteNode): RichText {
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

export function parseList(list: NoteNode): ListItemBlock[] {
  const itemType = ITEM_TYPE_OF_LIST.get(list.type ?? "");
  if (!itemType) throw new Error(`Unsupported block type: ${String(list.type)}`);
  return (list.content ?? []).map((item) => listItemBlock(itemType, item));
}

// `item` is the list item holding `child`, named in the report of an unsupported block.
export function parseListItem(child: NoteNode, item: NoteNode = {}): NotionBlock[] {
  return nestedContent(child, item);
}

export function splitTextOnNearestBoundary(text: string, maxChunkSize: number): string[] {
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
