import { isAuthSessionMissingError } from "@supabase/supabase-js";
import type { QueryMeta } from "@tanstack/react-query";
import { toast } from "sonner";
import { env } from "../env";
import { reportError } from "../errorReporting";

export const QUERY_ERROR_TOAST = "Failed to fetch data from server.";
export const WRITE_ERROR_TOAST = "Server communication error.";

// Runs for every query that has failed after its retries.
export function handleQueryError(error: unknown, query: { meta?: QueryMeta }): void {
  if (query.meta?.show_error_notification === true) toast.error(QUERY_ERROR_TOAST);
  // Being signed out is a normal state, not a fault worth a report.
  if (env.IS_PROD && !isAuthSessionMissingError(error)) reportError(error);
  if (env.IS_DEV) console.error(error);
}

// The default handler of failed writes; a write with an error handler of its own replaces it.
export function handleWriteError(
  error: unknown,
  mutation: { options: { onError?: unknown } },
): void {
  if (mutation.options.onError) return;
  if (env.IS_DEV) console.error(error);
  reportError(error);
  toast.error(WRITE_ERROR_TOAST);
}
