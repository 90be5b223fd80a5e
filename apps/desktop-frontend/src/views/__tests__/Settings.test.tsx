import { act, configure, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loadApp } from "../../__tests__/support/appUnderTest";
import { signInTokens } from "../../__tests__/support/backEnd";
import { testEnv } from "../../__tests__/support/testEnv";
import { recordRequests, type SentRequest } from "../../__tests__/support/wire";
import { type FakeShell, installFakeShell } from "../../lib/__tests__/fakeShell";
import { reportError } from "../../lib/errorReporting";
import { PENDING_SETTINGS_KEY } from "../../lib/pendingSettings";
import { flushDebouncedSaves } from "../../hooks/useDebouncedSave";

vi.mock("../../lib/env", async () => ({ env: (await import("../../__tests__/support/testEnv")).testEnv }));
vi.mock("../../lib/errorReporting", () => ({ reportError: vi.fn(), setReportUser: vi.fn(), forgetReportUser: vi.fn() }));

// A loaded machine answers slowly; every wait of this file has a generous ceiling.
configure({ asyncUtilTimeout: 10_000 });

const app = await loadApp();
testEnv.NOTION_URL = `${app.standIn.url}/https://api.notion.com`;
testEnv.WEB_HOST = "https://jotspark.example.com";
const { NOTION_UNREADABLE, SERVER_UNREACHABLE } = await import("../Settings");
const { handleDeepLinks } = await import("../../deepLinks");

const NOTES_DATABASE = "5a1e0c3b-7d24-4e8f-9b61-0c2d4f6a8e01";

let shell: FakeShell;
let sent: SentRequest[];
let accounts = 0;

beforeEach(async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.mocked(reportError).mockClear();
  await app.reset();
  shell = installFakeShell("main");
  shell.handle("opener|open_url", () => null);
  sent = recordRequests();
});

afterEach(() => vi.restoreAllMocks());
afterAll(() => app.close());

type Row = Record<string, unknown>;

// A signed-in user whose settings row holds `settings`; with `notion`, an integration row too
// (with the user's Notion token unless it says otherwise).
async function signIn(settings: Row = {}, notion?: Row) {
  const tokens = await signInTokens(app.standIn, `settings${++accounts}@example.com`);
  const { data, error } = await app.supabase.auth.setSession(tokens);
  if (error) throw error;
  const userId = data.user!.id;
  Object.assign(settingsRow(userId), settings);
  if (notion) {
    app.standIn.state.tables.integrations.push({
      user_id: userId,
      name: "notion",
      enabled: true,
      notion_access_token: tokens.provider_token,
      notion_notes_database_id: null,
      ...notion,
    });
  }
  return userId;
}

const settingsRow = (userId: string) => app.standIn.state.tables.user_data.find((row) => row.user_id === userId)!;
const integrationRow = (userId: string) => app.standIn.state.tables.integrations.find((row) => row.user_id === userId)!;
const settingsWrites = () =>
  sent.filter((request) => request.method === "PATCH" && request.url.pathname === "/rest/v1/user_data").map((request) => JSON.parse(request.body));
const integrationWrites = () =>
  sent.filter((request) => request.method === "POST" && request.url.pathname === "/rest/v1/integrations").map((request) => JSON.parse(request.body));
const searches = () => sent.filter((request) => request.url.pathname.endsWith("/v1/search"));
const emitted = (event: string) => shell.callsOf("event|emit").filter((call) => call.event === event);

async function showSettings() {
  const view = await app.showPage("/");
  await screen.findByRole("heading", { name: "Settings" });
  await screen.findByText("Typography size");
  return view;
}

// Every write of this test has been announced, and the announcement has been read back.
async function writesSettled(count: number) {
  await waitFor(() => expect(emitted("UserDataUpdated")).toHaveLength(count));
  await waitFor(() => expect(app.queryClient.isFetching()).toBe(0));
}

