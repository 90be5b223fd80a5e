// Notion's /v1/search, /v1/databases/:id, /v1/pages and /v1/blocks/:id/children as reached
// through the forwarding proxy's path form: <origin>/https://api.notion.com/v1/...
import { randomUUID } from "node:crypto";
import { bearerToken, parseJsonBody, sendJson } from "../http.js";
import { NotionError, notionErrors } from "./errors.js";
import { normaliseId } from "./ids.js";
import { databaseObject, pageObject, pageProperties, plainText } from "./objects.js";
import { createBlockStore } from "./blocks.js";
import { checkRequestSize, readAppendRequest, readPageRequest } from "./page-request.js";
import { SEEDED_DATABASES, SEEDED_PAGE } from "./seed.js";

export const NOTION_PREFIX = "/https://api.notion.com";
const NOTION_VERSION = "2022-06-28";
const SEARCH_OBJECTS = new Set(["page", "database"]);
const MAX_PAGE_SIZE = 100;

function findDatabase(id) {
  return SEEDED_DATABASES.find((database) => database.id === id);
}

function requestBody(body) {
  try {
    return parseJsonBody(body);
  } catch {
    throw notionErrors.invalidJson();
  }
}

function checkSearchFilter(filter) {
  if (filter === undefined) return undefined;
  if (filter?.property !== "object") {
    throw notionErrors.bodyValidation("body.filter.property", '`"object"`', JSON.stringify(filter?.property));
  }
  if (!SEARCH_OBJECTS.has(filter.value)) {
    throw notionErrors.bodyValidation("body.filter.value", '`"page"` or `"database"`', JSON.stringify(filter.value));
  }
  return filter.value;
}

function pathId(rawId, name) {
  const id = normaliseId(decodeURIComponent(rawId));
  if (!id) throw notionErrors.validation(`path failed validation: path.${name} should be a valid uuid, instead was \`"${rawId}"\`.`);
  return id;
}

function pageSize(searchParams) {
  const given = searchParams.get("page_size");
  if (given === null) return MAX_PAGE_SIZE;
  const size = Number(given);
  if (!Number.isInteger(size) || size < 1 || size > MAX_PAGE_SIZE) {
    throw notionErrors.validation(`query failed validation: query.page_size should be a number between 1 and ${MAX_PAGE_SIZE}, instead was \`${given}\`.`);
  }
  return size;
}

