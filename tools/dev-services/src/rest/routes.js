// The back end's table interface under /rest/v1: reads with select and eq filters, updates,
// inserts and upserts, each limited to the caller's own rows.
import { checkApiKey } from "../api-key.js";
import { parseJsonBody, sendJson } from "../http.js";
import { identifyCaller } from "./caller.js";
import { PgError, pgErrors } from "./errors.js";
import { matchesFilters, parsePrefer, parseQuery, project } from "./query.js";
import { TABLES } from "./schema.js";
import { coerce } from "./values.js";

const SINGLE_OBJECT = "application/vnd.pgrst.object+json";

function wantsSingleObject(req) {
  return (req.headers.accept ?? "").split(",").some((type) => type.trim().startsWith(SINGLE_OBJECT));
}

function checkProfile(req) {
  const header = req.method === "GET" || req.method === "HEAD" ? "accept-profile" : "content-profile";
  const schema = req.headers[header];
  if (schema !== undefined && schema !== "public") throw pgErrors.invalidSchema(schema);
}

function keyOf(table, row) {
  return JSON.stringify(table.primaryKey.map((column) => row[column]));
}

function bodyRows(body, { allowArray }) {
  let parsed;
  try {
    parsed = parseJsonBody(body);
  } catch {
    throw pgErrors.invalidJson();
  }
  const rows = Array.isArray(parsed) && allowArray ? parsed : [parsed];
  if (rows.some((row) => typeof row !== "object" || row === null || Array.isArray(row))) throw pgErrors.invalidJson();
  return rows;
}

/**
 * The column values one body row sets. When the request names its columns, those are the ones
 * set, and a member missing from the row sets null unless missing members are to take defaults.
 */
function columnValues(tableName, table, row, { columns, missingTakeDefaults = false }) {
  const values = {};
  for (const column of columns ?? Object.keys(row)) {
    if (!(column in table.columns)) throw pgErrors.unknownBodyColumn(tableName, column);
    if (!(column in row) && missingTakeDefaults) continue;
    values[column] = coerce(table.columns[column], row[column]);
  }
  return values;
}

function checkRow(tableName, table, row, caller) {
  for (const column of table.notNull) {
    if (row[column] === null || row[column] === undefined) throw pgErrors.notNull(column, tableName);
  }
  if (row.user_id !== caller.userId) throw pgErrors.rowLevelSecurity(tableName, caller.userId === null);
}

function checkUniqueKeys(tableName, table, rows) {
  const seen = new Set();
  for (const row of rows) {
    const key = keyOf(table, row);
    if (seen.has(key)) {
      throw pgErrors.duplicateKey(tableName, table.primaryKey, table.primaryKey.map((column) => row[column]));
    }
    seen.add(key);
  }
}

function emptyRow(table) {
  return Object.fromEntries(Object.keys(table.columns).map((column) => [column, table.defaults[column] ?? null]));
}

/** The Preference-Applied value of an upsert: the resolution and the return it honoured. */
function appliedPreferences(prefer) {
  const applied = [`resolution=${prefer.resolution}`];
  if (prefer.return) applied.push(`return=${prefer.return}`);
  return applied.join(", ");
}