const field = (label: string) => screen.getByLabelText<HTMLInputElement & HTMLSelectElement>(label);
const caps = (label: string) =>
  Array.from(field(label).parentElement!.querySelectorAll("kbd"), (kbd) => kbd.textContent);

describe("the settings view", () => {
  it("shows every control with the row's values, its help texts, and the version", async () => {
    await signIn({
      quick_capture_hotkey: "Control&Shift&K",
      clipboard_capture_hotkey: "",
      typography_size: "xl",
      note_background_opacity: 35,
      theme: "dark",
      run_on_start: false,
    });
    await showSettings();

    expect(screen.getByRole("heading", { name: "Settings" }).className).toContain("text-primary");
    expect(screen.getByRole("heading", { name: "Integrations" })).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Notion" })).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Other settings" })).toBeTruthy();
    expect(caps("Quick capture shortcut")).toEqual(["Control", "Shift", "K"]);
    expect(caps("Clipboard capture shortcut")).toEqual([]);
    expect(
      screen.getByText("Clicking this shortcut will make the quick capture window appear in the middle of the screen."),
    ).toBeTruthy();
    expect(
      screen.getByText(
        "After copying something, pressing this shortcut will send the contents of the clipboard to the configured database.",
      ),
    ).toBeTruthy();
    expect(field("Typography size").value).toBe("xl");
    expect(Array.from(field("Typography size").options, (option) => [option.text, option.hidden])).toEqual([
      ["Not selected", true],
      ["sm", false],
      ["base", false],
      ["lg", false],
      ["xl", false],
      ["2xl", false],
    ]);
    expect([field("Pinned note opacity").value, field("Pinned note opacity").min, field("Pinned note opacity").max, field("Pinned note opacity").step]).toEqual(["35", "0", "100", "5"]);
    expect(field("Theme").checked).toBe(true);
    expect(field("Run on start-up").checked).toBe(false);
    expect(screen.getByRole("button", { name: "Sign out" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Manage account" })).toBeTruthy();
    expect(screen.getByText("v0.11.2")).toBeTruthy();
  });

  it("takes the defaults for columns the row leaves empty, and leaves start at login alone", async () => {
    await signIn({ typography_size: null, note_background_opacity: null, theme: null, run_on_start: null, quick_capture_hotkey: null });
    shell.autostart = false;
    await showSettings();

    expect(field("Typography size").value).toBe("base");
    expect(field("Pinned note opacity").value).toBe("80");
    expect(field("Theme").checked).toBe(false);
    expect(field("Run on start-up").checked).toBe(true);
    expect(caps("Quick capture shortcut")).toEqual([]);
    await waitFor(() => expect(shell.callsOf("window|get_all_windows").length).toBeGreaterThan(0));
    expect(shell.calls.filter((call) => call.cmd.startsWith("autostart|") && call.cmd !== "autostart|is_enabled")).toEqual([]);
  });

  it("writes one column 300 ms after the last change, once, with the final value", async () => {
    const userId = await signIn({ note_background_opacity: 80, theme: "light" });
    await showSettings();

    for (const value of ["75", "60", "45", "35"]) fireEvent.change(field("Pinned note opacity"), { target: { value } });
    fireEvent.click(field("Theme"));
    fireEvent.click(field("Theme"));
    fireEvent.click(field("Theme"));
    await writesSettled(2);

    expect(settingsWrites()).toEqual(expect.arrayContaining([{ note_background_opacity: 35 }, { theme: "dark" }]));
    expect(settingsWrites()).toHaveLength(2);
    expect(settingsRow(userId)).toMatchObject({ note_background_opacity: 35, theme: "dark" });
    // The page's theme follows the saved row.
    await waitFor(() => expect(document.querySelector<HTMLElement>("[data-theme]")!.dataset.theme).toBe("dark"));
    expect(localStorage.getItem(PENDING_SETTINGS_KEY)).toBeNull();
  });

  it("saves each control into its own column", async () => {
    const userId = await signIn({ typography_size: "base", run_on_start: true, quick_capture_hotkey: "" });
    await showSettings();

    fireEvent.change(field("Typography size"), { target: { value: "2xl" } });
    fireEvent.click(field("Run on start-up"));
    const recorder = field("Quick capture shortcut");
    act(() => recorder.focus());
    fireEvent.keyDown(recorder, { key: "Alt", code: "AltLeft" });
    fireEvent.keyDown(recorder, { key: "j", code: "KeyJ" });
    act(() => recorder.blur());
    await writesSettled(3);

    expect(settingsRow(userId)).toMatchObject({ typography_size: "2xl", run_on_start: false, quick_capture_hotkey: "Alt&J" });
  });

  it("saves a key recorder's unchanged list when it is left without a key", async () => {
    await signIn({ clipboard_capture_hotkey: "Control&Shift&V" });
    await showSettings();

    const recorder = field("Clipboard capture shortcut");
    act(() => recorder.focus());
    act(() => recorder.blur());
    await writesSettled(1);
    expect(settingsWrites()).toEqual([{ clipboard_capture_hotkey: "Control&Shift&V" }]);
  });

  it("keeps what the user set when the row is read again", async () => {
    const userId = await signIn({ typography_size: "sm" });
    await showSettings();

    fireEvent.change(field("Typography size"), { target: { value: "lg" } });
    await writesSettled(1);
    settingsRow(userId).typography_size = "sm";
    shell.broadcast("UserDataUpdated");
    await waitFor(() => expect(app.queryClient.getQueryData<Row>(["user_data", "get"])?.typography_size).toBe("sm"));
    expect(field("Typography size").value).toBe("lg");
  });
});

