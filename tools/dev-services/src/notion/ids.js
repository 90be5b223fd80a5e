// Notion ids are UUIDs, accepted with or without dashes.
const COMPACT_UUID = /^[0-9a-f]{32}$/;

/** The dashed lower-case form of an id, or null when the text is no UUID. */
export function normaliseId(text) {
  const compact = String(text).replaceAll("-", "").toLowerCase();
  if (!COMPACT_UUID.test(compact)) return null;
  return `${compact.slice(0, 8)}-${compact.slice(8, 12)}-${compact.slice(12, 16)}-${compact.slice(16, 20)}-${compact.slice(20)}`;
}

export function compactId(id) {
  return id.replaceAll("-", "");
}
