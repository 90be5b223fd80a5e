import { AuthSessionMissingError } from "@supabase/supabase-js";
import { queryOptions, useMutation } from "@tanstack/react-query";
import { userDataUpdatedEvent } from "../lib/events/windowEvents";
import { mutationKeys, queryClient, queryKeys } from "../lib/queryClient";
import { supabase } from "../lib/supabase";
import { TableReadError } from "./tableRead";
import { captureUsageEvent } from "../lib/usageEvents";

export const THEME_KEY = "theme";

// The user's settings row. Any column may be null; each reader applies its own default.
export interface UserData {
  user_id: string;
  theme: string | null;
  typography_size: string | null;
  note_background_opacity: number | null;
  run_on_start: boolean | null;
  quick_capture_hotkey: string | null;
  clipboard_capture_hotkey: string | null;
}

export type UserDataChanges = Partial<Omit<UserData, "user_id">>;

export const userDataGet = queryOptions({
  queryKey: queryKeys.user_data.get(),
  queryFn: async (): Promise<UserData> => {
    // Signed out, the read would go out with the anonymous key and find no row. It fails as the
    // user read does, without a request: being signed out is no fault to report, and a read sent
    // before a sign-in arrives cannot come back after it looking like a missing row.
    if (!(await supabase.auth.getSession()).data.session) throw new AuthSessionMissingError();
    // No filter of its own: the back end returns only the caller's row. No row, or more than
    // one, fails the single-object read. Reads are not retried (the client would retry a failed
    // GET three times); the query layer decides about retries.
    const { data, error, status } = await supabase.from("user_data").select("*").single().retry(false);
    if (error) throw new TableReadError(error, status);
    return data as UserData;
  },
});

async function updateUserData(changes: UserDataChanges): Promise<UserData> {
  const { data: auth, error: userError } = await supabase.auth.getUser();
  if (userError) throw userError;
  const { data: rows, error } = await supabase
    .from("user_data")
    .update(changes)
    .eq("user_id", auth.user.id)
    .select();
  if (error) throw error;
  if (rows.length !== 1) throw new Error("Unexpected length of user data rows.");
  if ("theme" in changes) {
    try {
      localStorage.setItem(THEME_KEY, String(changes.theme));
    } catch {
      // The local copy only bridges the start until the row is read.
    }
  }
  captureUsageEvent("user_data_updated", changes);
  return rows[0] as UserData;
}

// The cached row is left alone: every window re-reads it on "UserDataUpdated".
queryClient.setMutationDefaults(mutationKeys.user_data.update, {
  mutationFn: updateUserData,
  onSuccess: () => {
    void userDataUpdatedEvent.emit();
  },
});

export function useMutationUserDataUpdate() {
  return useMutation<UserData, Error, UserDataChanges>({ mutationKey: mutationKeys.user_data.update });
}
