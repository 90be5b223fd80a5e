// One loopback HTTP server standing in for the hosted services the program talks to.
import { randomBytes } from "node:crypto";
import { createServer } from "node:http";
import { createAccounts } from "./auth/accounts.js";
import { createAuthRoutes } from "./auth/routes.js";
import { createControlRoutes } from "./control-routes.js";
import { answerPreflight, corsHeaders } from "./cors.js";
import { createFaults } from "./faults.js";
import { BodyTooLargeError, readBody, sendHtml, sendJson } from "./http.js";
import { indexPage } from "./index-page.js";
import { createBlockStore } from "./notion/blocks.js";
import { createNotionRoutes, NOTION_PREFIX } from "./notion/routes.js";
import { createRestRoutes } from "./rest/routes.js";
import { newUserDataRow } from "./rest/schema.js";
import { createSinkRoutes } from "./sinks.js";
import { createStore } from "./store.js";

export const DEFAULT_PORT = 54321;
const HOST = "127.0.0.1";

/** Which service a path belongs to: the fault targets plus the stand-in's own paths. */
function serviceOf(pathname) {
  if (pathname.startsWith("/auth/v1/")) return "auth";
  if (pathname.startsWith("/rest/v1/")) return "rest";
  if (pathname === NOTION_PREFIX || pathname.startsWith(`${NOTION_PREFIX}/`)) return "notion";
  if (pathname.startsWith("/sentry/")) return "sentry";
  if (pathname.startsWith("/posthog/")) return "posthog";
  if (pathname.startsWith("/__control/")) return "control";
  if (pathname === "/") return "index";
  return undefined;
}

/**
 * Starts the stand-ins. Options: port (0 picks a free one), dataFile (JSON mirror of the data),
 * secret (JWT signing secret; default DEV_SERVICES_JWT_SECRET or a random one), anonKey (default
 * SUPABASE_ANON_KEY or "dev-anon-key"), accessTokenTtlSeconds (default 3600).
 * Resolves to {url, close(), state, setFault(fault), clearFaults()}.
 */
export async function startDevServices({
  port = DEFAULT_PORT,
  dataFile,
  secret = process.env.DEV_SERVICES_JWT_SECRET || randomBytes(32).toString("base64url"),
  anonKey = process.env.SUPABASE_ANON_KEY || "dev-anon-key",
  accessTokenTtlSeconds = 3600,
} = {}) {
  const { state, save } = createStore(dataFile);
  const faults = createFaults();
  const server = createServer();
  const sockets = new Set();
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });

  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, HOST, resolve);
  });
  const url = `http://${HOST}:${server.address().port}`;

  const accounts = createAccounts({
    state,
    save,
    secret,
    issuer: `${url}/auth/v1`,
    accessTokenTtlSeconds,
    onUserCreated: (user) => state.tables.user_data.push(newUserDataRow(user.id)),
  });
  const sinks = createSinkRoutes({ state });
  const notionTree = createBlockStore(state).tree;
  const handlers = {
    auth: createAuthRoutes({ accounts, anonKey }),
    rest: createRestRoutes({ state, save, secret, anonKey }),
    notion: createNotionRoutes({ state, save, accounts }),
    sentry: sinks.handleSentry,
    posthog: sinks.handlePosthog,
    control: createControlRoutes({ state, faults }),
    index: (req, res) => sendHtml(res, 200, indexPage(state.pages, notionTree)),
  };

  async function handle(req, res) {
    const requestUrl = new URL(req.url, url);
    const service = serviceOf(requestUrl.pathname);
    if (service !== "control") {
      for (const [name, value] of Object.entries(corsHeaders(req))) res.setHeader(name, value);
    }
    if (await faults.apply(service, req, res)) return;
    if (service !== "control" && req.method === "OPTIONS") return answerPreflight(req, res);
    if (!service) return sendJson(res, 404, { error: `nothing is served at ${requestUrl.pathname}` });
    const body = await readBody(req);
    await handlers[service](req, res, requestUrl, body);
  }

  server.on("request", (req, res) => {
    handle(req, res).catch((error) => {
      if (res.headersSent) return res.destroy();
      if (error instanceof BodyTooLargeError) return sendJson(res, 413, { error: error.message });
      sendJson(res, 500, { error: `stand-in failure: ${error.message}` });
    });
  });

  async function close() {
    faults.dispose();
    for (const socket of sockets) socket.destroy();
    await new Promise((resolve) => server.close(resolve));
  }

  return { url, close, state, setFault: faults.setFault, clearFaults: faults.clearFaults };
}
