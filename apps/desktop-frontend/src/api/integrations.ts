import { queryOptions, useMutation } from "@tanstack/react-query";
import { integrationsUpdatedEvent } from "../lib/events/windowEvents";
import { mutationKeys, queryClient, queryKeys } from "../lib/queryClient";
import { supabase } from "../lib/supabase";
import { TableReadError } from "./tableRead";

// One row per user and integration name; these rows hold the Notion access token, which is why
// the root "integration" never enters the persisted cache.
export interface Integration {
  user_id: string;
  name: string;
  enabled: boolean | null;
  notion_access_token: string | null;
  notion_notes_database_id: string | null;
}

export type IntegrationWrite = Pick<Integration, "user_id" | "name"> &
  Partial<Omit<Integration, "user_id" | "name">>;

export const integrationsGet = (name: string) =>
  queryOptions({
    queryKey: queryKeys.integration.get(name),
    queryFn: async (): Promise<Integration> => {
      const { data, error, status } = await supabase
        .from("integrations")
        .select("*")
        .eq("name", name)
        .single()
        .retry(false);
      if (error) throw new TableReadError(error, status);
      return data as Integration;
    },
  });

export const integrationsList = queryOptions({
  queryKey: queryKeys.integration.list(),
  queryFn: async (): Promise<Integration[]> => {
    const { data, error } = await supabase.from("integrations").select("*").retry(false);
    if (error) throw error;
    return data as Integration[];
  },
});

export const integrationsListEnabled = queryOptions({
  queryKey: queryKeys.integration.listEnabled(),
  queryFn: async (): Promise<Integration[]> => {
    const { data, error } = await supabase.from("integrations").select("*").eq("enabled", true).retry(false);
    if (error) throw error;
    return data as Integration[];
  },
});

// Merged on (user_id, name): columns not given keep their values on an existing row.
async function upsertIntegration(row: IntegrationWrite): Promise<Integration[]> {
  const { data, error } = await supabase
    .from("integrations")
    .upsert(row, { onConflict: "user_id,name" })
    .select();
  if (error) throw error;
  return data as Integration[];
}

queryClient.setMutationDefaults(mutationKeys.integration.updateOne, {
  mutationFn: upsertIntegration,
  onSuccess: () => {
    void queryClient.invalidateQueries({ queryKey: queryKeys.integration.all });
    void integrationsUpdatedEvent.emit();
  },
});

export function useMutationIntegrationsUpdateOne() {
  return useMutation<Integration[], Error, IntegrationWrite>({
    mutationKey: mutationKeys.integration.updateOne,
  });
}
