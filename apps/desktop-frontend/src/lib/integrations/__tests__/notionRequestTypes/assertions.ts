// Compiled, never run: the conversion's block shapes must be requests Notion's own client accepts.
import type { BlockObjectRequest, RichTextItemRequest } from "@notionhq/client/build/src/api-endpoints";
import { expectTypeOf } from "vitest";
import { NotionIntegration } from "../../NotionIntegration";
import type {
  Annotations,
  BulletedListItemBlock,
  CodeBlock,
  Heading1Block,
  Heading2Block,
  Heading3Block,
  NotionBlock,
  NumberedListItemBlock,
  ParagraphBlock,
  QuoteBlock,
  RichText,
  ToDoBlock,
} from "../../notionBlocks";

type RequestBody<K extends string> = Extract<BlockObjectRequest, Record<K, unknown>>[K];
type TextRequest = Extract<RichTextItemRequest, { text: unknown }>;

// Assignability lets extra members through, so the member names are checked as well.
expectTypeOf<Exclude<NotionBlock, RichText>>().toExtend<BlockObjectRequest>();
expectTypeOf<keyof ParagraphBlock["paragraph"]>().toExtend<keyof RequestBody<"paragraph">>();
expectTypeOf<keyof CodeBlock["code"]>().toExtend<keyof RequestBody<"code">>();
// Every language the conversion names is one Notion takes, and Notion takes no other.
expectTypeOf<CodeBlock["code"]["language"]>().toEqualTypeOf<RequestBody<"code">["language"]>();
expectTypeOf<keyof Heading1Block["heading_1"]>().toExtend<keyof RequestBody<"heading_1">>();
expectTypeOf<keyof Heading2Block["heading_2"]>().toExtend<keyof RequestBody<"heading_2">>();
expectTypeOf<keyof Heading3Block["heading_3"]>().toExtend<keyof RequestBody<"heading_3">>();
expectTypeOf<keyof QuoteBlock["quote"]>().toExtend<keyof RequestBody<"quote">>();
expectTypeOf<keyof BulletedListItemBlock["bulleted_list_item"]>().toExtend<keyof RequestBody<"bulleted_list_item">>();
expectTypeOf<keyof NumberedListItemBlock["numbered_list_item"]>().toExtend<keyof RequestBody<"numbered_list_item">>();
expectTypeOf<keyof ToDoBlock["to_do"]>().toExtend<keyof RequestBody<"to_do">>();

expectTypeOf<RichText>().toExtend<RichTextItemRequest>();
expectTypeOf<keyof RichText>().toExtend<keyof TextRequest>();
expectTypeOf<keyof RichText["text"]>().toExtend<keyof TextRequest["text"]>();
expectTypeOf<keyof Annotations>().toExtend<keyof NonNullable<TextRequest["annotations"]>>();

// What the conversion hands to page creation.
expectTypeOf(NotionIntegration.parseContent).returns.toEqualTypeOf<NotionBlock[]>();
expectTypeOf(NotionIntegration.parseList).returns.items.toExtend<BlockObjectRequest>();
expectTypeOf(NotionIntegration.parseRichText).returns.toExtend<RichTextItemRequest>();
