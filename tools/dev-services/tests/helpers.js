// Shared set-up for the stand-in tests: an in-process server on a free port, sign-in through
// the stand-in's own page, and the real clients pointed at it.
import { after, before } from "node:test";
import { Client as NotionClient } from "@notionhq/client";
import { createClient } from "@supabase/supabase-js";
import { startDevServices } from "../src/dev-services.js";

export const ANON_KEY = "test-anon-key";
export const CALLBACK = "jotspark://notion.login-callback";

/** Starts one server for the enclosing suite; returns a holder whose `services` is set in before(). */
export function useServices(options = {}) {
  const holder = {};
  before(async () => {
    holder.services = await startDevServices({ port: 0, anonKey: ANON_KEY, ...options });
  });
  after(() => holder.services.close());
  return holder;
}

/** Presses the sign-in page's button; returns the callback link and the fields of its fragment. */
export async function signIn(url, { email = "ada@jotspark.test", redirectTo = CALLBACK, action = "continue" } = {}) {
  const response = await fetch(`${url}/auth/v1/authorize`, {
    method: "POST",
    redirect: "manual",
    body: new URLSearchParams({ provider: "notion", redirect_to: redirectTo, email, action }),
  });
  if (response.status !== 303) throw new Error(`sign-in answered ${response.status}: ${await response.text()}`);
  const location = response.headers.get("location");
  return { location, fields: Object.fromEntries(new URLSearchParams(location.split("#")[1])) };
}

// The program never opens a realtime channel; the client only needs a constructor to exist.
class NoRealtimeSocket {
  constructor() {
    throw new Error("realtime is not part of what the stand-in serves");
  }
}

export function backEndClient(url, anonKey = ANON_KEY) {
  return createClient(url, anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: NoRealtimeSocket },
  });
}

/** A back-end client holding the session of a fresh sign-in. */
export async function signedInClient(url, email) {
  const { fields } = await signIn(url, { email });
  const client = backEndClient(url);
  const { data, error } = await client.auth.setSession({ access_token: fields.access_token, refresh_token: fields.refresh_token });
  if (error) throw error;
  return { client, user: data.user, fields };
}

export function notionClient(url, token, notionVersion = "2022-06-28") {
  return new NotionClient({
    auth: token,
    baseUrl: `${url}/https://api.notion.com`,
    notionVersion,
    retry: false,
    logLevel: "error",
  });
}
