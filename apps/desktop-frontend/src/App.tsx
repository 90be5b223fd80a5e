import { PersistQueryClientProvider } from "@tanstack/react-query-persist-client";
import { RouterProvider } from "@tanstack/react-router";
import { Toaster } from "sonner";
import "./api/writes";
import { queryClient } from "./lib/queryClient";
import { persistOptions, resumeRestoredWrites } from "./lib/queryClient/persistOptions";
import { router } from "./router";

export function App() {
  return (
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
  );
}
