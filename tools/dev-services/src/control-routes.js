// Test switches under /__control. No cross-origin headers here: only local tools (not pages in
// a browser) may flip faults or read what the sinks recorded.
import { parseJsonBody, sendJson } from "./http.js";

export function createControlRoutes({ state, faults }) {
  function setFault(req, res, body) {
    if (!(req.headers["content-type"] ?? "").startsWith("application/json")) {
      return sendJson(res, 415, { error: "send the fault as application/json" });
    }
    try {
      faults.setFault(parseJsonBody(body));
    } catch (error) {
      return sendJson(res, 400, { error: error.message });
    }
    res.writeHead(204);
    res.end();
  }

  return function handleControl(req, res, url, body) {
    switch (`${req.method} ${url.pathname}`) {
      case "POST /__control/fault":
        return setFault(req, res, body);
      case "DELETE /__control/fault":
        faults.clearFaults();
        res.writeHead(204);
        return res.end();
      case "GET /__control/sinks":
        return sendJson(res, 200, state.sinks);
      case "DELETE /__control/sinks":
        state.sinks.sentry.length = 0;
        state.sinks.posthog.length = 0;
        res.writeHead(204);
        return res.end();
      case "GET /__control/pages":
        return sendJson(res, 200, state.pages);
      default:
        return sendJson(res, 404, { error: "unknown control path" });
    }
  };
}
