import {
  createRootRoute,
  createRoute,
  createRouter,
  isRedirect,
  lazyRouteComponent,
  redirect,
} from "@tanstack/react-router";
import { z } from "zod";
import { userDataGet } from "./api/userData";
import { userGet, whenSignedOut } from "./api/users";
import { queryClient } from "./lib/queryClient";
import { LogIn } from "./views/LogIn";
import { NotFound } from "./views/NotFound";
import { Root } from "./views/Root";

// The sign-in view is drawn first in a fresh start and ships with the page; every other view is a
// chunk of its own, loaded when its route is matched, so that the first view does not wait for the
// editor and the libraries only those views use. The capture window's three views come as one
// chunk: the window is loaded hidden and must hold all of them before the shortcut shows it.
const captureViews = () => import("./views/captureViews");

const rootRoute = createRootRoute({ component: Root, notFoundComponent: NotFound });

// Only a signed-in user with a settings row sees the settings; anyone else is sent to sign in,
// with the refused location kept for later.
export const indexRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/",
  component: lazyRouteComponent(() => import("./views/Settings"), "Settings"),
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
  component: lazyRouteComponent(captureViews, "QuickCapture"),
});

export const quickCaptureEditRoute = createRoute({
  getParentRoute: () => quickCaptureRoute,
  path: "/$noteId",
  component: lazyRouteComponent(captureViews, "QuickCaptureEdit"),
});

export const quickCaptureNextRoute = createRoute({
  getParentRoute: () => quickCaptureRoute,
  path: "/next/$noteId",
  component: lazyRouteComponent(captureViews, "QuickCaptureNext"),
});

export const pinnedNoteRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/pinned-note/$noteId",
  component: lazyRouteComponent(() => import("./views/PinnedNote"), "PinnedNote"),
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
