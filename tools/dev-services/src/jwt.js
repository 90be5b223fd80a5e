// HS256 JSON Web Tokens, the form the hosted back end signs its access tokens in.
import { createHmac, timingSafeEqual } from "node:crypto";

const HEADER = { alg: "HS256", typ: "JWT" };

function encodeSegment(value) {
  return Buffer.from(JSON.stringify(value)).toString("base64url");
}

function signature(secret, signingInput) {
  return createHmac("sha256", secret).update(signingInput).digest();
}

export function signJwt(payload, secret) {
  const signingInput = `${encodeSegment(HEADER)}.${encodeSegment(payload)}`;
  return `${signingInput}.${signature(secret, signingInput).toString("base64url")}`;
}

/**
 * Verifies signature and expiry. Returns {payload} or {error} where error is one of
 * "malformed", "signature", "expired" so callers can answer with their own service's wording.
 */
export function verifyJwt(token, secret, nowSeconds = Math.floor(Date.now() / 1000)) {
  const parts = typeof token === "string" ? token.split(".") : [];
  if (parts.length !== 3) return { error: "malformed" };
  let header;
  let payload;
  try {
    header = JSON.parse(Buffer.from(parts[0], "base64url").toString("utf8"));
    payload = JSON.parse(Buffer.from(parts[1], "base64url").toString("utf8"));
  } catch {
    return { error: "malformed" };
  }
  if (header?.alg !== "HS256" || typeof payload !== "object" || payload === null) return { error: "signature" };
  const expected = signature(secret, `${parts[0]}.${parts[1]}`);
  const given = Buffer.from(parts[2], "base64url");
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) return { error: "signature" };
  if (typeof payload.exp === "number" && payload.exp <= nowSeconds) return { error: "expired" };
  return { payload };
}