describe("saves that have not run yet", () => {
  it("are written before signing out", async () => {
    const userId = await signIn({ theme: "light" });
    await showSettings();

    fireEvent.click(field("Theme"));
    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    await waitFor(() => expect(app.router.state.location.pathname).toBe("/login"));

    expect(settingsRow(userId).theme).toBe("dark");
    const write = sent.findIndex((request) => request.method === "PATCH");
    const logout = sent.findIndex((request) => request.url.pathname === "/auth/v1/logout");
    expect(write).toBeGreaterThanOrEqual(0);
    expect(write).toBeLessThan(logout);
  });

  it("are kept until written, and written by the next settings view when the program ended first", async () => {
    const userId = await signIn({ note_background_opacity: 80, typography_size: "base" });
    // What a change made right before the end leaves behind.
    localStorage.setItem(PENDING_SETTINGS_KEY, JSON.stringify({ [userId]: { user_data: { note_background_opacity: 15 } } }));
    await showSettings();

    expect(field("Pinned note opacity").value).toBe("15");
    expect(field("Typography size").value).toBe("base");
    await writesSettled(1);
    expect(settingsWrites()).toEqual([{ note_background_opacity: 15 }]);
    expect(localStorage.getItem(PENDING_SETTINGS_KEY)).toBeNull();
  });

  it("are kept when the back end cannot be reached, and written by the next settings view", async () => {
    const userId = await signIn({ typography_size: "base" });
    const first = await showSettings();
    app.standIn.setFault({ target: "rest", mode: "down" });
    fireEvent.change(field("Typography size"), { target: { value: "xl" } });
    await waitFor(() => expect(vi.mocked(reportError)).toHaveBeenCalled());
    expect(JSON.parse(localStorage.getItem(PENDING_SETTINGS_KEY)!)).toEqual({ [userId]: { user_data: { typography_size: "xl" } } });

    // The next start, with the back end there again.
    first.unmount();
    app.standIn.clearFaults();
    await showSettings();
    await waitFor(() => expect(settingsRow(userId).typography_size).toBe("xl"));
    await waitFor(() => expect(localStorage.getItem(PENDING_SETTINGS_KEY)).toBeNull());
  });

  it("are not written for another user", async () => {
    const userId = await signIn({ note_background_opacity: 80 });
    localStorage.setItem(PENDING_SETTINGS_KEY, JSON.stringify({ "someone-else": { user_data: { note_background_opacity: 15 } } }));
    await showSettings();

    expect(field("Pinned note opacity").value).toBe("80");
    fireEvent.change(field("Typography size"), { target: { value: "lg" } });
    // Until written, the change waits in local storage beside the other user's.
    expect(JSON.parse(localStorage.getItem(PENDING_SETTINGS_KEY)!)).toEqual({
      "someone-else": { user_data: { note_background_opacity: 15 } },
      [userId]: { user_data: { typography_size: "lg" } },
    });
    await writesSettled(1);
    expect(settingsWrites()).toEqual([{ typography_size: "lg" }]);
    expect(JSON.parse(localStorage.getItem(PENDING_SETTINGS_KEY)!)).toEqual({
      "someone-else": { user_data: { note_background_opacity: 15 } },
    });
  });
});

