// Small helpers over node:http shared by every route.

const BODY_LIMIT_BYTES = 10 * 1024 * 1024;

export class BodyTooLargeError extends Error {}

export function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on("data", (chunk) => {
      size += chunk.length;
      // Past the limit the rest is only drained, so the refusal can still be answered.
      if (size <= BODY_LIMIT_BYTES) chunks.push(chunk);
    });
    req.on("end", () => {
      if (size > BODY_LIMIT_BYTES) reject(new BodyTooLargeError(`request body over ${BODY_LIMIT_BYTES} bytes`));
      else resolve(Buffer.concat(chunks));
    });
    req.on("error", reject);
  });
}

/** Parses a JSON body; an empty body gives `undefined`, bad JSON throws SyntaxError. */
export function parseJsonBody(buffer) {
  const text = buffer.toString("utf8");
  if (text.trim() === "") return undefined;
  return JSON.parse(text);
}

export function send(res, status, body, headers = {}) {
  const payload = body === undefined || body === null ? "" : body;
  res.writeHead(status, { "Content-Length": Buffer.byteLength(payload), ...headers });
  res.end(payload);
}

export function sendJson(res, status, value, headers = {}) {
  send(res, status, JSON.stringify(value), { "Content-Type": "application/json; charset=utf-8", ...headers });
}

export function sendHtml(res, status, html) {
  send(res, status, html, {
    "Content-Type": "text/html; charset=utf-8",
    // The pages show text that came from requests; nothing on them needs scripts.
    "Content-Security-Policy": "default-src 'none'; style-src 'unsafe-inline'; form-action 'self' jotspark: http://127.0.0.1:* http://localhost:* http://[::1]:*",
  });
}

export function bearerToken(req) {
  const header = req.headers.authorization;
  if (typeof header !== "string") return undefined;
  const match = /^Bearer\s+(.+)$/i.exec(header.trim());
  return match ? match[1] : undefined;
}
