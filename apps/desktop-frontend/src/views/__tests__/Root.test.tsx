import { act, screen, waitFor } from "@testing-library/react";
import { afterAll, beforeEach, describe, expect, it, vi } from "vitest";
import { loadApp } from "../../__tests__/support/appUnderTest";
import { type FakeShell, installFakeShell } from "../../lib/__tests__/fakeShell";

vi.mock("../../lib/env", async () => ({ env: (await import("../../__tests__/support/testEnv")).testEnv }));
vi.mock("../../lib/errorReporting", () => ({ reportError: vi.fn(), setReportUser: vi.fn(), forgetReportUser: vi.fn() }));

const app = await loadApp();
let shell: FakeShell;

beforeEach(async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  await app.reset();
  shell = installFakeShell("quick-capture", ["main", "quick-capture", "pinned-note-3"]);
});

afterAll(() => app.close());

const container = () => document.querySelector<HTMLElement>("[data-theme]")!;

async function signInWithTheme(theme: string | null) {
  const userId = await app.signIn();
  app.standIn.state.tables.user_data.find((row) => row.user_id === userId)!.theme = theme;
  return userId;
}

async function settledSettingsRow() {
  await waitFor(() => expect(app.queryClient.getQueryState(["user_data", "get"])?.status).not.toBe("pending"));
}

describe("theme", () => {
  it.each([
    ["the row says dark", "dark", undefined, "dark"],
    ["the row says light, whatever the local copy", "light", "dark", "light"],
    ["the row holds another text", "solarized", undefined, "dark"],
    ["the row holds none, the local copy says dark", null, "dark", "dark"],
    ["there is no row and no local copy", "no row", undefined, "light"],
    ["there is no row, the local copy says dark", "no row", "dark", "dark"],
  ])("when %s, the page is %s", async (_case, rowTheme, localCopy, expected) => {
    if (rowTheme !== "no row") await signInWithTheme(rowTheme);
    if (localCopy) localStorage.setItem("theme", localCopy);
    await app.showPage("/quick-capture");
    await settledSettingsRow();
    await waitFor(() => expect(container().dataset.theme).toBe(expected));
  });

  it("is light when local storage cannot be read and there is no row", async () => {
    const read = vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("storage is off", "SecurityError");
    });
    await app.showPage("/quick-capture");
    read.mockRestore();
    expect(container().dataset.theme).toBe("light");
  });

  it("follows the row when another window announces UserDataUpdated", async () => {
    const userId = await signInWithTheme("light");
    await app.showPage("/quick-capture");
    await waitFor(() => expect(container().dataset.theme).toBe("light"));

    app.standIn.state.tables.user_data.find((row) => row.user_id === userId)!.theme = "dark";
    shell.broadcast("UserDataUpdated");
    await waitFor(() => expect(container().dataset.theme).toBe("dark"));
  });
});

it.each([
  { path: "/pinned-note/3", seeThrough: true, painted: false },
  // Without a compositor the window is drawn opaque: the theme's background lies under the note.
  { path: "/pinned-note/3", seeThrough: false, painted: true },
  { path: "/quick-capture", seeThrough: false, painted: true },
  { path: "/login", seeThrough: false, painted: true },
])("on $path, see-through $seeThrough, the root view paints its own background: $painted", async ({ path, seeThrough, painted }) => {
  shell = installFakeShell("quick-capture", ["main", "quick-capture", "pinned-note-3"], { seeThrough });
  await app.showPage(path);
  expect(container().classList.contains("bg-base-100")).toBe(painted);
  expect(container().classList.contains("bg-transparent")).toBe(!painted);
  expect(container().classList.contains("text-base-content")).toBe(true);
});

describe("Offline badge", () => {
  it("shows while the page reports no network, 1rem from the top and right", async () => {
    await app.showPage("/quick-capture");
    expect(screen.queryByText("Offline")).toBeNull();

    act(() => void window.dispatchEvent(new Event("offline")));
    const badge = await screen.findByText("Offline");
    expect(badge.classList).toContain("top-4");
    expect(badge.classList).toContain("right-4");

    act(() => void window.dispatchEvent(new Event("online")));
    await waitFor(() => expect(screen.queryByText("Offline")).toBeNull());
  });

  it("does not show for a window opened offline until the next offline event", async () => {
    const onLine = vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    await app.showPage("/quick-capture");
    expect(screen.queryByText("Offline")).toBeNull();
    onLine.mockRestore();
  });
});