describe("the Notion section", () => {
  it("offers only the sign-in button when the row holds no token, and searches nothing", async () => {
    await signIn({}, { notion_access_token: null });
    await showSettings();
    expect(await screen.findByRole("button", { name: "Sign in with Notion" })).toBeTruthy();
    expect(searches()).toEqual([]);
  });

  it("offers only the sign-in button when the search finds no database", async () => {
    const passOn = vi.mocked(globalThis.fetch).getMockImplementation()!;
    vi.mocked(globalThis.fetch).mockImplementation(async (input, init) => {
      const request = new Request(input, init);
      if (request.url.endsWith("/v1/search")) return Response.json({ object: "list", results: [], has_more: false });
      return passOn(input, init);
    });
    await signIn({}, {});
    await showSettings();
    expect(await screen.findByRole("button", { name: "Sign in with Notion" })).toBeTruthy();
  });

  it("lists the databases, warns until one is chosen, and writes the choice to the integration row", async () => {
    const userId = await signIn({}, {});
    await showSettings();

    const choice = await screen.findByLabelText<HTMLSelectElement>("Clipboard notes database");
    expect(Array.from(choice.options, (option) => option.text)).toEqual(["Not selected", "Notes", "Reading list", "Tasks", "Journal", "メモ"]);
    expect(choice.value).toBe("");
    expect(screen.getByText("All notes captured from the clipboard will be saved here.")).toBeTruthy();
    expect(screen.getByText("Please select a Notion database to continue.").className).toContain("text-warning");

    fireEvent.change(choice, { target: { value: NOTES_DATABASE } });
    await waitFor(() => expect(emitted("IntegrationsUpdated")).toHaveLength(1));
    expect(integrationWrites()).toEqual([{ name: "notion", user_id: userId, notion_notes_database_id: NOTES_DATABASE }]);
    expect(integrationRow(userId).notion_notes_database_id).toBe(NOTES_DATABASE);
    await waitFor(() => expect(screen.queryByText("Please select a Notion database to continue.")).toBeNull());
  });
});

