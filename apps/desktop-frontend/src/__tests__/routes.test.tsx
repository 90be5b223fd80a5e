import { act, screen, waitFor } from "@testing-library/react";
import { afterAll, beforeEach, describe, expect, it, vi } from "vitest";
import { type FakeShell, installFakeShell } from "../lib/__tests__/fakeShell";
import { db } from "../lib/db";
import { loadApp } from "./support/appUnderTest";

vi.mock("../lib/env", async () => ({ env: (await import("./support/testEnv")).testEnv }));
vi.mock("../lib/errorReporting", () => ({ reportError: vi.fn(), setReportUser: vi.fn(), forgetReportUser: vi.fn() }));

const app = await loadApp();
const { router } = app;
let shell: FakeShell;

beforeEach(async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  await app.reset();
  shell = installFakeShell("main", ["main", "quick-capture"]);
  shell.handle("autostart|is_enabled", () => false);
});

afterAll(() => app.close());

const here = () => ({ path: router.state.location.pathname, search: router.state.location.search });

describe("route matching", () => {
  it.each([
    ["/", "/", {}],
    ["/login", "/login", {}],
    ["/quick-capture", "/quick-capture", {}],
    ["/quick-capture/", "/quick-capture", {}],
    ["/quick-capture/5", "/quick-capture/$noteId", { noteId: "5" }],
    ["/quick-capture/next", "/quick-capture/$noteId", { noteId: "next" }],
    ["/quick-capture/next/5", "/quick-capture/next/$noteId", { noteId: "5" }],
    ["/Quick-Capture/NEXT/5/", "/quick-capture/next/$noteId", { noteId: "5" }],
    ["/pinned-note/12", "/pinned-note/$noteId", { noteId: "12" }],
  ])("%s shows the route %s", (path, routeId, params) => {
    const matches = router.matchRoutes(path, {});
    const leaf = matches[matches.length - 1];
    expect(leaf.routeId).toBe(routeId);
    expect(leaf.params).toEqual(params);
    expect(matches[0].routeId).toBe("__root__");
  });

  it("shows the plain text Not Found inside the root view for any other path", async () => {
    await app.showPage("/pinned-note");
    const notFound = await screen.findByText("Not Found");
    expect(notFound.closest("[data-theme]")).not.toBeNull();
  });
});

describe("search values of /login", () => {
  it.each([
    ["?error=Unknown%20error.", { error: "Unknown error.", redirect: "" }],
    ["?redirect=%2F%3Fx%3D1", { error: "", redirect: "/?x=1" }],
    ["?error=5&redirect=true", { error: "", redirect: "" }],
    ["", { error: "", redirect: "" }],
  ])("%s reads as %o", async (search, expected) => {
    await app.showPage(`/login${search}`);
    expect(router.state.location.pathname).toBe("/login");
    const login = router.state.matches.find((match) => match.routeId === "/login")!;
    expect(login.search).toEqual(expected);
  });
});

describe("guard of the settings route", () => {
  it.each([
    ["no one is signed in", async () => {}],
    ["the signed-in user has no settings row", async () => app.dropSettingsRow(await app.signIn())],
  ])("sends the window to sign in, keeping the refused location, when %s", async (_case, arrange) => {
    await arrange();
    await app.showPage("/?tab=notion#top");
    expect(here()).toEqual({ path: "/login", search: { error: "", redirect: "/?tab=notion#top" } });
  });

  // A settings row restored from the persisted cache must not send the sign-in view back here.
  it.each([
    ["the back end ended the session", () => void (app.standIn.state as unknown as { sessions: unknown[] }).sessions.splice(0)],
    ["the back end refuses the user (401)", () => app.standIn.setFault({ target: "auth", mode: "status", status: 401 })],
  ])("shows the sign-in view, whatever the cache holds, when %s", async (_case, refuse) => {
    const userId = await app.signIn();
    app.queryClient.setQueryData(["user_data", "get"], { user_id: userId, theme: "light" });
    refuse();
    await app.showPage("/");
    expect(here().path).toBe("/login");
    expect(await screen.findByRole("button", { name: "Sign in with Notion" })).toBeTruthy();
  });

  it("admits a signed-in user with a settings row and loads the row", async () => {
    const userId = await app.signIn();
    await app.showPage("/");
    expect(here().path).toBe("/");
    expect(app.queryClient.getQueryData(["user_data", "get"])).toMatchObject({ user_id: userId });
  });
});

describe("guard of the sign-in route", () => {
  it("sends a user with a settings row to the settings", async () => {
    await app.signIn();
    await app.showPage("/login");
    expect(here().path).toBe("/");
  });

  it("shows the sign-in view when the settings row cannot be read", async () => {
    await app.signIn();
    app.standIn.setFault({ target: "rest", mode: "down" });
    await app.showPage("/login?error=Unknown%20error.");
    expect(here()).toEqual({ path: "/login", search: { error: "Unknown error.", redirect: "" } });
  });
});

// The note the two note views open is in the store: a view of a note that is gone moves on by
// itself (the capture window to its list), in its own time.
it.each(["/quick-capture", "/quick-capture/3", "/pinned-note/3"])(
  "%s shows its view without a signed-in user",
  async (path) => {
    await db.notes.put({ id: 3, user_id: "someone", title: "Kept", content: "{}", created_at: new Date() });
    await app.showPage(path);
    expect(here().path).toBe(path);
  },
);

it("sign-out while the back end cannot be reached still announces it, empties the cache and shows sign-in", async () => {
  await app.signIn();
  await app.showPage("/");
  expect(here().path).toBe("/");
  app.standIn.setFault({ target: "auth", mode: "down" });
  app.standIn.setFault({ target: "rest", mode: "down" });

  const { mutationKeys } = await import("../lib/queryClient");
  await act(() =>
    app.queryClient.getMutationCache().build(app.queryClient, { mutationKey: mutationKeys.users.logout }).execute(undefined),
  );

  expect(shell.callsOf("event|emit")).toContainEqual({ event: "LogOut" });
  await waitFor(() => expect(here().path).toBe("/login"));
  expect(app.queryClient.getQueryData(["user_data", "get"])).toBeUndefined();
  // The stored session stays: the next start shows the settings again.
  expect(localStorage.getItem("sb-127-auth-token")).not.toBeNull();
});
