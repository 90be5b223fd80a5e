// Database and page objects in the shapes the Notion API answers with.
import { compactId } from "./ids.js";

export const BOT = { object: "user", id: "0b0b0b0b-1c1c-4d4d-8e8e-9f9f9f9f9f9f" };

const PLAIN_ANNOTATIONS = { bold: false, italic: false, strikethrough: false, underline: false, code: false, color: "default" };

/** A rich text item as Notion returns it, from the item a request sent. */
export function richTextOut(item) {
  const content = item?.text?.content ?? "";
  const link = item?.text?.link ?? null;
  return {
    type: "text",
    text: { content, link },
    annotations: { ...PLAIN_ANNOTATIONS, ...item?.annotations },
    plain_text: content,
    href: link?.url ?? null,
  };
}

export function plainText(richText) {
  return (richText ?? []).map((item) => item?.text?.content ?? "").join("");
}

function emptyValue(type) {
  if (type === "title" || type === "rich_text" || type === "multi_select") return [];
  if (type === "checkbox") return false;
  return null;
}

/** A created page's property values: every property of its database, filled from the request. */
export function pageProperties(database, given) {
  return Object.fromEntries(
    database.properties.map((property) => {
      const sent = given[property.name]?.[property.type];
      const value = sent === undefined ? emptyValue(property.type)
        : property.type === "title" || property.type === "rich_text" ? sent.map(richTextOut) : sent;
      return [property.name, { id: property.id, type: property.type, [property.type]: value }];
    }),
  );
}

function notionUrl(title, id) {
  const slug = title.replace(/[^A-Za-z0-9]+/g, "-").replace(/^-|-$/g, "");
  return `https://www.notion.so/${slug ? `${slug}-` : ""}${compactId(id)}`;
}

export function databaseObject(database) {
  return {
    object: "database",
    id: database.id,
    cover: null,
    icon: null,
    created_time: database.created_time,
    created_by: BOT,
    last_edited_by: BOT,
    last_edited_time: database.created_time,
    title: [richTextOut({ text: { content: database.title } })],
    description: [],
    is_inline: false,
    properties: Object.fromEntries(database.properties.map((property) => [property.name, property])),
    parent: { type: "workspace", workspace: true },
    url: notionUrl("", database.id),
    public_url: null,
    archived: database.in_trash,
    in_trash: database.in_trash,
  };
}

/** `page` is a created page as the stand-in keeps it, or the seeded stand-alone page. */
export function pageObject(page) {
  const parent = page.database_id
    ? { type: "database_id", database_id: page.database_id }
    : { type: "workspace", workspace: true };
  const properties = page.properties ?? {
    title: { id: "title", type: "title", title: [richTextOut({ text: { content: page.title } })] },
  };
  return {
    object: "page",
    id: page.id,
    created_time: page.created_time,
    last_edited_time: page.created_time,
    created_by: BOT,
    last_edited_by: BOT,
    cover: null,
    icon: page.icon ?? null,
    parent,
    archived: page.in_trash ?? false,
    in_trash: page.in_trash ?? false,
    properties,
    url: notionUrl(page.title, page.id),
    public_url: null,
  };
}
