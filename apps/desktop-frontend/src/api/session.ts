import { isAuthApiError, isAuthSessionMissingError } from "@supabase/supabase-js";
import { integrationsUpdatedEvent, userDataUpdatedEvent } from "../lib/events/windowEvents";
import { queryClient } from "../lib/queryClient";
import { isNoSingleRow, isTableRefusal } from "./tableRead";
import { userDataGet } from "./userData";
import { isSignedOutHere, readUser, userGet } from "./users";

// What the back end says of this page's session: a signed-in user with a settings row; no
// session, or one it refused, or no settings row; or nothing at all, because it could not be
// reached (offline, the network not up yet, an outage, an answer that is no answer to the session).
export type SessionState = "signed-in" | "signed-out" | "unreachable";

// Answers that end the session: the refresh token is invalid or revoked, the user or the session
// is gone.
const REFUSING_STATUSES = new Set([400, 401, 403, 404]);

function isRefusal(error: unknown): boolean {
  return (
    isAuthSessionMissingError(error) ||
    (isAuthApiError(error) && REFUSING_STATUSES.has(error.status ?? 0)) ||
    isTableRefusal(error)
  );
}

// A request that neither fails nor answers (a network that takes connections and passes nothing)
// counts as no answer after this long; the read goes on, and the next check finds its result.
const SESSION_CHECK_LIMIT_MS = 8000;

class NoAnswer extends Error {}

function withinLimit<T>(read: Promise<T>): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new NoAnswer("The back end did not answer in time")), SESSION_CHECK_LIMIT_MS);
  });
  return Promise.race([read, limit]).finally(() => clearTimeout(timer));
}

// Asks the back end for the user afresh, past the cache (a cached user says nothing of a session
// revoked since, and a read of the cache's own may be held waiting for focus), then reads the
// settings row through the cache. Both go out whatever the page reports of the network: the web
// view's offline report can be wrong, and the back end's answer decides.
export async function checkSession(): Promise<SessionState> {
  if (isSignedOutHere()) return "signed-out";
  try {
    queryClient.setQueryData(userGet.queryKey, await withinLimit(readUser()));
    const row = await withinLimit(queryClient.fetchQuery({ ...userDataGet, networkMode: "always" }));
    return row ? "signed-in" : "signed-out";
  } catch (error) {
    return isRefusal(error) || isNoSingleRow(error) ? "signed-out" : "unreachable";
  }
}

// The back end answers again after it could not be reached: every window reads the settings row
// and the integration rows afresh, as after a normal start.
export function announceBackEndReached(): void {
  void userDataUpdatedEvent.emit();
  void integrationsUpdatedEvent.emit();
}
