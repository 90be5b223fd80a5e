// The back end's authentication paths under /auth/v1, as the back-end client calls them.
import { checkApiKey } from "../api-key.js";
import { bearerToken, parseJsonBody, sendHtml, sendJson } from "../http.js";
import { isAllowedRedirect, withFragment } from "./redirect-target.js";
import { DEFAULT_EMAIL, signInErrorPage, signInPage } from "./sign-in-page.js";

const API_VERSION = { "X-Supabase-Api-Version": "2024-01-01" };
const PROVIDERS = new Set(["notion"]);
const SIGN_OUT_SCOPES = new Set(["global", "local", "others"]);
const EMAIL = /^[^\s@]+@[^\s@]+$/;

function authError(res, status, code, message) {
  sendJson(res, status, { code, message }, API_VERSION);
}

function accessTokenError(res, error) {
  switch (error) {
    case "expired":
      return authError(res, 403, "bad_jwt", "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired");
    case "session_gone":
      return authError(res, 403, "session_not_found", "Session from session_id claim in JWT does not exist");
    case "user_gone":
      return authError(res, 403, "user_not_found", "User from sub claim in JWT does not exist");
    default:
      return authError(res, 403, "bad_jwt", "invalid JWT: unable to parse or verify signature, token signature is invalid");
  }
}

/** Refusal text for an authorize request, or null when it may go on. */
function authorizeRefusal(provider, redirectTo) {
  if (!PROVIDERS.has(provider)) return "Unsupported provider: provider is not enabled";
  if (!redirectTo) return "redirect_to is required";
  if (!isAllowedRedirect(redirectTo)) return "redirect_to must be a jotspark: link or a loopback http address";
  return null;
}

export function createAuthRoutes({ accounts, anonKey }) {
  function showSignIn(res, url) {
    const provider = url.searchParams.get("provider") ?? "";
    const redirectTo = url.searchParams.get("redirect_to") ?? "";
    const refusal = authorizeRefusal(provider, redirectTo);
    if (refusal) return sendHtml(res, 400, signInErrorPage(refusal));
    sendHtml(res, 200, signInPage({ provider, redirectTo }));
  }

  function finishSignIn(res, body) {
    const form = new URLSearchParams(body.toString("utf8"));
    const provider = form.get("provider") ?? "";
    const redirectTo = form.get("redirect_to") ?? "";
    const refusal = authorizeRefusal(provider, redirectTo);
    if (refusal) return sendHtml(res, 400, signInErrorPage(refusal));
    if (form.get("action") === "cancel") {
      const fields = { error: "access_denied", error_code: "access_denied", error_description: "The user denied access" };
      res.writeHead(303, { Location: withFragment(redirectTo, fields), "Content-Length": 0 });
      return res.end();
    }
    const email = (form.get("email") ?? DEFAULT_EMAIL).trim().toLowerCase();
    if (!EMAIL.test(email)) return sendHtml(res, 400, signInErrorPage("Enter an e-mail address"));
    const { user, ...session } = accounts.signIn(email);
    const fields = Object.fromEntries(Object.entries(session).map(([key, value]) => [key, String(value)]));
    res.writeHead(303, { Location: withFragment(redirectTo, fields), "Content-Length": 0 });
    res.end();
  }

  function withUser(req, res, then) {
    const token = bearerToken(req);
    if (!token) return authError(res, 401, "no_authorization", "This endpoint requires a valid Bearer token");
    const result = accounts.verifyAccess(token);
    if (result.error) return accessTokenError(res, result.error);
    then(result);
  }

  function refresh(res, url, body) {
    if (url.searchParams.get("grant_type") !== "refresh_token") {
      return authError(res, 400, "unsupported_grant_type", "Unsupported grant type");
    }
    let parsed;
    try {
      parsed = parseJsonBody(body);
    } catch {
      return authError(res, 400, "bad_json", "Could not parse request body as JSON");
    }
    const token = parsed?.refresh_token;
    if (typeof token !== "string" || token === "") {
      return authError(res, 400, "validation_failed", "refresh_token required");
    }
    const result = accounts.refresh(token);
    if (result.error === "already_used") {
      return authError(res, 400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    }
    if (result.error) return authError(res, 400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    sendJson(res, 200, result.body, API_VERSION);
  }

  function signOut(req, res, url) {
    const scope = url.searchParams.get("scope") ?? "global";
    if (!SIGN_OUT_SCOPES.has(scope)) return authError(res, 400, "validation_failed", "Unsupported logout scope");
    withUser(req, res, ({ user, session }) => {
      accounts.endSessions(user, session, scope);
      res.writeHead(204, API_VERSION);
      res.end();
    });
  }

  return function handleAuth(req, res, url, body) {
    const route = `${req.method} ${url.pathname}`;
    // The sign-in page is a browser navigation: no project key rides along.
    if (route === "GET /auth/v1/authorize") return showSignIn(res, url);
    if (route === "POST /auth/v1/authorize") return finishSignIn(res, body);
    if (!checkApiKey(req, res, url, anonKey)) return;
    switch (route) {
      case "GET /auth/v1/user":
        return withUser(req, res, ({ user }) => sendJson(res, 200, user, API_VERSION));
      case "POST /auth/v1/token":
        return refresh(res, url, body);
      case "POST /auth/v1/logout":
        return signOut(req, res, url);
      default:
        return authError(res, 404, "not_found", `${route} is not served by the stand-in`);
    }
  };
}
