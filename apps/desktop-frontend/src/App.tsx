import { PersistQueryClientProvider } from "@tanstack/react-query-persist-client";
import { RouterProvider } from "@tanstack/react-router";
import { PostHogProvider } from "posthog-js/react";
import { Toaster } from "sonner";
import "./api/writes";
import { queryClient } from "./lib/queryClient";
import { persistOptions, resumeRestoredWrites } from "./lib/queryClient/persistOptions";
import { usageClient } from "./lib/usageEvents";
import { router } from "./router";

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
