import { createRootRoute, createRoute, createRouter, lazyRouteComponent, redirect } from "@tanstack/react-router";
import { z } from "zod";
import { announceBackEndReached, checkSession } from "./api/session";
import { userDataGet } from "./api/userData";
import { whenSignedOut } from "./api/users";
import { queryClient } from "./lib/queryClient";
import { createReachRetry } from "./lib/reachRetry";
import { LogIn } from "./views/LogIn";
import { NotFound } from "./views/NotFound";
import { Root } from "./views/Root";

// The sign-in view is drawn first in a fresh start and ships with the page; every other view is a
// chunk of its own, loaded when its route is matched, so that the first view does not wait for the
// editor and the libraries only those views use. The capture window's three views come as one
// chunk: the window is loaded hidden and must hold all of them before the shortcut shows it.
const captureViews = () => import("./views/captureViews");

const rootRoute = createRootRoute({ component: Root, notFoundComponent: NotFound });

// While the back end cannot be reached, the settings route is checked again, later and later, and
// at once when the page reports the network back.
const reachRetry = createReachRetry(() => void router.invalidate());

// Only a signed-in user with a settings row sees the settings; a user without a session, whose
// session the back end refused or who has no settings row is sent to sign in, with the refused
// location kept for later. A back end that cannot be reached signs no one out: the settings view
// shows what the window has (the row from the persisted cache) until it answers; then every
// window reads afresh.
export const indexRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/",
  component: lazyRouteComponent(() => import("./views/Settings"), "Settings"),
  beforeLoad: async ({ location }) => {
    const session = await checkSession();
    if (session === "unreachable") {
      reachRetry.unreachable();
    } else if (reachRetry.stop() && session === "signed-in") {
      announceBackEndReached();
    }
    if (session === "signed-out") throw redirect({ to: "/login", search: { error: "", redirect: location.href } });
    return { session };
  },
  loader: ({ context }) => (context.session === "signed-in" ? queryClient.ensureQueryData(userDataGet) : undefined),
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
  // A signed-in user never sees the sign-in view; without an answer of the back end it is shown.
  beforeLoad: async () => {
    if ((await checkSession()) === "signed-in") throw redirect({ to: "/" });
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
