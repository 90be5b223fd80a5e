import { MutationCache, QueryCache, QueryClient } from "@tanstack/react-query";
import { handleQueryError, handleWriteError } from "./errorHandlers";

declare module "@tanstack/react-query" {
  interface Register {
    queryMeta: {
      // false keeps the query out of the persisted record.
      cache?: boolean;
      show_error_notification?: boolean;
    };
    mutationMeta: {
      // Label of the window that holds the write; set on the persisted copy only.
      window?: string;
    };
  }
}

const DAY_MS = 24 * 60 * 60 * 1000;
const FIVE_MINUTES_MS = 5 * 60 * 1000;

// The layer's online state is the library's default: it starts online and follows only the
// page's "online" and "offline" events. Focus comes from the shell's window events (focus.ts).
export const queryClient = new QueryClient({
  queryCache: new QueryCache({ onError: handleQueryError }),
  mutationCache: new MutationCache({
    onError: (error, _variables, _context, mutation) => handleWriteError(error, mutation),
  }),
  defaultOptions: {
    queries: {
      networkMode: "online",
      refetchOnReconnect: true,
      refetchOnWindowFocus: false,
      refetchOnMount: false,
      refetchIntervalInBackground: false,
      retry: 0,
      gcTime: DAY_MS,
      staleTime: FIVE_MINUTES_MS,
    },
    mutations: {
      networkMode: "online",
      retry: 0,
    },
  },
});

export { queryKeys, mutationKeys } from "./queryKeys";
