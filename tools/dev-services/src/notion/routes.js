// Notion's /v1/search, /v1/databases/:id (and its query), /v1/pages (and :id) and /v1/blocks/:id/children as reached
// through the forwarding proxy's path form: <origin>/https://api.notion.com/v1/...
import { randomUUID } from "node:crypto";
import { bearerToken, parseJsonBody, sendJson } from "../http.js";
import { NotionError, notionErrors } from "./errors.js";
import { normaliseId } from "./ids.js";
import { databaseObject, pageObject, pageProperties, plainText } from "./objects.js";
import { createBlockStore } from "./blocks.js";
import { checkRequestSize, readAppendRequest, readPageRequest } from "./page-request.js";
import { queryPages } from "./query.js";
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

function bodyPageSize(given) {
  if (given === undefined) return MAX_PAGE_SIZE;
  if (!Number.isInteger(given) || given < 1 || given > MAX_PAGE_SIZE) {
    throw notionErrors.bodyValidation("body.page_size", `a number between 1 and ${MAX_PAGE_SIZE}`, JSON.stringify(given));
  }
  return given;
}

// One page of a listing that starts at the entry with the id `cursor` (the first without one).
function listPage(all, cursor, size, type) {
  const start = cursor === null || cursor === undefined ? 0 : all.findIndex((entry) => entry.id === cursor);
  if (start === -1) throw notionErrors.validation("start_cursor provided is invalid.");
  const shown = all.slice(start, start + size);
  const next = all[start + shown.length];
  return { object: "list", results: shown, next_cursor: next?.id ?? null, has_more: next !== undefined, type, [type]: {} };
}

// Notion keeps a page's created and edited times to the minute.
const toTheMinute = (date) => new Date(Math.floor(date.getTime() / 60_000) * 60_000).toISOString();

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
    const list = listPage(all, searchParams.get("start_cursor"), pageSize(searchParams), "block");
    return { ...list, results: list.results.map(blocks.blockObject) };
  }

  // The caller's pages of the database that are not in the trash, as Notion's query finds them.
  function queryDatabase(rawId, body, ownerId) {
    const database = findDatabase(pathId(rawId, "database_id"));
    if (!database) throw notionErrors.databaseNotFound(normaliseId(decodeURIComponent(rawId)));
    const query = requestBody(body) ?? {};
    const own = state.pages.filter((page) => page.database_id === database.id && page.created_by_user === ownerId && !page.in_trash);
    const found = queryPages(query, database, own);
    const list = listPage(found, query.start_cursor, bodyPageSize(query.page_size), "page_or_database");
    return { ...list, results: list.results.map(pageObject) };
  }

  function ownPage(rawId, ownerId) {
    const id = pathId(rawId, "page_id");
    const page = state.pages.find((candidate) => candidate.id === id && candidate.created_by_user === ownerId);
    if (!page) throw notionErrors.blockNotFound(id);
    return page;
  }

  function updatePage(rawId, body, ownerId) {
    const page = ownPage(rawId, ownerId);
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
      created_time: toTheMinute(new Date()),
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
    const query = /^\/v1\/databases\/([^/]+)\/query$/.exec(path);
    if (req.method === "POST" && query) return queryDatabase(query[1], body, ownerId);
    const page = /^\/v1\/pages\/([^/]+)$/.exec(path);
    if (req.method === "PATCH" && page) return updatePage(page[1], body, ownerId);
    if (req.method === "GET" && page) return pageObject(ownPage(page[1], ownerId));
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