export function createRestRoutes({ state, save, secret, anonKey }) {
  function visibleTo(caller) {
    return (row) => caller.userId !== null && row.user_id === caller.userId;
  }

  function read(caller, tableName, query) {
    return state.tables[tableName].filter((row) => visibleTo(caller)(row) && matchesFilters(row, query.filters));
  }

  /** Returns {result, draft}: the changed rows and the whole table as it would be afterwards. */
  function update(caller, tableName, table, query, body) {
    const [changes] = bodyRows(body, { allowArray: false });
    const values = columnValues(tableName, table, changes, { columns: query.columns });
    const visible = visibleTo(caller);
    const result = [];
    const draft = state.tables[tableName].map((row) => {
      if (!visible(row) || !matchesFilters(row, query.filters)) return row;
      const changed = { ...row, ...values };
      checkRow(tableName, table, changed, caller);
      result.push(changed);
      return changed;
    });
    checkUniqueKeys(tableName, table, draft);
    return { result, draft };
  }

  function insert(caller, tableName, table, query, body, prefer) {
    const rows = bodyRows(body, { allowArray: true });
    if (!table.clientsMayInsert) throw pgErrors.rowLevelSecurity(tableName, caller.userId === null);
    const resolution = prefer.resolution;
    const conflictColumns = query.onConflict ?? table.primaryKey;
    if (resolution && (conflictColumns.length !== table.primaryKey.length || !table.primaryKey.every((c) => conflictColumns.includes(c)))) {
      throw pgErrors.noConflictConstraint();
    }
    const draft = [...state.tables[tableName]];
    const result = [];
    let insertedCount = 0;
    for (const bodyRow of rows) {
      const values = columnValues(tableName, table, bodyRow, { columns: query.columns, missingTakeDefaults: prefer.missing === "default" });
      const inserted = { ...emptyRow(table), ...values };
      checkRow(tableName, table, inserted, caller);
      const index = draft.findIndex((row) => keyOf(table, row) === keyOf(table, inserted));
      if (index === -1) {
        draft.push(inserted);
        result.push(inserted);
        insertedCount += 1;
      } else if (resolution === "merge-duplicates") {
        // Only the columns this request sets change; the row keeps its other values.
        draft[index] = { ...draft[index], ...values };
        result.push(draft[index]);
      } else if (resolution !== "ignore-duplicates") {
        throw pgErrors.duplicateKey(tableName, table.primaryKey, table.primaryKey.map((column) => inserted[column]));
      }
    }
    return { result, draft, insertedCount };
  }

  function answerRows(req, res, status, rows, query, prefer, extraHeaders = {}) {
    const shown = rows.map((row) => project(row, query.select));
    // Inserts answer no range of rows, only the total.
    const range = shown.length === 0 || req.method === "POST" ? "*" : `0-${shown.length - 1}`;
    const headers = { "Content-Range": `${range}/${prefer.count === "exact" ? shown.length : "*"}`, ...extraHeaders };
    if (wantsSingleObject(req)) {
      return sendJson(res, status, shown[0], { ...headers, "Content-Type": `${SINGLE_OBJECT}; charset=utf-8` });
    }
    sendJson(res, status, shown, headers);
  }

  function handle(req, res, url, body) {
    const tableName = decodeURIComponent(url.pathname.slice("/rest/v1/".length));
    const table = Object.hasOwn(TABLES, tableName) ? TABLES[tableName] : undefined;
    if (!table) throw pgErrors.unknownTable(tableName);
    checkProfile(req);
    const caller = identifyCaller(req, { secret, anonKey });
    const query = parseQuery(tableName, table, url.searchParams);
    const prefer = parsePrefer(req.headers.prefer);
    const single = wantsSingleObject(req);

    if (req.method === "GET") {
      const rows = read(caller, tableName, query);
      if (single && rows.length !== 1) throw pgErrors.notSingle(rows.length);
      return answerRows(req, res, 200, rows, query, prefer);
    }

    let written;
    if (req.method === "PATCH") written = update(caller, tableName, table, query, body);
    else if (req.method === "POST") written = insert(caller, tableName, table, query, body, prefer);
    else throw pgErrors.unsupportedMethod(req.method);

    // A single-object request that does not come to exactly one row changes nothing.
    if (single && written.result.length !== 1) throw pgErrors.notSingle(written.result.length);
    state.tables[tableName].splice(0, state.tables[tableName].length, ...written.draft);
    save();

    // An upsert that only merged into existing rows created nothing: 200, not 201.
    const created = req.method === "POST" && (written.insertedCount > 0 || !prefer.resolution);
    const applied = prefer.resolution ? { "Preference-Applied": appliedPreferences(prefer) } : {};
    if (prefer.return === "representation") return answerRows(req, res, created ? 201 : 200, written.result, query, prefer, applied);
    // An insert names no range of rows even when it sends none back.
    const range = req.method === "POST" ? { "Content-Range": "*/*" } : {};
    res.writeHead(created ? 201 : req.method === "POST" ? 200 : 204, { ...applied, ...range });
    res.end();
  }

  return function handleRest(req, res, url, body) {
    if (!checkApiKey(req, res, url, anonKey)) return;
    try {
      handle(req, res, url, body);
    } catch (error) {
      if (!(error instanceof PgError)) throw error;
      const authHeader = error.status === 401 && error.body.code.startsWith("PGRST3")
        ? { "WWW-Authenticate": `Bearer error="invalid_token", error_description="${error.body.message}"` }
        : {};
      sendJson(res, error.status, error.body, authHeader);
    }
  };
}