describe("what the view does for the rest of the program", () => {
  it("creates the hidden capture window when there is none", async () => {
    await signIn();
    await showSettings();
    await waitFor(() => expect(shell.windows.has("quick-capture")).toBe(true));
    expect(shell.windows.get("quick-capture")).toMatchObject({ url: "/quick-capture", visible: false });
  });

  it("creates no second capture window", async () => {
    shell = installFakeShell("main", ["quick-capture"]);
    await signIn();
    await showSettings();
    await waitFor(() => expect(shell.callsOf("window|get_all_windows").length).toBeGreaterThan(0));
    expect(shell.callsOf("webview|create_webview_window")).toEqual([]);
  });

  it("opens the account page of the web host in the browser, and reports when it cannot", async () => {
    await signIn();
    await showSettings();
    fireEvent.click(screen.getByRole("button", { name: "Manage account" }));
    await waitFor(() => expect(shell.callsOf("opener|open_url")).toEqual([{ url: "https://jotspark.example.com/account" }]));

    shell.handle("opener|open_url", () => {
      throw "no browser";
    });
    fireEvent.click(screen.getByRole("button", { name: "Manage account" }));
    await waitFor(() => expect(reportError).toHaveBeenCalledWith(new Error("no browser")));
  });

  it.each([
    [true, false, ["autostart|enable"]],
    [false, true, ["autostart|disable"]],
    [true, true, []],
    [false, false, []],
  ])("with run_on_start %s and start at login %s, changes it with %j", async (runOnStart, registered, changes) => {
    await signIn({ run_on_start: runOnStart });
    shell.autostart = registered;
    await showSettings();
    await waitFor(() => expect(shell.callsOf("autostart|is_enabled").length).toBeGreaterThan(1));
    await waitFor(() => expect(shell.autostart).toBe(runOnStart));
    expect(shell.calls.map((call) => call.cmd).filter((cmd) => cmd === "autostart|enable" || cmd === "autostart|disable")).toEqual(changes);
  });

  it("reports a start-at-login failure", async () => {
    await signIn({ run_on_start: true });
    shell.handle("autostart|enable", () => {
      throw "cannot write the entry";
    });
    await showSettings();
    await waitFor(() => expect(reportError).toHaveBeenCalledWith(new Error("cannot write the entry")));
  });
});

