// Reading a table request: the query string (select, eq filters, on_conflict, columns) and the
// Prefer header.
import { coerce } from "./values.js";
import { pgErrors } from "./errors.js";

const UNSUPPORTED_PARAMETERS = new Set(["order", "limit", "offset", "or", "and", "not"]);

function columnList(text) {
  return text
    .split(",")
    .map((name) => name.trim().replace(/^"(.*)"$/, "$1"))
    .filter((name) => name !== "");
}

function checkColumns(tableName, table, names) {
  for (const name of names) {
    if (!(name in table.columns)) throw pgErrors.unknownColumn(tableName, name);
  }
  return names;
}

/** Returns {select, filters, onConflict, columns}; throws PgError on what the table cannot answer. */
export function parseQuery(tableName, table, searchParams) {
  const query = { select: null, filters: [], onConflict: null, columns: null };
  for (const [key, value] of searchParams) {
    if (key === "apikey") continue;
    if (key === "select") {
      const names = columnList(value);
      query.select = names.includes("*") ? null : checkColumns(tableName, table, names);
    } else if (key === "on_conflict") {
      query.onConflict = checkColumns(tableName, table, columnList(value));
    } else if (key === "columns") {
      query.columns = checkColumns(tableName, table, columnList(value));
    } else if (UNSUPPORTED_PARAMETERS.has(key)) {
      throw pgErrors.unsupportedParameter(key);
    } else {
      checkColumns(tableName, table, [key]);
      if (!value.startsWith("eq.")) throw pgErrors.badFilter(value);
      query.filters.push({ column: key, value: coerce(table.columns[key], value.slice(3)) });
    }
  }
  return query;
}

export function matchesFilters(row, filters) {
  return filters.every(({ column, value }) => row[column] !== null && row[column] !== undefined && row[column] === value);
}

export function project(row, select) {
  if (!select) return { ...row };
  return Object.fromEntries(select.map((name) => [name, row[name] ?? null]));
}

/** The Prefer header's settings, from every Prefer header and every comma-joined item. */
export function parsePrefer(header) {
  const values = Array.isArray(header) ? header : header ? [header] : [];
  const prefer = {};
  for (const item of values.flatMap((value) => value.split(","))) {
    const [key, setting] = item.trim().split("=");
    if (key) prefer[key] = setting ?? true;
  }
  return prefer;
}
