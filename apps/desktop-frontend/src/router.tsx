import { createRootRoute, createRoute, createRouter, isRedirect, redirect } from "@tanstack/react-router";
import { z } from "zod";
import { userDataGet } from "./api/userData";
import { userGet, whenSignedOut } from "./api/users";
import { queryClient } from "./lib/queryClient";
import { LogIn } from "./views/LogIn";
import { NotFound } from "./views/NotFound";
import { PinnedNote } from "./views/PinnedNote";
import { QuickCapture } from "./views/QuickCapture";
import { QuickCaptureEdit } from "./views/QuickCaptureEdit";
import { QuickCaptureNext } from "./views/QuickCaptureNext";
import { Root } from "./views/Root";
import { Settings } from "./views/Settings";

const rootRoute = createRootRoute({ component: Root, notFoundComponent: NotFound });

// Only a signed-in user with a settings row sees the settings; anyone else is sent to sign in,
// with the refused location kept for later.
export const indexRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/",
  component: Settings,
  beforeLoad: async ({ location }) => {
    let hasSettings = false;
    try {
      await queryClient.fetchQuery(userGet);
      hasSettings = Boolean(await queryClient.fetchQuery(userDataGet));
    } catch {
      // A failed fetch means the same as no settings row: sign in first.
    }
    if (!hasSettings) throw redirect({ to: "/login", search: { error: "", redirect: location.href } });
  },
  loader: () => queryClient.ensureQueryData(userDataGet),
});

// Values that are absent or not text read as the empty text.
export const loginRouteSearchSchema = z.object({
  error: z.string().catch(""),
  redirect: z.string().catch(""),
});

export const loginRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/login",
  component: LogIn,
  validateSearch: loginRouteSearchSchema,
  // A signed-in user never sees the sign-in view; a failed fetch just shows it.
  beforeLoad: async () => {
    try {
      if (await queryClient.fetchQuery(userDataGet)) throw redirect({ to: "/" });
    } catch (error) {
      if (isRedirect(error)) throw error;
    }
  },
});

export const quickCaptureRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/quick-capture",
  component: QuickCapture,
});

export const quickCaptureEditRoute = createRoute({
  getParentRoute: () => quickCaptureRoute,
  path: "/$noteId",
  component: QuickCaptureEdit,
});

export const quickCaptureNextRoute = createRoute({
  getParentRoute: () => quickCaptureRoute,
  path: "/next/$noteId",
  component: QuickCaptureNext,
});

export const pinnedNoteRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/pinned-note/$noteId",
  component: PinnedNote,
});

const routeTree = rootRoute.addChildren([
  indexRoute,
  loginRoute,
  quickCaptureRoute.addChildren([quickCaptureEditRoute, quickCaptureNextRoute]),
  pinnedNoteRoute,
]);

export const router = createRouter({ routeTree });
// A sign-out sends this window's view back through the guards (to the sign-in view).
whenSignedOut(() => void router.invalidate());

declare module "@tanstack/react-router" {
  interface Register {
    router: typeof router;
  }
}