export function createNotionRoutes({ state, save, accounts }) {
  const blocks = createBlockStore(state);

  /** The page, or the block, with this id that the caller's own pages hold. */
  function findParent(id, ownerId) {
    const page = state.pages.find((candidate) => candidate.id === id && candidate.created_by_user === ownerId);
    if (page) return { kind: "page", page, notionParent: { type: "page_id", page_id: page.id } };
    const block = blocks.find(id);
    const owner = block && state.pages.find((candidate) => candidate.id === block.page_id);
    if (owner?.created_by_user === ownerId) return { kind: "block", page: owner, notionParent: { type: "block_id", block_id: block.id } };
    throw notionErrors.blockNotFound(id);
  }

  function appendChildren(rawId, body, ownerId) {
    const parent = findParent(pathId(rawId, "block_id"), ownerId);
    const children = readAppendRequest(requestBody(body));
    if (parent.page.in_trash) throw notionErrors.archived();
    const parentId = parent.kind === "page" ? parent.page.id : parent.notionParent.block_id;
    const created = blocks.append(parent.notionParent, parentId, parent.page.id, children);
    save();
    return { object: "list", results: created.map(blocks.blockObject), next_cursor: null, has_more: false, type: "block", block: {} };
  }

  function listChildren(rawId, searchParams, ownerId) {
    const parent = findParent(pathId(rawId, "block_id"), ownerId);
    const all = blocks.childrenOf(parent.kind === "page" ? parent.page.id : parent.notionParent.block_id);
    const cursor = searchParams.get("start_cursor");
    const start = cursor === null ? 0 : all.findIndex((block) => block.id === cursor);
    if (start === -1) throw notionErrors.validation("start_cursor provided is invalid.");
    const shown = all.slice(start, start + pageSize(searchParams));
    const next = all[start + shown.length];
    return {
      object: "list",
      results: shown.map(blocks.blockObject),
      next_cursor: next?.id ?? null,
      has_more: next !== undefined,
      type: "block",
      block: {},
    };
  }

  function updatePage(rawId, body, ownerId) {
    const id = pathId(rawId, "page_id");
    const page = state.pages.find((candidate) => candidate.id === id && candidate.created_by_user === ownerId);
    if (!page) throw notionErrors.blockNotFound(id);
    const changes = requestBody(body) ?? {};
    for (const key of ["archived", "in_trash"]) {
      if (changes[key] === undefined) continue;
      if (typeof changes[key] !== "boolean") throw notionErrors.bodyValidation(`body.${key}`, "a boolean", JSON.stringify(changes[key]));
      page.in_trash = changes[key];
    }
    save();
    return pageObject(page);
  }

  function search(body) {
    const only = checkSearchFilter(requestBody(body)?.filter);
    const results = [
      ...(only === "page" ? [] : SEEDED_DATABASES.map(databaseObject)),
      ...(only === "database" ? [] : [SEEDED_PAGE, ...state.pages].map(pageObject)),
    ];
    return { object: "list", results, next_cursor: null, has_more: false, type: "page_or_database", page_or_database: {} };
  }

  function retrieveDatabase(rawId) {
    const id = pathId(rawId, "database_id");
    const database = findDatabase(id);
    if (!database) throw notionErrors.databaseNotFound(id);
    return databaseObject(database);
  }

  function createPage(body, ownerId) {
    const request = readPageRequest(requestBody(body), findDatabase);
    const properties = pageProperties(request.database, request.properties);
    const titleName = request.database.properties.find((property) => property.type === "title").name;
    const page = {
      id: randomUUID(),
      created_time: new Date().toISOString(),
      database_id: request.database.id,
      title: plainText(properties[titleName].title),
      icon: request.icon,
      properties,
      children: request.children,
      created_by_user: ownerId,
    };
    state.pages.push(page);
    blocks.append({ type: "page_id", page_id: page.id }, page.id, page.id, request.children);
    save();
    return pageObject(page);
  }

  function route(req, url, path, body, ownerId) {
    if (req.method === "POST" && path === "/v1/search") return search(body);
    if (req.method === "POST" && path === "/v1/pages") return createPage(body, ownerId);
    const database = /^\/v1\/databases\/([^/]+)$/.exec(path);
    if (req.method === "GET" && database) return retrieveDatabase(database[1]);
    const page = /^\/v1\/pages\/([^/]+)$/.exec(path);
    if (req.method === "PATCH" && page) return updatePage(page[1], body, ownerId);
    const children = /^\/v1\/blocks\/([^/]+)\/children$/.exec(path);
    if (req.method === "PATCH" && children) return appendChildren(children[1], body, ownerId);
    if (req.method === "GET" && children) return listChildren(children[1], url.searchParams, ownerId);
    throw notionErrors.invalidRequestUrl();
  }

  return function handleNotion(req, res, url, body) {
    const path = url.pathname.slice(NOTION_PREFIX.length);
    const requestId = randomUUID();
    try {
      const ownerId = accounts.notionTokenOwner(bearerToken(req));
      if (!ownerId) throw notionErrors.unauthorized();
      const version = req.headers["notion-version"];
      if (version === undefined) throw notionErrors.missingVersion();
      if (version !== NOTION_VERSION) throw notionErrors.unsupportedVersion(version, NOTION_VERSION);
      checkRequestSize(body);
      sendJson(res, 200, { ...route(req, url, path, body, ownerId), request_id: requestId });
    } catch (error) {
      if (!(error instanceof NotionError)) throw error;
      sendJson(res, error.status, { ...error.body, request_id: requestId });
    }
  };
}
