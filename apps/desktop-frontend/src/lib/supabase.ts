import { createClient } from "@supabase/supabase-js";
import { env } from "./env";

// One client per window. The session lives in local storage under the client's default key
// ("sb-" + first host label + "-auth-token"), which every window of the app origin shares, so a
// sign-in or sign-out in one window holds for all of them.
export const supabase = createClient(env.SUPABASE_URL, env.SUPABASE_ANON_KEY, {
  db: { schema: "public" },
  auth: {
    flowType: "implicit",
    persistSession: true,
    autoRefreshToken: true,
  },
});
