// The filter and sort forms of Notion's database query (POST /v1/databases/{id}/query) over
// the stand-in's pages: compound "and"/"or" filters, timestamp filters on created_time and
// last_edited_time, and property filters on title and rich_text properties.
import { notionErrors } from "./errors.js";
import { plainText } from "./objects.js";

const fail = notionErrors.bodyValidation;
const TIMESTAMPS = new Set(["created_time", "last_edited_time"]);
const DATE_CONDITIONS = {
  equals: (time, value) => time === value,
  before: (time, value) => time < value,
  after: (time, value) => time > value,
  on_or_before: (time, value) => time <= value,
  on_or_after: (time, value) => time >= value,
};
const TEXT_CONDITIONS = {
  equals: (text, value) => text === value,
  does_not_equal: (text, value) => text !== value,
  contains: (text, value) => text.includes(value),
  does_not_contain: (text, value) => !text.includes(value),
  starts_with: (text, value) => text.startsWith(value),
  ends_with: (text, value) => text.endsWith(value),
  is_empty: (text) => text === "",
  is_not_empty: (text) => text !== "",
};
const TEXT_PROPERTY_TYPES = new Set(["title", "rich_text"]);
const MAX_FILTER_DEPTH = 2;

function isObject(value) {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function singleCondition(path, condition, known) {
  if (!isObject(condition)) throw fail(path, "an object", JSON.stringify(condition));
  const names = Object.keys(condition);
  if (names.length !== 1 || !(names[0] in known)) {
    throw fail(path, `an object with one of ${Object.keys(known).map((name) => `\`${name}\``).join(", ")}`, JSON.stringify(condition));
  }
  return names[0];
}

// Notion takes dates as ISO 8601 text; a date alone means its midnight in UTC.
function dateValue(path, value) {
  const time = typeof value === "string" ? Date.parse(value.length === 10 ? `${value}T00:00:00Z` : value) : NaN;
  if (Number.isNaN(time)) throw fail(path, "a valid ISO 8601 date", JSON.stringify(value));
  return time;
}

function timestampPredicate(path, filter) {
  if (!TIMESTAMPS.has(filter.timestamp)) throw fail(`${path}.timestamp`, '`"created_time"` or `"last_edited_time"`', JSON.stringify(filter.timestamp));
  const at = `${path}.${filter.timestamp}`;
  const name = singleCondition(at, filter[filter.timestamp], DATE_CONDITIONS);
  const value = dateValue(`${at}.${name}`, filter[filter.timestamp][name]);
  return (page) => DATE_CONDITIONS[name](Date.parse(page[filter.timestamp] ?? page.created_time), value);
}

function propertyPredicate(path, filter, database) {
  const property = database.properties.find((candidate) => candidate.name === filter.property || candidate.id === filter.property);
  if (!property) throw notionErrors.validation(`Could not find property with name or id: ${filter.property}`);
  if (!TEXT_PROPERTY_TYPES.has(property.type)) throw notionErrors.validation(`The stand-in filters only title and rich_text properties, not ${property.type}.`);
  if (!(property.type in filter)) {
    throw notionErrors.validation(`database property ${property.type} does not match filter ${Object.keys(filter).find((key) => key !== "property")}`);
  }
  const at = `${path}.${property.type}`;
  const name = singleCondition(at, filter[property.type], TEXT_CONDITIONS);
  const value = filter[property.type][name];
  if (name !== "is_empty" && name !== "is_not_empty" && typeof value !== "string") throw fail(`${at}.${name}`, "a string", JSON.stringify(value));
  return (page) => TEXT_CONDITIONS[name](plainText(page.properties?.[property.name]?.[property.type]), value);
}

function predicate(path, filter, database, depth) {
  if (!isObject(filter)) throw fail(path, "an object", JSON.stringify(filter));
  for (const compound of ["and", "or"]) {
    if (!(compound in filter)) continue;
    if (depth >= MAX_FILTER_DEPTH) throw notionErrors.validation(`${path} is nested too deep: at most ${MAX_FILTER_DEPTH} levels of compound filters.`);
    if (!Array.isArray(filter[compound])) throw fail(`${path}.${compound}`, "an array", JSON.stringify(filter[compound]));
    const parts = filter[compound].map((part, index) => predicate(`${path}.${compound}[${index}]`, part, database, depth + 1));
    return compound === "and" ? (page) => parts.every((part) => part(page)) : (page) => parts.some((part) => part(page));
  }
  if ("timestamp" in filter) return timestampPredicate(path, filter);
  if ("property" in filter) return propertyPredicate(path, filter, database);
  throw fail(path, "a property, timestamp or compound filter", JSON.stringify(filter));
}

function comparator(path, sort, database) {
  if (!isObject(sort)) throw fail(path, "an object", JSON.stringify(sort));
  const sign = sort.direction === "ascending" ? 1 : sort.direction === "descending" ? -1 : 0;
  if (sign === 0) throw fail(`${path}.direction`, '`"ascending"` or `"descending"`', JSON.stringify(sort.direction));
  if ("timestamp" in sort) {
    if (!TIMESTAMPS.has(sort.timestamp)) throw fail(`${path}.timestamp`, '`"created_time"` or `"last_edited_time"`', JSON.stringify(sort.timestamp));
    const key = (page) => Date.parse(page[sort.timestamp] ?? page.created_time);
    return (a, b) => sign * (key(a) - key(b));
  }
  const property = database.properties.find((candidate) => candidate.name === sort.property || candidate.id === sort.property);
  if (!property) throw notionErrors.validation(`Could not find sort property with name or id: ${sort.property}`);
  const key = (page) => plainText(page.properties?.[property.name]?.[property.type]);
  return (a, b) => sign * key(a).localeCompare(key(b));
}

/**
 * The database's pages that the query body's filter keeps, in the order of its sorts (newest
 * first without sorts, as Notion answers). Throws NotionError for a body Notion would refuse.
 */
export function queryPages(body, database, pages) {
  const query = body ?? {};
  if (!isObject(query)) throw fail("body", "an object", JSON.stringify(query));
  const keep = query.filter === undefined ? () => true : predicate("body.filter", query.filter, database, 0);
  const sorts = query.sorts ?? [{ timestamp: "created_time", direction: "descending" }];
  if (!Array.isArray(sorts)) throw fail("body.sorts", "an array", JSON.stringify(sorts));
  const order = sorts.map((sort, index) => comparator(`body.sorts[${index}]`, sort, database));
  return pages
    .filter((page) => keep(page))
    .sort((a, b) => order.reduce((result, compare) => result || compare(a, b), 0));
}
