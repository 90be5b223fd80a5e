// Error bodies in the form the table interface and PostgreSQL give them.
import { ENUMS } from "./schema.js";

const ENUM_TYPES = new Set(Object.keys(ENUMS));

export class PgError extends Error {
  constructor(status, code, message, { details = null, hint = null } = {}) {
    super(message);
    this.status = status;
    this.body = { code, details, hint, message };
  }
}

export const pgErrors = {
  invalidText: (type, value) =>
    new PgError(400, "22P02", ENUM_TYPES.has(type)
      ? `invalid input value for enum ${type}: "${value}"`
      : `invalid input syntax for type ${type}: "${value}"`),
  notNull: (column, table) =>
    new PgError(400, "23502", `null value in column "${column}" of relation "${table}" violates not-null constraint`),
  unknownColumn: (table, column) => new PgError(400, "42703", `column ${table}.${column} does not exist`),
  unknownBodyColumn: (table, column) =>
    new PgError(400, "PGRST204", `Could not find the '${column}' column of '${table}' in the schema cache`),
  duplicateKey: (table, columns, values) =>
    new PgError(409, "23505", `duplicate key value violates unique constraint "${table}_pkey"`, {
      details: `Key (${columns.join(", ")})=(${values.join(", ")}) already exists.`,
    }),
  rowLevelSecurity: (table, anonymous) =>
    new PgError(anonymous ? 401 : 403, "42501", `new row violates row-level security policy for table "${table}"`),
  noConflictConstraint: () =>
    new PgError(400, "42P10", "there is no unique or exclusion constraint matching the ON CONFLICT specification"),
  notSingle: (count) =>
    new PgError(406, "PGRST116", "Cannot coerce the result to a single JSON object", {
      details: `The result contains ${count} rows`,
    }),
  badFilter: (text) =>
    new PgError(400, "PGRST100", `failed to parse filter (${text})`, { details: "the stand-in understands only eq filters" }),
  unsupportedParameter: (name) => new PgError(400, "PGRST100", `"${name}" is not modelled by the stand-in`),
  invalidJson: () => new PgError(400, "PGRST102", "Empty or invalid json"),
  invalidSchema: (schema) =>
    new PgError(406, "PGRST106", `Invalid schema: ${schema}`, { hint: "Only the following schemas are exposed: public" }),
  unknownTable: (table) =>
    new PgError(404, "PGRST205", `Could not find the table 'public.${table}' in the schema cache`),
  unsupportedMethod: (method) => new PgError(405, "PGRST117", `Unsupported HTTP method: ${method}`),
  jwtMalformed: (parts) =>
    new PgError(401, "PGRST301", `JWSError (CompactDecodeError Invalid number of parts: Expected 3 parts; got ${parts})`),
  jwtSignature: () => new PgError(401, "PGRST301", "JWSError JWSInvalidSignature"),
  jwtExpired: () => new PgError(401, "PGRST303", "JWT expired"),
  unknownRole: (role) => new PgError(401, "PGRST301", `role "${role}" does not exist`),
};
