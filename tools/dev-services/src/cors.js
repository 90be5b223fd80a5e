// Cross-origin rules: the app pages (app://localhost) and loopback http pages used by browser tests.

const LOOPBACK_HTTP_ORIGIN = /^http:\/\/(127\.0\.0\.1|localhost|\[::1\])(:\d{1,5})?$/;

// What the back-end client, the Notion requests and error-report tracing put on a request.
const ALLOWED_HEADERS = [
  "accept",
  "accept-profile",
  "apikey",
  "authorization",
  "baggage",
  "content-profile",
  "content-type",
  "notion-version",
  "prefer",
  "range",
  "sentry-trace",
  "x-client-info",
  "x-retry-count",
  "x-supabase-api-version",
].join(", ");

const EXPOSED_HEADERS = ["content-range", "preference-applied", "x-supabase-api-version", "retry-after"].join(", ");

export function isAllowedOrigin(origin) {
  return origin === "app://localhost" || LOOPBACK_HTTP_ORIGIN.test(origin ?? "");
}

/** Headers to add to an actual (non-preflight) response. */
export function corsHeaders(req) {
  const origin = req.headers.origin;
  if (!isAllowedOrigin(origin)) return {};
  return { "Access-Control-Allow-Origin": origin, "Access-Control-Expose-Headers": EXPOSED_HEADERS, Vary: "Origin" };
}

/** Answers an OPTIONS preflight. */
export function answerPreflight(req, res) {
  const origin = req.headers.origin;
  if (!isAllowedOrigin(origin)) {
    res.writeHead(403, { Vary: "Origin", "Content-Length": 0 });
    res.end();
    return;
  }
  res.writeHead(204, {
    "Access-Control-Allow-Origin": origin,
    "Access-Control-Allow-Methods": "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS",
    "Access-Control-Allow-Headers": ALLOWED_HEADERS,
    "Access-Control-Max-Age": "600",
    Vary: "Origin",
    "Content-Length": 0,
  });
  res.end();
}