describe("the two shortcuts", () => {
  const problem = (label: string) => field(label).closest("div.flex-col")!.querySelector('[role="alert"]')?.textContent;

  it("are registered from the row while the view is shown and removed at sign-out", async () => {
    await signIn({ quick_capture_hotkey: "Control&Shift&K", clipboard_capture_hotkey: "Meta&Alt&V" });
    await showSettings();
    await waitFor(() => expect([...shell.shortcuts.keys()].sort()).toEqual(["CommandOrControl+Shift+K", "Super+Alt+V"]));

    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    await waitFor(() => expect(app.router.state.location.pathname).toBe("/login"));
    await waitFor(() => expect(shell.shortcuts.size).toBe(0));
  });

  it("store a recorded combination only once it is registered; a refused one leaves the row and the old shortcut, and says why", async () => {
    const refusal = 'unknown key name "IntlBackslash"';
    shell.refusedShortcuts.set("CommandOrControl+IntlBackslash", refusal);
    const userId = await signIn({ clipboard_capture_hotkey: "Control&Shift&V" });
    await showSettings();
    await waitFor(() => expect([...shell.shortcuts.keys()]).toEqual(["CommandOrControl+Shift+V"]));

    const recorder = field("Clipboard capture shortcut");
    act(() => recorder.focus());
    fireEvent.keyDown(recorder, { key: "Backspace", code: "Backspace" });
    fireEvent.keyDown(recorder, { key: "Control", code: "ControlLeft" });
    fireEvent.keyDown(recorder, { key: "<", code: "IntlBackslash" });
    act(() => recorder.blur());

    await waitFor(() =>
      expect(problem("Clipboard capture shortcut")).toBe(
        `Control+IntlBackslash could not be registered: ${refusal}. The previous shortcut stays active.`,
      ),
    );
    await waitFor(() => expect([...shell.shortcuts.keys()]).toEqual(["CommandOrControl+Shift+V"]));
    expect(problem("Quick capture shortcut")).toBeUndefined();
    expect(caps("Clipboard capture shortcut")).toEqual(["Control", "Shift", "V"]);
    // Any save the recording set waiting runs now, rather than after its delay.
    await act(() => flushDebouncedSaves());
    expect(settingsWrites()).toEqual([]);
    expect(settingsRow(userId).clipboard_capture_hotkey).toBe("Control&Shift&V");
  });

  it("refuse a single key without a modifier, recorded or stored, and say why", async () => {
    const userId = await signIn({ quick_capture_hotkey: "Control&Shift&K", clipboard_capture_hotkey: "V" });
    await showSettings();
    await waitFor(() =>
      expect(problem("Clipboard capture shortcut")).toBe(
        "V could not be registered: a single key without Control, Alt, Shift or Meta would be taken from every program. No shortcut is active.",
      ),
    );
    const recorder = field("Quick capture shortcut");
    act(() => recorder.focus());
    fireEvent.keyDown(recorder, { key: "Backspace", code: "Backspace" });
    fireEvent.keyDown(recorder, { key: "k", code: "KeyK" });
    act(() => recorder.blur());
    await waitFor(() => expect(problem("Quick capture shortcut")).toMatch(/^K could not be registered: .* The previous shortcut stays active\.$/));
    expect(caps("Quick capture shortcut")).toEqual(["Control", "Shift", "K"]);
    await waitFor(() => expect([...shell.shortcuts.keys()]).toEqual(["CommandOrControl+Shift+K"]));
    // Any save the recording set waiting runs now, rather than after its delay.
    await act(() => flushDebouncedSaves());
    expect(settingsWrites()).toEqual([]);
    expect(settingsRow(userId).quick_capture_hotkey).toBe("Control&Shift&K");
  });

  it("do not act while a recorder listens, so that the held combination is recorded whole", async () => {
    const userId = await signIn({ quick_capture_hotkey: "Control&Shift&K", clipboard_capture_hotkey: "Alt&V" });
    await showSettings();
    await waitFor(() => expect([...shell.shortcuts.keys()].sort()).toEqual(["Alt+V", "CommandOrControl+Shift+K"]));

    const recorder = field("Clipboard capture shortcut");
    act(() => recorder.focus());
    await waitFor(() => expect(shell.shortcuts.size).toBe(0));
    expect(shell.pressShortcut("CommandOrControl+Shift+K")).toBe(false);
    fireEvent.keyDown(recorder, { key: "Backspace", code: "Backspace" });
    fireEvent.keyDown(recorder, { key: "Control", code: "ControlLeft" });
    fireEvent.keyDown(recorder, { key: "Shift", code: "ShiftLeft" });
    fireEvent.keyDown(recorder, { key: "K", code: "KeyK" });
    act(() => recorder.blur());

    await writesSettled(1);
    expect(settingsRow(userId).clipboard_capture_hotkey).toBe("Control&Shift&K");
    expect(caps("Clipboard capture shortcut")).toEqual(["Control", "Shift", "K"]);
    // The clipboard shortcut holds the combination now.
    expect([...shell.shortcuts.keys()]).toEqual(["CommandOrControl+Shift+K"]);
    expect(shell.callsOf("window|show")).toEqual([]);
  });

  it("say so when a stored combination cannot be registered at all", async () => {
    shell.refusedShortcuts.set("CommandOrControl+Shift+L", "held by another program.");
    await signIn({ quick_capture_hotkey: "Control&Shift&L" });
    await showSettings();
    await waitFor(() =>
      expect(problem("Quick capture shortcut")).toBe(
        "Control+Shift+L could not be registered: held by another program. No shortcut is active.",
      ),
    );
  });

  it("bring the capture window up on a press, already loaded, and hide it when it loses the focus", async () => {
    await signIn({ quick_capture_hotkey: "Control&Shift&K" });
    await showSettings();
    await waitFor(() => expect(shell.shortcuts.has("CommandOrControl+Shift+K")).toBe(true));
    await waitFor(() => expect(shell.windows.get("quick-capture")).toMatchObject({ visible: false }));
    const windowCalls = () =>
      shell.calls.filter((call) => /^window\|(show|set_focus|hide)$/.test(call.cmd)).map((call) => [call.cmd, call.args.label]);

    expect(shell.pressShortcut("CommandOrControl+Shift+K")).toBe(true);
    // One press is one show: the release does nothing, and no second window is asked for.
    await waitFor(() =>
      expect(windowCalls()).toEqual([
        ["window|show", "quick-capture"],
        ["window|set_focus", "quick-capture"],
      ]),
    );
    expect(shell.callsOf("webview|create_webview_window")).toHaveLength(1);

    shell.emitFromShell("WindowBlurred", "main");
    shell.emitFromShell("WindowBlurred", "quick-capture");
    await waitFor(() => expect(windowCalls().at(-1)).toEqual(["window|hide", "quick-capture"]));
    expect(windowCalls()).toHaveLength(3);
  });

  it("send the clipboard to the chosen database on a press of the clipboard shortcut", async () => {
    shell.handle("notification|notify", () => null);
    await signIn({ clipboard_capture_hotkey: "Control&Shift&V" }, { notion_notes_database_id: NOTES_DATABASE });
    await showSettings();
    await waitFor(() => expect(app.queryClient.getQueryData(["integration", "listEnabled"])).toHaveLength(1));
    await waitFor(() => expect(shell.shortcuts.has("CommandOrControl+Shift+V")).toBe(true));
    shell.clipboard.set("html", "<h1>Trip</h1><ul><li>tickets</li><li>passport</li></ul>");
    shell.clipboard.set("text", "Trip tickets passport");

    shell.pressShortcut("CommandOrControl+Shift+V");
    await waitFor(() => expect(shell.callsOf("notification|notify")).toHaveLength(1));
    expect(shell.callsOf("notification|notify")).toEqual([{ title: "Success", body: "The note was successfully sent to Notion!" }]);
    const page = (app.standIn.state as unknown as { pages: Array<Record<string, unknown>> }).pages.at(-1)!;
    expect(page).toMatchObject({ database_id: NOTES_DATABASE });
    expect(String(page.title)).toMatch(/^Clipboard note \d\d:\d\d, \d{1,2} [A-Z][a-z]{2}$/);
    const body = sent.find((request) => request.url.pathname.endsWith("/v1/pages"))!;
    expect(JSON.parse(body.body).children.map((block: { type: string }) => block.type)).toEqual([
      "heading_1",
      "bulleted_list_item",
      "bulleted_list_item",
    ]);
  });
});

