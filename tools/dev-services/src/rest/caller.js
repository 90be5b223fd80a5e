// Who is asking: the user of a verified access token, or the anonymous role.
import { verifyJwt } from "../jwt.js";
import { bearerToken } from "../http.js";
import { pgErrors } from "./errors.js";

const ANONYMOUS = { userId: null };

/** Returns {userId} (null for the anonymous role); throws PgError for a token that fails. */
export function identifyCaller(req, { secret, anonKey }) {
  const token = bearerToken(req);
  // The project key stands in for a token when no one is signed in.
  if (token === undefined || token === anonKey) return ANONYMOUS;
  const { payload, error } = verifyJwt(token, secret);
  if (error === "malformed") throw pgErrors.jwtMalformed(token.split(".").length);
  if (error === "expired") throw pgErrors.jwtExpired();
  if (error) throw pgErrors.jwtSignature();
  if (payload.role === "anon") return ANONYMOUS;
  if (payload.role !== "authenticated" || typeof payload.sub !== "string") throw pgErrors.unknownRole(payload.role);
  return { userId: payload.sub };
}
