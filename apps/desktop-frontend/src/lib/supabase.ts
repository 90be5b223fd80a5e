import { createClient, processLock } from "@supabase/supabase-js";
import { env } from "./env";

// One client per window. The session lives in local storage under the client's default key
// ("sb-" + first host label + "-auth-token"), which every window of the app origin shares, so a
// sign-in or sign-out in one window holds for all of them.
//
// The lock makes the client's session operations take turns. Without it a read of the user that
// still carries an older session (one the back end has ended, left on disk by a quit right after
// a sign-out) can run beside the sign-in link's new session being set, and its refusal then
// removes whatever session is stored by then: the new one.
//
// The library's lock keeps each operation's promise as the next one's turn and leaves it unhandled
// when the operation fails (storage that cannot be read throws): the operation runs inside the
// lock as an outcome that cannot fail, and its error is thrown again outside it, to the caller.
async function takingTurns<R>(name: string, acquireTimeout: number, operation: () => Promise<R>): Promise<R> {
  const outcome = await processLock(name, acquireTimeout, () =>
    operation().then(
      (value) => ({ ok: true as const, value }),
      (error: unknown) => ({ ok: false as const, error }),
    ),
  );
  if (!outcome.ok) throw outcome.error;
  return outcome.value;
}

export const supabase = createClient(env.SUPABASE_URL, env.SUPABASE_ANON_KEY, {
  db: { schema: "public" },
  auth: {
    flowType: "implicit",
    persistSession: true,
    autoRefreshToken: true,
    lock: takingTurns,
  },
});