describe("a start while the back end cannot be reached", () => {
  type Fault = Parameters<typeof app.standIn.setFault>[0];
  const down: Fault[] = [
    { target: "auth", mode: "down" },
    { target: "rest", mode: "down" },
  ];

  // The settings row as an earlier run left it in the persisted cache, no longer fresh.
  const restoreRow = (userId: string) =>
    app.queryClient.setQueryData(["user_data", "get"], { ...settingsRow(userId) }, { updatedAt: Date.now() - 10 * 60_000 });

  it.each([
    ["the back end cannot be reached", down],
    ["the back end answers 503", [{ target: "auth", mode: "status", status: 503 }, { target: "rest", mode: "status", status: 503 }] as Fault[]],
    ["the tables answer 500", [{ target: "rest", mode: "status", status: 500 }] as Fault[]],
  ])(
    "when %s: the settings from the cache, the shortcuts and the capture window; Notion unreadable, no sign-in",
    async (_case, faults) => {
      const userId = await signIn({ quick_capture_hotkey: "Control&Shift&K" }, { notion_notes_database_id: NOTES_DATABASE });
      restoreRow(userId);
      for (const fault of faults) app.standIn.setFault(fault);

      await showSettings();
      expect(app.router.state.location.pathname).toBe("/");
      await waitFor(() => expect([...shell.shortcuts.keys()]).toEqual(["CommandOrControl+Shift+K"]));
      await waitFor(() => expect(shell.windows.has("quick-capture")).toBe(true));
      expect(await screen.findByText(NOTION_UNREADABLE)).toBeTruthy();
      expect(screen.queryByRole("button", { name: "Sign in with Notion" })).toBeNull();
    },
  );

  it("says it is retrying where it has no settings row", async () => {
    await signIn();
    for (const fault of down) app.standIn.setFault(fault);
    await app.showPage("/");
    expect(app.router.state.location.pathname).toBe("/");
    expect(await screen.findByText(SERVER_UNREACHABLE)).toBeTruthy();
    expect(screen.queryByText("Typography size")).toBeNull();
  });

  it("reads everything afresh once the page reports the network back and the back end answers", async () => {
    const userId = await signIn({ quick_capture_hotkey: "Control&Shift&K" }, { notion_notes_database_id: NOTES_DATABASE });
    restoreRow(userId);
    for (const fault of down) app.standIn.setFault(fault);
    await showSettings();
    await screen.findByText(NOTION_UNREADABLE);

    settingsRow(userId).quick_capture_hotkey = "Control&Shift&J";
    app.standIn.clearFaults();
    act(() => void window.dispatchEvent(new Event("offline")));
    act(() => void window.dispatchEvent(new Event("online")));

    // Every window is told to read afresh.
    await waitFor(() => expect(emitted("IntegrationsUpdated")).toHaveLength(1));
    expect(emitted("UserDataUpdated")).toHaveLength(1);
    await waitFor(() => expect([...shell.shortcuts.keys()]).toEqual(["CommandOrControl+Shift+J"]));
    expect(await screen.findByLabelText("Clipboard notes database")).toBeTruthy();
    expect(screen.queryByText(NOTION_UNREADABLE)).toBeNull();
  });
});

