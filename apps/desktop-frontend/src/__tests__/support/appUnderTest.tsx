// The whole front end of one window, loaded against a stand-in back end of its own. The test file
// must mock the env module with testEnv (see testEnv.ts) before calling loadApp.
import { act, render, waitFor } from "@testing-library/react";
import { clear } from "idb-keyval";
import { expect } from "vitest";
import { signInTokens, startBackEnd } from "./backEnd";

// jsdom has no media queries; the toaster asks for the system's colour scheme (light here).
function provideMediaQueries() {
  const matchMedia = (query: string) =>
    ({
      matches: false,
      media: query,
      onchange: null,
      addEventListener() {},
      removeEventListener() {},
      addListener() {},
      removeListener() {},
      dispatchEvent: () => false,
    }) as MediaQueryList;
  Object.defineProperty(window, "matchMedia", { configurable: true, value: matchMedia });
}

export async function loadApp() {
  provideMediaQueries();
  const backEnd = await startBackEnd();
  const { standIn, supabase } = backEnd;
  const [{ App }, { router }, { queryClient }, { persistedCacheWritten, persistOptions }] = await Promise.all([
    import("../../App"),
    import("../../router"),
    import("../../lib/queryClient"),
    import("../../lib/queryClient/persistOptions"),
  ]);

  let accounts = 0;
  return {
    standIn,
    router,
    supabase,
    queryClient,

    // A new account, signed in on this page (the session lands in local storage).
    async signIn(): Promise<string> {
      const tokens = await signInTokens(standIn, `person${++accounts}@example.com`);
      const { data, error } = await supabase.auth.setSession(tokens);
      if (error) throw error;
      return data.user!.id;
    },

    dropSettingsRow(userId: string) {
      standIn.state.tables.user_data = standIn.state.tables.user_data.filter((row) => row.user_id !== userId);
    },

    // Forgets what earlier tests left in this page: session, theme copy, caches and record.
    async reset() {
      standIn.clearFaults();
      localStorage.clear();
      queryClient.clear();
      // A save that an earlier test's page asked for must not land after the record is gone, and
      // the persister must forget what it wrote, or a save like the last one is skipped.
      await persistedCacheWritten();
      await persistOptions.persister.removeClient();
      await clear();
    },

    // Opens the window's page at `path` and waits until its routes have settled.
    async showPage(path: string) {
      router.history.replace(path);
      const view = render(<App />);
      await act(() => router.load());
      await waitFor(() => expect(router.state.status).toBe("idle"));
      return view;
    },

    close: backEnd.close,
  };
}
