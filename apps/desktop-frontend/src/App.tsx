import { PersistQueryClientProvider } from "@tanstack/react-query-persist-client";
import { RouterProvider } from "@tanstack/react-router";
import { PostHogProvider } from "posthog-js/react";
import { Toaster } from "sonner";
import { currentWindowLabel, invoke } from "./lib/bridge";
import { queryClient } from "./lib/queryClient";
import { isResumableWrite, sharePausedWrites } from "./lib/queryClient/pausedWrites";
import {
  createIDBPersister,
  PERSISTED_CACHE_BUSTER,
  PERSISTED_CACHE_MAX_AGE_MS,
  shouldPersistQuery,
} from "./lib/queryClient/persister";
import { usageClient } from "./lib/usageEvents";
import { router } from "./router";

const persister = sharePausedWrites(createIDBPersister(), {
  own: currentWindowLabel,
  open: () => invoke<string[]>("window|get_all_windows"),
});

const persistOptions = {
  persister,
  maxAge: PERSISTED_CACHE_MAX_AGE_MS,
  buster: PERSISTED_CACHE_BUSTER,
  dehydrateOptions: {
    shouldDehydrateQuery: shouldPersistQuery,
    shouldDehydrateMutation: isResumableWrite,
  },
};

// Restored paused writes run again once the record is in the cache (or wait, while offline).
const resumeRestoredWrites = () => queryClient.resumePausedMutations();

export function App() {
  return (
    <PostHogProvider client={usageClient}>
      <PersistQueryClientProvider
        client={queryClient}
        persistOptions={persistOptions}
        onSuccess={resumeRestoredWrites}
      >
        <Toaster
          position="bottom-center"
          theme="system"
          duration={4000}
          toastOptions={{ className: "!alert !text-sm !text-base-content" }}
        />
        <RouterProvider router={router} />
      </PersistQueryClientProvider>
    </PostHogProvider>
  );
}
