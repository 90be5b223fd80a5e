// Switches that make one service misbehave for tests: "down" drops the connection without an
// answer, "slow" answers late, "hang" never answers (nor carries the request out), "drop-answer"
// carries the request out and then drops the connection instead of answering, "status" answers
// with the given status and body. A fault with `match` ({method?, path?}, path a regular
// expression tried on the URL's path) touches only the requests it matches.
import { sendJson } from "./http.js";

export const FAULT_TARGETS = ["auth", "rest", "notion"];
const MODES = new Set(["down", "slow", "hang", "drop-answer", "status", "none"]);

function defaultBody(target, status) {
  const message = `fault switched on for ${target}: ${status}`;
  if (target === "notion") {
    const code = status === 401 ? "unauthorized" : status === 404 ? "object_not_found" : status === 429 ? "rate_limited"
      : status === 503 ? "service_unavailable" : status === 504 ? "gateway_timeout" : status >= 500 ? "internal_server_error"
      : "invalid_request";
    return { object: "error", status, code, message };
  }
  if (target === "rest") return { code: "", details: null, hint: null, message };
  return { code: "unexpected_failure", message };
}

/** Throws on a fault description that cannot be applied. */
function validate(fault) {
  if (!FAULT_TARGETS.includes(fault?.target)) throw new Error(`fault target must be one of ${FAULT_TARGETS.join(", ")}`);
  if (!MODES.has(fault.mode)) throw new Error(`fault mode must be one of ${[...MODES].join(", ")}`);
  if (fault.mode === "status" && !(Number.isInteger(fault.status) && fault.status >= 400 && fault.status <= 599)) {
    throw new Error("a status fault needs a status from 400 to 599");
  }
  if (fault.mode === "slow" && !(Number.isFinite(fault.delayMs) && fault.delayMs >= 0)) {
    throw new Error("a slow fault needs delayMs");
  }
  if (fault.times !== undefined && !(Number.isInteger(fault.times) && fault.times > 0)) {
    throw new Error("times must be a positive whole number");
  }
  if (fault.match !== undefined) {
    const { method, path } = fault.match ?? {};
    if (method !== undefined && typeof method !== "string") throw new Error("match.method must be an HTTP method");
    if (path !== undefined) new RegExp(path);
  }
  if (fault.retryAfterSeconds !== undefined && !(Number.isInteger(fault.retryAfterSeconds) && fault.retryAfterSeconds >= 0)) {
    throw new Error("retryAfterSeconds must be a whole number of seconds");
  }
}

function matches(fault, req) {
  if (!fault.match) return true;
  const { method, path } = fault.match;
  if (method !== undefined && req.method !== method.toUpperCase()) return false;
  return path === undefined || new RegExp(path).test(new URL(req.url, "http://stand-in").pathname);
}

// Lets the request be carried out but drops the connection where the answer would go.
function dropAnswer(req, res) {
  res.writeHead = () => res;
  res.setHeader = () => res;
  res.write = () => true;
  res.end = () => {
    req.socket.destroy();
    return res;
  };
}

export function createFaults() {
  const active = new Map();
  const delays = new Set();
  // Requests held by "hang", dropped when the server closes.
  const hung = new Set();

  /**
   * {target, mode, status?, body?, delayMs?, times?, retryAfterSeconds?, match?}; mode "none" switches the
   * target back to normal. A 429 carries Retry-After (retryAfterSeconds, 1 by default).
   */
  function setFault(fault) {
    validate(fault);
    if (fault.mode === "none") active.delete(fault.target);
    else active.set(fault.target, { ...fault, remaining: fault.times ?? Infinity });
  }

  function clearFaults() {
    active.clear();
  }

  /**
   * Applies the target's fault to a request. Resolves true when the fault answered (or dropped)
   * the request, false when normal handling should go on.
   */
  async function apply(target, req, res) {
    const fault = active.get(target);
    if (!fault || !matches(fault, req)) return false;
    // A preflight still passes a status fault, so the page sees the status and not a CORS failure.
    if (fault.mode === "status" && req.method === "OPTIONS") return false;
    fault.remaining -= 1;
    if (fault.remaining <= 0) active.delete(target);
    if (fault.mode === "down") {
      req.socket.destroy();
      return true;
    }
    if (fault.mode === "hang") {
      hung.add(req.socket);
      req.socket.once("close", () => hung.delete(req.socket));
      return true;
    }
    if (fault.mode === "drop-answer") {
      dropAnswer(req, res);
      return false;
    }
    if (fault.mode === "slow") {
      await new Promise((resolve) => {
        const timer = setTimeout(() => {
          delays.delete(timer);
          resolve();
        }, fault.delayMs);
        delays.add(timer);
      });
      return false;
    }
    const body = fault.body ?? defaultBody(target, fault.status);
    // Rate limits tell the client when to come back, in seconds.
    const headers = fault.status === 429 ? { "Retry-After": String(fault.retryAfterSeconds ?? 1) } : {};
    if (typeof body === "string") {
      res.writeHead(fault.status, { "Content-Type": "text/plain; charset=utf-8", "Content-Length": Buffer.byteLength(body), ...headers });
      res.end(body);
    } else {
      sendJson(res, fault.status, body, headers);
    }
    return true;
  }

  /** Drops pending delays and hung requests so a closing server does not keep the process alive. */
  function dispose() {
    for (const timer of delays) clearTimeout(timer);
    delays.clear();
    for (const socket of hung) socket.destroy();
    hung.clear();
  }

  return { setFault, clearFaults, apply, dispose };
}
