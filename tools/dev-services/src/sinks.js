// Error-report (Sentry envelope) and usage-event (PostHog capture) endpoints that only record
// what arrived, decoded as far as the senders' own encodings go.
import { gunzipSync } from "node:zlib";
import { sendJson } from "./http.js";

function tryJson(text) {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function isGzip(buffer) {
  return buffer.length > 2 && buffer[0] === 0x1f && buffer[1] === 0x8b;
}

/** Envelope: a header line, then per item a header line and a payload (of `length` bytes when given). */
export function parseEnvelope(buffer) {
  let offset = 0;
  const nextLine = () => {
    const end = buffer.indexOf(0x0a, offset);
    const line = buffer.subarray(offset, end === -1 ? buffer.length : end);
    offset = end === -1 ? buffer.length : end + 1;
    return line.toString("utf8");
  };
  const header = tryJson(nextLine()) ?? null;
  const items = [];
  while (offset < buffer.length) {
    const line = nextLine();
    if (line.trim() === "") continue;
    const itemHeader = tryJson(line) ?? {};
    let payload;
    if (typeof itemHeader.length === "number") {
      payload = buffer.subarray(offset, offset + itemHeader.length);
      offset += itemHeader.length;
      if (buffer[offset] === 0x0a) offset += 1;
    } else {
      payload = Buffer.from(nextLine(), "utf8");
    }
    const text = payload.toString("utf8");
    items.push({ header: itemHeader, payload: tryJson(text) ?? text });
  }
  return { header, items };
}

/** The events of a capture request: gzip, base64 form data or plain JSON, single or batched. */
export function decodeCapture(buffer, searchParams, contentType = "") {
  let text;
  if (isGzip(buffer) || searchParams.get("compression") === "gzip-js") {
    text = gunzipSync(buffer).toString("utf8");
  } else {
    text = buffer.toString("utf8");
    const formData = contentType.includes("application/x-www-form-urlencoded") ? new URLSearchParams(text).get("data") : null;
    if (formData !== null) text = formData;
    if (formData !== null || searchParams.get("compression") === "base64") text = Buffer.from(text, "base64").toString("utf8");
  }
  const parsed = tryJson(text);
  if (parsed === undefined) return { events: [], raw: text };
  const events = Array.isArray(parsed) ? parsed : Array.isArray(parsed.batch) ? parsed.batch : [parsed];
  return { events };
}

// The remote settings PostHog answers for a project as it is created.
function newProjectConfig(token) {
  return {
    token,
    supportedCompression: ["gzip", "gzip-js"],
    hasFeatureFlags: false,
    captureDeadClicks: false,
    capturePerformance: false,
    autocapture_opt_out: false,
    autocaptureExceptions: false,
    elementsChainAsString: true,
    sessionRecording: false,
    heatmaps: false,
    surveys: false,
    defaultIdentifiedOnly: true,
    siteApps: [],
  };
}

export function createSinkRoutes({ state }) {
  function record(kind, req, url, extra) {
    state.sinks[kind].push({ path: url.pathname, query: Object.fromEntries(url.searchParams), receivedAt: new Date().toISOString(), ...extra });
  }

  function handleSentry(req, res, url, body) {
    if (req.method !== "POST") return sendJson(res, 405, { detail: "method not allowed" });
    const raw = req.headers["content-encoding"] === "gzip" || isGzip(body) ? gunzipSync(body) : body;
    record("sentry", req, url, parseEnvelope(raw));
    sendJson(res, 200, {});
  }

  function handlePosthog(req, res, url, body) {
    // The analytics client also asks for its project's remote settings: those of a new project,
    // which captures interactions (autocapture) and records no sessions.
    const remoteConfig = /^\/posthog\/array\/([^/]+)\/config$/.exec(url.pathname);
    if (req.method === "GET" && remoteConfig) return sendJson(res, 200, newProjectConfig(decodeURIComponent(remoteConfig[1])));
    if (req.method === "GET") return sendJson(res, 200, {});
    if (req.method !== "POST") return sendJson(res, 405, { detail: "method not allowed" });
    let decoded;
    try {
      decoded = decodeCapture(body, url.searchParams, req.headers["content-type"]);
    } catch (error) {
      decoded = { events: [], raw: body.toString("base64"), error: error.message };
    }
    record("posthog", req, url, decoded);
    if (/\/(flags|decide)\/?$/.test(url.pathname)) {
      return sendJson(res, 200, { flags: {}, featureFlags: {}, featureFlagPayloads: {}, errorsWhileComputingFlags: false });
    }
    sendJson(res, 200, { status: 1 });
  }

  return { handleSentry, handlePosthog };
}
