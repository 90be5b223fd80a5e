// Checks page-creation and block-append bodies against Notion's documented request limits: text
// content of at most 2000 characters, link addresses that are http or https URLs, a code
// language that Notion knows, at most 100 items in any
// block or rich-text list, at most two levels of nested children, 1000 blocks and 500 KB in one
// request, and a title only under an existing property of type title.
import { notionErrors } from "./errors.js";
import { normaliseId } from "./ids.js";

const MAX_TEXT_LENGTH = 2000;
const MAX_ARRAY_LENGTH = 100;
const MAX_NESTING = 2;
const MAX_BLOCKS = 1000;
export const MAX_REQUEST_BYTES = 500_000;
const BLOCK_TYPES = new Set([
  "paragraph", "heading_1", "heading_2", "heading_3", "bulleted_list_item", "numbered_list_item",
  "to_do", "toggle", "quote", "callout", "code", "divider",
]);
const TEXT_PROPERTY_TYPES = new Set(["title", "rich_text"]);
// The languages a code block may name.
const CODE_LANGUAGES = [
  "abap", "abc", "agda", "arduino", "ascii art", "assembly", "bash", "basic", "bnf", "c", "c#", "c++", "clojure",
  "coffeescript", "coq", "css", "dart", "dhall", "diff", "docker", "ebnf", "elixir", "elm", "erlang", "f#", "flow",
  "fortran", "gherkin", "glsl", "go", "graphql", "groovy", "haskell", "hcl", "html", "idris", "java", "javascript",
  "json", "julia", "kotlin", "latex", "less", "lisp", "livescript", "llvm ir", "lua", "makefile", "markdown",
  "markup", "matlab", "mathematica", "mermaid", "nix", "notion formula", "objective-c", "ocaml", "pascal", "perl",
  "php", "plain text", "powershell", "prolog", "protobuf", "purescript", "python", "r", "racket", "reason", "ruby",
  "rust", "sass", "scala", "scheme", "scss", "shell", "smalltalk", "solidity", "sql", "swift", "toml",
  "typescript", "vb.net", "verilog", "vhdl", "visual basic", "webassembly", "xml", "yaml", "java/c/c++/c#",
];

function shown(value) {
  if (value === undefined) return "undefined";
  const text = JSON.stringify(value);
  return text.length > 120 ? `${text.slice(0, 120)}…` : text;
}

// Notion takes only absolute http and https addresses as links: "mailto:", "tel:" and relative
// addresses are refused.
function isWebAddress(url) {
  if (!URL.canParse(url)) return false;
  const { protocol } = new URL(url);
  return protocol === "http:" || protocol === "https:";
}

