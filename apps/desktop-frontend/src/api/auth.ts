import type { Provider } from "@supabase/supabase-js";
import { useMutation } from "@tanstack/react-query";
import { toast } from "sonner";
import { invoke } from "../lib/bridge";
import { supabase } from "../lib/supabase";

// The program's own URL scheme, which brings the sign-in's result back from the browser.
export const DEEP_LINK_PREFIX = "jotspark://";
export const LOGIN_CALLBACK_SUFFIX = ".login-callback";

export function loginCallbackUrl(provider: string): string {
  return `${DEEP_LINK_PREFIX}${provider}${LOGIN_CALLBACK_SUFFIX}`;
}

type SessionRemoval = () => Promise<void>;

// Forgets the stored session on this machine without telling the back end. The client's own
// removal is used rather than clearing its storage entry, so that a refresh in flight does not
// write the old session back.
export async function discardStoredSession(): Promise<void> {
  const removeSession = (supabase.auth["_removeSession"] as SessionRemoval | undefined)?.bind(supabase.auth);
  if (!removeSession) throw new Error("The back-end client cannot discard its session");
  await removeSession();
}

// Starts the implicit OAuth flow in the default browser; the result comes back as the callback
// link that handleDeepLinks takes. The page itself never navigates. The stored session is
// discarded once the browser has the sign-in page: a sign-in that cannot start (the browser
// cannot be opened) fails and leaves the user as signed in as before.
async function signIn(provider: Provider): Promise<void> {
  const { data, error } = await supabase.auth.signInWithOAuth({
    provider,
    options: { redirectTo: loginCallbackUrl(provider), skipBrowserRedirect: true },
  });
  if (error) throw error;
  await invoke<void>("opener|open_url", { url: data.url });
  await discardStoredSession();
}

// A failure is shown in the window with its own words; the button that started it reports it.
export function useMutationSignIn(provider: Provider) {
  return useMutation<void, Error, void>({
    mutationFn: () => signIn(provider),
    onError: (error) => void toast.error(error.message),
  });
}
