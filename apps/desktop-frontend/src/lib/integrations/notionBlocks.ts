import type { NotionCodeLanguage } from "./notionCodeLanguages";

// The Notion block shapes a note is converted into (Notion API version "2022-06-28").
// Members that are not set are left out of the JSON, never sent as null.

export type Annotations = {
  bold?: true;
  italic?: true;
  strikethrough?: true;
  code?: true;
};

// One text node of the note.
export type RichText = {
  type: "text";
  text: { content: string; link?: { url: string } };
  annotations: Annotations;
};

export type ParagraphBlock = {
  type: "paragraph";
  paragraph: { rich_text: RichText[]; color: "default" };
};

export type CodeBlock = {
  type: "code";
  code: { rich_text: RichText[]; language: NotionCodeLanguage };
};

export type Heading1Block = { type: "heading_1"; heading_1: { rich_text: RichText[] } };
export type Heading2Block = { type: "heading_2"; heading_2: { rich_text: RichText[] } };
export type Heading3Block = { type: "heading_3"; heading_3: { rich_text: RichText[] } };

// A quote's first paragraph; the blocks after it are its children.
export type QuoteBlock = { type: "quote"; quote: { rich_text: RichText[]; children?: PageBlock[] } };

export type DividerBlock = { type: "divider"; divider: Record<string, never> };

type ListItemBody = { rich_text: RichText[]; children?: PageBlock[] };

export type BulletedListItemBlock = { type: "bulleted_list_item"; bulleted_list_item: ListItemBody };
export type NumberedListItemBlock = { type: "numbered_list_item"; numbered_list_item: ListItemBody };
export type ToDoBlock = { type: "to_do"; to_do: ListItemBody & { checked?: boolean } };

export type ListItemBlock = BulletedListItemBlock | NumberedListItemBlock | ToDoBlock;

// Rich text stands among blocks only where the conversion meets a text node at block level.
export type NotionBlock =
  | ParagraphBlock
  | CodeBlock
  | Heading1Block
  | Heading2Block
  | Heading3Block
  | QuoteBlock
  | DividerBlock
  | ListItemBlock
  | RichText;

// A block as it stands in a page, without the rich text that only exists while sorting.
export type PageBlock = Exclude<NotionBlock, RichText>;