function isObject(value) {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const fail = notionErrors.bodyValidation;

function requireObject(path, value) {
  if (value === undefined) throw fail(path, "defined", "undefined");
  if (!isObject(value)) throw fail(path, "an object", shown(value));
}

function checkArray(path, value) {
  if (!Array.isArray(value)) throw fail(path, "an array", shown(value));
  if (value.length > MAX_ARRAY_LENGTH) throw fail(`${path}.length`, `≤ \`${MAX_ARRAY_LENGTH}\``, value.length);
}

function checkRichText(path, items) {
  checkArray(path, items);
  items.forEach((item, index) => {
    const at = `${path}[${index}]`;
    if (!isObject(item)) throw fail(at, "an object", shown(item));
    // Mentions and equations carry none of the text limits checked here.
    if ((item.type ?? "text") !== "text") return;
    const content = item.text?.content;
    if (typeof content !== "string") throw fail(`${at}.text.content`, "defined", shown(content));
    if (content.length > MAX_TEXT_LENGTH) throw fail(`${at}.text.content.length`, `≤ \`${MAX_TEXT_LENGTH}\``, content.length);
    const link = item.text.link;
    if (link === undefined || link === null) return;
    if (typeof link.url !== "string") throw fail(`${at}.text.link.url`, "defined", shown(link.url));
    if (link.url.length > MAX_TEXT_LENGTH) throw fail(`${at}.text.link.url.length`, `≤ \`${MAX_TEXT_LENGTH}\``, link.url.length);
    if (!isWebAddress(link.url)) throw notionErrors.validation("Invalid URL for link.");
  });
}

function checkBlocks(path, blocks, depth) {
  checkArray(path, blocks);
  blocks.forEach((block, index) => checkBlock(`${path}[${index}]`, block, depth));
}

function countBlocks(blocks) {
  return blocks.reduce((sum, block) => {
    const type = block.type ?? Object.keys(block).find((key) => BLOCK_TYPES.has(key));
    return sum + 1 + countBlocks(block[type]?.children ?? []);
  }, 0);
}

/** The checks every list of new blocks passes, wherever a request carries it. */
function checkNewBlocks(path, blocks) {
  checkBlocks(path, blocks, 0);
  const count = countBlocks(blocks);
  if (count > MAX_BLOCKS) throw fail(path, `at most \`${MAX_BLOCKS}\` blocks in one request`, count);
}

/** Refuses a request body over Notion's size limit, before it is parsed. */
export function checkRequestSize(raw) {
  if (raw.length > MAX_REQUEST_BYTES) throw notionErrors.tooLarge(raw.length, MAX_REQUEST_BYTES);
}

/** Returns the blocks of a `PATCH /v1/blocks/{id}/children` body; throws NotionError otherwise. */
export function readAppendRequest(body) {
  requireObject("body", body);
  checkNewBlocks("body.children", body.children);
  return body.children;
}

function checkBlock(path, block, depth) {
  requireObject(path, block);
  const type = block.type ?? Object.keys(block).find((key) => BLOCK_TYPES.has(key));
  if (!BLOCK_TYPES.has(type)) throw fail(`${path}.type`, "a supported block type", shown(block.type));
  const body = block[type];
  requireObject(`${path}.${type}`, body);
  if (type === "divider" && Object.keys(body).length > 0) throw fail(`${path}.divider`, "an empty object", shown(body));
  if (body.rich_text !== undefined) checkRichText(`${path}.${type}.rich_text`, body.rich_text);
  if (type === "code" && !CODE_LANGUAGES.includes(body.language)) {
    throw fail(`${path}.code.language`, CODE_LANGUAGES.map((name) => `\`${JSON.stringify(name)}\``).join(", "), shown(body.language));
  }
  if (body.children === undefined) return;
  if (depth >= MAX_NESTING) throw fail(`${path}.${type}.children`, "not present", shown(body.children));
  checkBlocks(`${path}.${type}.children`, body.children, depth + 1);
}

function checkIcon(icon) {
  if (icon === undefined || icon === null) return;
  const emoji = isObject(icon) && (icon.type ?? "emoji") === "emoji" && typeof icon.emoji === "string";
  const external = isObject(icon) && icon.type === "external" && typeof icon.external?.url === "string";
  if (!emoji && !external) throw fail("body.icon", "an emoji or external file object", shown(icon));
}

function databaseIdOf(parent) {
  requireObject("body.parent", parent);
  // Pages are only made inside databases here; that is all the program does.
  if (typeof parent.database_id !== "string") throw fail("body.parent.database_id", "defined", shown(parent.database_id));
  const id = normaliseId(parent.database_id);
  if (!id) throw fail("body.parent.database_id", "a valid uuid", shown(parent.database_id));
  return id;
}

/** The given property values keyed by property name. */
function checkProperties(database, properties) {
  requireObject("body.properties", properties);
  const byName = {};
  for (const [key, value] of Object.entries(properties)) {
    const property = database.properties.find((candidate) => candidate.name === key || candidate.id === key);
    if (!property) throw notionErrors.validation(`${key} is not a property that exists.`);
    if (!isObject(value) || !(property.type in value)) {
      throw notionErrors.validation(`${key} is expected to be ${property.type}.`);
    }
    if (TEXT_PROPERTY_TYPES.has(property.type)) checkRichText(`body.properties.${key}.${property.type}`, value[property.type]);
    byName[property.name] = value;
  }
  return byName;
}

/**
 * Returns {database, properties, children, icon} for a valid body; throws NotionError otherwise.
 * `findDatabase` maps a dashed id to a database of the workspace.
 */
export function readPageRequest(body, findDatabase) {
  requireObject("body", body);
  const databaseId = databaseIdOf(body.parent);
  checkIcon(body.icon);
  const children = body.children ?? [];
  checkNewBlocks("body.children", children);
  const database = findDatabase(databaseId);
  if (!database) throw notionErrors.databaseNotFound(databaseId);
  if (database.in_trash) throw notionErrors.archived();
  const properties = checkProperties(database, body.properties);
  return { database, properties, children, icon: body.icon ?? null };
}
