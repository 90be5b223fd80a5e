import { cn } from "@jotspark/shared";
import { useQuery } from "@tanstack/react-query";
import { Outlet, useRouterState } from "@tanstack/react-router";
import { useCallback, useState } from "react";
import { THEME_KEY, userDataGet } from "../api/userData";
import { useIsOffline } from "../hooks/useIsOffline";
import { useMinimizeOnAutostart } from "../hooks/useMinimizeOnAutostart";
import { isSeeThroughWindow } from "../lib/bridge";
import { integrationsUpdatedEvent, userDataUpdatedEvent } from "../lib/events/windowEvents";
import { queryClient, queryKeys } from "../lib/queryClient";
import { trackWindowFocus } from "../lib/queryClient/focus";

trackWindowFocus();

const PINNED_NOTE_ROUTE_ID = "/pinned-note/$noteId";

function readStoredTheme(): string {
  try {
    return localStorage.getItem(THEME_KEY) ?? "light";
  } catch {
    return "light";
  }
}

export function Root() {
  const isOffline = useIsOffline();
  const { data: userData } = useQuery(userDataGet);
  const [storedTheme] = useState(readStoredTheme);
  // The pinned note paints its own see-through background over its window, where that window is
  // see-through; where it is drawn opaque (no compositor) the theme's background lies beneath
  // the note, so that its text stays readable in both themes.
  const isPinnedNote = useRouterState({
    select: (state) => state.matches.some((match) => match.routeId === PINNED_NOTE_ROUTE_ID),
  });
  const paintsNoBackground = isPinnedNote && isSeeThroughWindow();

  const refetchUserData = useCallback(() => {
    void queryClient.refetchQueries({ queryKey: userDataGet.queryKey, exact: true });
  }, []);
  userDataUpdatedEvent.useListen(refetchUserData);
  // A new Notion token (a reconnect) or a database choice: the rows and the databases the token
  // sees are read afresh.
  const rereadIntegrations = useCallback(() => {
    void queryClient.invalidateQueries({ queryKey: queryKeys.integration.all });
    void queryClient.invalidateQueries({ queryKey: queryKeys.notion.all });
  }, []);
  integrationsUpdatedEvent.useListen(rereadIntegrations);
  useMinimizeOnAutostart();

  const theme = userData?.theme ?? storedTheme;
  return (
    <div
      data-theme={theme === "light" ? "light" : "dark"}
      className={cn(
        "relative min-h-screen text-base-content",
        paintsNoBackground ? "bg-transparent" : "bg-base-100",
      )}
    >
      {isOffline && <div className="badge badge-outline absolute top-4 right-4 z-10">Offline</div>}
      <Outlet />
    </div>
  );
}
