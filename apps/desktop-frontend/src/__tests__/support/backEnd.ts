// The local stand-in of the hosted back end, started in-process on a free loopback port, and the
// sign-in it offers, taken the way the browser would take it.
import { testEnv } from "./testEnv";

export const TEST_ANON_KEY = "test-anon-key";

export interface StandIn {
  url: string;
  close(): Promise<void>;
  // The stand-in's data: users, tables.user_data, tables.integrations, ...
  state: {
    tables: { user_data: Array<Record<string, unknown>>; integrations: Array<Record<string, unknown>> };
  };
  setFault(fault: {
    target: "auth" | "rest" | "notion";
    mode: string;
    status?: number;
    delayMs?: number;
    times?: number;
    retryAfterSeconds?: number;
    // Only the requests of this method and whose path this regular expression matches.
    match?: { method?: string; path?: string };
  }): void;
  clearFaults(): void;
}

const standInModule = new URL("../../../../../tools/dev-services/src/dev-services.js", import.meta.url).pathname;

export async function startStandIn(): Promise<StandIn> {
  const { startDevServices } = await import(/* @vite-ignore */ standInModule);
  return startDevServices({ port: 0, anonKey: TEST_ANON_KEY });
}

// The stand-in with the page's back-end client made to talk to it. The test file must mock the env
// module with testEnv (see testEnv.ts) and must not have imported the client before.
export async function startBackEnd() {
  const standIn = await startStandIn();
  testEnv.SUPABASE_URL = standIn.url;
  testEnv.SUPABASE_ANON_KEY = TEST_ANON_KEY;
  const { supabase } = await import("../../lib/supabase");
  return {
    standIn,
    supabase,
    async close() {
      await supabase.auth.stopAutoRefresh();
      await standIn.close();
    },
  };
}

export interface CallbackTokens {
  access_token: string;
  refresh_token: string;
  provider_token: string;
}

// Agrees on the stand-in's sign-in page and reads the tokens from the callback link's fragment.
export async function signInTokens(standIn: StandIn, email: string): Promise<CallbackTokens> {
  const answer = await fetch(`${standIn.url}/auth/v1/authorize`, {
    method: "POST",
    body: new URLSearchParams({ provider: "notion", redirect_to: "jotspark://notion.login-callback", email }),
    redirect: "manual",
  });
  const location = answer.headers.get("location");
  if (!location) throw new Error(`sign-in answered ${answer.status} without a callback link`);
  const fragment = new URLSearchParams(location.slice(location.indexOf("#") + 1));
  return {
    access_token: fragment.get("access_token") ?? "",
    refresh_token: fragment.get("refresh_token") ?? "",
    provider_token: fragment.get("provider_token") ?? "",
  };
}
