import { isAuthSessionMissingError } from "@supabase/supabase-js";
import { queryOptions, useMutation } from "@tanstack/react-query";
import { forgetReportUser, setReportUser } from "../lib/errorReporting";
import { logoutEvent } from "../lib/events/windowEvents";
import { mutationKeys, queryClient, queryKeys } from "../lib/queryClient";
import { supabase } from "../lib/supabase";
import { forgetUsageUser } from "../lib/usageEvents";

// Asks the back end for the user of the current session. Without a session the client fails at
// once, without a request ("Auth session missing!").
export async function readUser() {
  const { data, error } = await supabase.auth.getUser();
  if (error) throw error;
  setReportUser({ id: data.user.id, email: data.user.email });
  return { user: data.user };
}

export const userGet = queryOptions({
  queryKey: queryKeys.users.get(),
  queryFn: readUser,
  refetchInterval: 30_000,
  retry: 1,
  // Without a session nothing was asked and nothing can change by waiting: the retry comes at once,
  // so a signed-out window's guard is not held up. Other failures wait the library's usual second.
  retryDelay: (_failureCount, error) => (isAuthSessionMissingError(error) ? 0 : 1000),
});

// The back end ends every session of the user; 401, 403 and 404 count as done and remove the
// stored session. Any other failure leaves it in place and is not raised: signing out goes on.
async function signOutEverywhere(): Promise<void> {
  await supabase.auth.signOut({ scope: "global" });
}

// A sign-out whose request could not reach the back end leaves the stored session in place (the
// next start is signed in again), but this page counts as signed out until the next sign-in.
let signedOutHere = false;

export const isSignedOutHere = (): boolean => signedOutHere;

supabase.auth.onAuthStateChange((event) => {
  if (event === "SIGNED_IN") signedOutHere = false;
});

// What else must follow a sign-out in this window (the router re-checks its guards); the layers
// above register it here, so that this module needs none of them.
const signedOutListeners = new Set<() => void>();

export function whenSignedOut(listener: () => void): void {
  signedOutListeners.add(listener);
}

queryClient.setMutationDefaults(mutationKeys.users.logout, {
  mutationFn: signOutEverywhere,
  onSettled: () => {
    signedOutHere = true;
    forgetReportUser();
    forgetUsageUser();
    void logoutEvent.emit();
    queryClient.clear();
    for (const listener of signedOutListeners) listener();
  },
});

export function useMutationUserLogout() {
  return useMutation<void, Error, void>({ mutationKey: mutationKeys.users.logout });
}
