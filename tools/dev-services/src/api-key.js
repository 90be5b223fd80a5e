import { sendJson } from "./http.js";

/**
 * The back end's gateway admits a request only with the project's key in the "apikey" header
 * (or query parameter). Answers the refusal itself and returns false when the key is wrong.
 */
export function checkApiKey(req, res, url, anonKey) {
  const given = req.headers.apikey ?? url.searchParams.get("apikey");
  if (given === undefined || given === null || given === "") {
    sendJson(res, 401, { message: "No API key found in request", hint: "No `apikey` request header or url param was found." });
    return false;
  }
  if (given !== anonKey) {
    sendJson(res, 401, { message: "Invalid API key", hint: "Double check your Supabase `anon` or `service_role` API key." });
    return false;
  }
  return true;
}