describe("reconnecting Notion", () => {
  it("reads the databases and sends with the new token at once, when Notion has revoked the old one", async () => {
    shell.handle("notification|notify", () => null);
    shell.handle("deep_link|get_current", () => null);
    const userId = await signIn({ clipboard_capture_hotkey: "Control&Shift&V" }, { notion_notes_database_id: NOTES_DATABASE });
    const email = `settings${accounts}@example.com`;
    await showSettings();
    await screen.findByLabelText("Clipboard notes database");
    await waitFor(() => expect(app.queryClient.getQueryData(["integration", "listEnabled"])).toHaveLength(1));
    handleDeepLinks();
    await waitFor(() => expect(shell.subscriptions.map((s) => s.event)).toContain("DeepLinkOpened"));

    // The browser comes back from a new sign-in with Notion; the old token no longer works.
    const oldToken = integrationRow(userId).notion_access_token;
    const tokens = await signInTokens(app.standIn, email);
    const notionTokens = (app.standIn.state as unknown as { notionTokens: Array<{ token: string }> }).notionTokens;
    notionTokens.splice(notionTokens.findIndex((record) => record.token === oldToken), 1);
    sent.length = 0;
    shell.broadcast("DeepLinkOpened", [`jotspark://notion.login-callback#${new URLSearchParams({ ...tokens })}`]);

    const withNewToken = (request: SentRequest) => request.headers.authorization === `Bearer ${tokens.provider_token}`;
    await waitFor(() => expect(searches().filter(withNewToken)).toHaveLength(1));
    expect(await screen.findByLabelText("Clipboard notes database")).toBeTruthy();
    await waitFor(() =>
      expect(app.queryClient.getQueryData<Array<{ notion_access_token: string }>>(["integration", "listEnabled"])?.[0].notion_access_token).toBe(
        tokens.provider_token,
      ),
    );

    shell.clipboard.set("text", "after the reconnect");
    shell.pressShortcut("CommandOrControl+Shift+V");
    await waitFor(() => expect(shell.callsOf("notification|notify")).toHaveLength(1));
    expect(shell.callsOf("notification|notify")[0].title).toBe("Success");
    const pageCreation = sent.find((request) => request.url.pathname.endsWith("/v1/pages"))!;
    expect(withNewToken(pageCreation)).toBe(true);
  });
});
