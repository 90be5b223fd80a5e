import type { NoteNode } from "../editor/noteDocument";
import { reportError } from "../errorReporting";
import type { Annotations, ListItemBlock, NotionBlock, PageBlock, ParagraphBlock, QuoteBlock, RichText } from "./notionBlocks";
import { notionCodeLanguage } from "./notionCodeLanguages";
import { addressKeptAsText, isSendableLinkAddress } from "./notionLinks";
import { fitRichTextItems, richTextRuns } from "./notionText";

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

const LINE_FEED: RichText = { type: "text", text: { content: "\n" }, annotations: {} };

function plainText(content: string): RichText {
  return { type: "text", text: { content }, annotations: {} };
}

function linkOf(node: NoteNode | undefined): unknown {
  return node?.marks?.find((mark) => mark.type === "link")?.attrs?.href;
}

// The text of an inline node list: text nodes as rich text, a line break as a line feed. A link
// Notion cannot take keeps its address as text after the link's last node.
function inlineRichText(node: NoteNode): RichText[] {
  const children = node.content ?? [];
  const items: RichText[] = [];
  let linkText = "";
  children.forEach((child, index) => {
    items.push(child.type === "hardBreak" ? LINE_FEED : parseRichText(child));
    const href = linkOf(child);
    if (href === undefined) return;
    linkText += child.text ?? "";
    if (linkOf(children[index + 1]) === href) return;
    const address = addressKeptAsText(href, linkText);
    if (address !== undefined) items.push(plainText(` (${address})`));
    linkText = "";
  });
  return fitRichTextItems(items);
}

function paragraph(rich_text: RichText[]): ParagraphBlock {
  return { type: "paragraph", paragraph: { rich_text, color: "default" } };
}

// A block's text beyond what Notion takes in one block follows it as paragraphs.
function paragraphBlocks(node: NoteNode): ParagraphBlock[] {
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
  const language = notionCodeLanguage(node.attrs?.language);
  // Notion requires rich_text on a code block, so an empty one sends an empty list.
  return richTextRuns(inlineRichText(node)).map((rich_text) => ({ type: "code", code: { rich_text, language } }));
}

/**
 * The body of a list item or quote: its first paragraph is its text; every later block (a
 * paragraph, heading, code block, list, quote or rule) is one of its children, in document order.
 * Text beyond what one block takes goes into paragraphs ahead of those children.
 */
function textAndChildren(node: NoteNode): { rich_text: RichText[]; children?: PageBlock[] } {
  const content = node.content ?? [];
  const first = content[0]?.type === "paragraph" ? content[0] : undefined;
  const later = first === undefined ? content : content.slice(1);
  const [rich_text, ...overflow] = first === undefined ? [[]] : richTextRuns(inlineRichText(first));
  const children = [...overflow.map(paragraph), ...later.flatMap((child) => parseListItem(child, node))];
  return children.length > 0 ? { rich_text, children } : { rich_text };
}

function quoteBlock(node: NoteNode): QuoteBlock {
  return { type: "quote", quote: textAndChildren(node) };
}

function listItemBlock(type: ListItemBlock["type"], item: NoteNode): ListItemBlock {
  const body = textAndChildren(item);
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

function blocksOfChild(child: NoteNode, parent: NoteNode): PageBlock[] {
  switch (child.type) {
    case "paragraph":
      return paragraphBlocks(child);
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
      // The node's types only: its text is the user's.
      reportError(error, { nodeType: child.type, parentType: parent.type });
      throw error;
    }
  }
}

// A text node among the children gives its rich text item.
export function parseContent(node: NoteNode): NotionBlock[] {
  return (node.content ?? []).flatMap((child): NotionBlock[] => (child.type === "text" ? [parseRichText(child)] : blocksOfChild(child, node)));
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

// The child blocks that one block of a list item or quote after its first paragraph gives;
// `item` is the list item or quote holding `child`, named in the report of an unsupported block.
function parseListItem(child: NoteNode, item: NoteNode = {}): PageBlock[] {
  return blocksOfChild(child, item);
}
