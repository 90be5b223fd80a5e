// Turning request values (JSON body members or filter text) into column values, with the
// refusals PostgreSQL gives for text that does not fit the column's type.
import { ENUMS } from "./schema.js";
import { pgErrors } from "./errors.js";

const TRUE_TEXT = new Set(["t", "true", "yes", "on", "1"]);
const FALSE_TEXT = new Set(["f", "false", "no", "off", "0"]);

function asText(value) {
  return typeof value === "string" ? value : JSON.stringify(value);
}

/** Returns the stored value for `value` in a column of `type`; throws PgError when it does not fit. */
export function coerce(type, value) {
  if (value === null || value === undefined) return null;
  if (ENUMS[type]) {
    if (typeof value === "string" && ENUMS[type].includes(value)) return value;
    throw pgErrors.invalidText(type, asText(value));
  }
  switch (type) {
    case "text":
      return asText(value);
    case "numeric": {
      const number = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
      if (Number.isFinite(number)) return number;
      throw pgErrors.invalidText(type, asText(value));
    }
    case "boolean": {
      if (typeof value === "boolean") return value;
      const text = typeof value === "string" ? value.trim().toLowerCase() : "";
      if (TRUE_TEXT.has(text)) return true;
      if (FALSE_TEXT.has(text)) return false;
      throw pgErrors.invalidText(type, asText(value));
    }
    default:
      throw new Error(`no coercion for column type ${type}`);
  }
}
