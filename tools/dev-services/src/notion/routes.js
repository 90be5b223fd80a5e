// Notion's /v1/search, /v1/databases/:id and /v1/pages as reached through the forwarding
// proxy's path form: <origin>/https://api.notion.com/v1/...
import { randomUUID } from "node:crypto";
import { bearerToken, parseJsonBody, sendJson } from "../http.js";
import { NotionError, notionErrors } from "./errors.js";
import { normaliseId } from "./ids.js";
import { databaseObject, pageObject, pageProperties, plainText } from "./objects.js";
import { readPageRequest } from "./page-request.js";
import { SEEDED_DATABASES, SEEDED_PAGE } from "./seed.js";

export const NOTION_PREFIX = "/https://api.notion.com";
const NOTION_VERSION = "2022-06-28";
const SEARCH_OBJECTS = new Set(["page", "database"]);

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

export function createNotionRoutes({ state, save, accounts }) {
  function search(body) {
    const only = checkSearchFilter(requestBody(body)?.filter);
    const results = [
      ...(only === "page" ? [] : SEEDED_DATABASES.map(databaseObject)),
      ...(only === "database" ? [] : [SEEDED_PAGE, ...state.pages].map(pageObject)),
    ];
    return { object: "list", results, next_cursor: null, has_more: false, type: "page_or_database", page_or_database: {} };
  }

  function retrieveDatabase(rawId) {
    const id = normaliseId(decodeURIComponent(rawId));
    if (!id) {
      throw notionErrors.validation(`path failed validation: path.database_id should be a valid uuid, instead was \`"${rawId}"\`.`);
    }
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
    save();
    return pageObject(page);
  }

  function route(req, path, body, ownerId) {
    if (req.method === "POST" && path === "/v1/search") return search(body);
    if (req.method === "POST" && path === "/v1/pages") return createPage(body, ownerId);
    const database = /^\/v1\/databases\/([^/]+)$/.exec(path);
    if (req.method === "GET" && database) return retrieveDatabase(database[1]);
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
      sendJson(res, 200, { ...route(req, path, body, ownerId), request_id: requestId });
    } catch (error) {
      if (!(error instanceof NotionError)) throw error;
      sendJson(res, error.status, { ...error.body, request_id: requestId });
    }
  };
}
