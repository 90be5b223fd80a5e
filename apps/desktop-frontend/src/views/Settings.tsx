import { useQuery } from "@tanstack/react-query";
import { type ReactNode, useCallback, useEffect, useId, useRef, useState } from "react";
import { integrationsGet } from "../api/integrations";
import { isRefusedNotionToken, notionGetDatabases } from "../api/notion";
import { isNoSingleRow } from "../api/tableRead";
import { type UserData, type UserDataChanges, useMutationUserDataUpdate, userDataGet } from "../api/userData";
import { FeedbackWidget } from "../components/FeedbackWidget";
import { NotionSettings } from "../components/NotionSettings";
import { ShortcutSetting } from "../components/ShortcutSetting";
import { SignOutButton } from "../components/SignOutButton";
import { type Theme, ThemeToggle } from "../components/ThemeToggle";
import { useRegisterAutostart } from "../hooks/useRegisterAutostart";
import { useRegisterCaptureHotkey } from "../hooks/useRegisterCaptureHotkey";
import { useRegisterClipboardHotkey } from "../hooks/useRegisterClipboardHotkey";
import { useSettingSave } from "../hooks/useSettingSave";
import { invoke } from "../lib/bridge";
import { QUICK_CAPTURE_WINDOW_LABEL } from "../lib/consts";
import { env } from "../lib/env";
import { reportError } from "../lib/errorReporting";
import { pendingSettingsOf, type SettingValue } from "../lib/pendingSettings";
import { createNewQuickCaptureWindow } from "../lib/windows/createWindow";
import { getWindowByLabel } from "../lib/windows/findWindow";

export const typographySizes = ["sm", "base", "lg", "xl", "2xl"] as const;

const DEFAULT_OPACITY = 80;

type Column = keyof UserDataChanges;

// The capture window is created hidden while the settings are shown, so that the capture shortcut
// only has to show a page that is already loaded.
async function ensureQuickCaptureWindow(): Promise<void> {
  if (!(await getWindowByLabel(QUICK_CAPTURE_WINDOW_LABEL))) createNewQuickCaptureWindow();
}

function handleManageAccount(): void {
  const url = new URL("/account", env.WEB_HOST).href;
  invoke<void>("opener|open_url", { url }).catch(reportError);
}

// One debounced save per control, writing one column of the settings row.
function useColumnSave<V extends SettingValue>(userId: string, column: Column): (value: V) => void {
  const { mutateAsync } = useMutationUserDataUpdate();
  const write = useCallback((value: V) => mutateAsync({ [column]: value }), [mutateAsync, column]);
  return useSettingSave<V>(userId, "user_data", column, write);
}

// The row as the controls start from it: values that an earlier run could not write any more win.
function useInitialSettings(row: UserData) {
  const [initial] = useState(() => {
    const waiting = pendingSettingsOf(row.user_id, "user_data");
    return { values: { ...row, ...waiting } as UserData, waiting };
  });
  return initial;
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-4">
      <h2 className="text-xl font-semibold">{title}</h2>
      {children}
    </section>
  );
}

function SettingsForm({ row }: { row: UserData }) {
  const { values, waiting } = useInitialSettings(row);
  const userId = row.user_id;
  const typographyId = useId();
  const opacityId = useId();
  const runOnStartId = useId();

  const [typography, setTypography] = useState(values.typography_size ?? "base");
  const [opacity, setOpacity] = useState(values.note_background_opacity ?? DEFAULT_OPACITY);
  const [runOnStart, setRunOnStart] = useState(values.run_on_start ?? true);

  const saves = {
    quick_capture_hotkey: useColumnSave<string>(userId, "quick_capture_hotkey"),
    clipboard_capture_hotkey: useColumnSave<string>(userId, "clipboard_capture_hotkey"),
    typography_size: useColumnSave<string>(userId, "typography_size"),
    note_background_opacity: useColumnSave<number>(userId, "note_background_opacity"),
    theme: useColumnSave<Theme>(userId, "theme"),
    run_on_start: useColumnSave<boolean>(userId, "run_on_start"),
  };
  // Changes an earlier run could not write any more are written now, with the saves of the first
  // render (once: `waiting` never changes).
  useEffect(() => {
    for (const [column, value] of Object.entries(waiting)) {
      const save = Object.hasOwn(saves, column) ? saves[column as keyof typeof saves] : undefined;
      (save as ((value: SettingValue) => void) | undefined)?.(value);
    }
  }, [waiting]);

  // The shortcuts and start at login follow the row as last read, not the controls.
  const quickCaptureShortcut = useRegisterCaptureHotkey(row.quick_capture_hotkey);
  const clipboardShortcut = useRegisterClipboardHotkey(row.clipboard_capture_hotkey);
  useRegisterAutostart(row.run_on_start);

  return (
    <Section title="Other settings">
      <ShortcutSetting
        label="Quick capture shortcut"
        help="Clicking this shortcut will make the quick capture window appear in the middle of the screen."
        initialHotkey={values.quick_capture_hotkey}
        shortcut={quickCaptureShortcut}
        save={saves.quick_capture_hotkey}
      />
      <ShortcutSetting
        label="Clipboard capture shortcut"
        help="After copying something, pressing this shortcut will send the contents of the clipboard to the configured database."
        initialHotkey={values.clipboard_capture_hotkey}
        shortcut={clipboardShortcut}
        save={saves.clipboard_capture_hotkey}
      />
      <div className="flex flex-col gap-1">
        <label className="text-sm font-medium" htmlFor={typographyId}>
          Typography size
        </label>
        <select
          id={typographyId}
          className="select select-bordered w-full max-w-xs"
          value={typography}
          onChange={(event) => {
            setTypography(event.target.value);
            saves.typography_size(event.target.value);
          }}
        >
          <option value="" disabled hidden>
            Not selected
          </option>
          {typographySizes.map((size) => (
            <option key={size} value={size}>
              {size}
            </option>
          ))}
        </select>
      </div>
      <div className="flex flex-col gap-1">
        <label className="text-sm font-medium" htmlFor={opacityId}>
          Pinned note opacity
        </label>
        <input
          id={opacityId}
          type="range"
          className="range range-primary w-full max-w-xs"
          min={0}
          max={100}
          step={5}
          value={opacity}
          onChange={(event) => {
            const value = Number(event.target.value);
            setOpacity(value);
            saves.note_background_opacity(value);
          }}
        />
      </div>
      <ThemeToggle
        initialTheme={values.theme === "dark" ? "dark" : "light"}
        onChangeTheme={(theme) => saves.theme(theme)}
      />
      <div className="flex flex-col gap-1">
        <label className="text-sm font-medium" htmlFor={runOnStartId}>
          Run on start-up
        </label>
        <input
          id={runOnStartId}
          type="checkbox"
          className="toggle toggle-primary"
          checked={runOnStart}
          onChange={(event) => {
            setRunOnStart(event.target.checked);
            saves.run_on_start(event.target.checked);
          }}
        />
      </div>
    </Section>
  );
}

export const NOTION_UNREADABLE = "Your Notion connection can't be read right now. It is read again once the server answers.";
export const SERVER_UNREACHABLE = "can't reach the server, retrying";

// Only a missing integration row or a token Notion refuses calls for a new sign-in with Notion
// (which ends the session first); a row or a database list that cannot be read now does not.
function NotionSection() {
  const integration = useQuery(integrationsGet("notion"));
  const token = integration.data?.notion_access_token ?? "";
  const databases = useQuery({ ...notionGetDatabases(token), enabled: token !== "" });
  const unreadable =
    (integration.isError && !isNoSingleRow(integration.error)) ||
    (databases.isError && !isRefusedNotionToken(databases.error));
  return (
    <Section title="Integrations">
      <h3 className="text-lg font-medium">Notion</h3>
      {integration.isLoading || databases.isLoading ? (
        <span className="loading loading-spinner" aria-label="Loading" />
      ) : unreadable ? (
        <p className="text-sm text-warning" role="status">
          {NOTION_UNREADABLE}
        </p>
      ) : (
        <NotionSettings notionDatabaseData={databases.data} />
      )}
    </Section>
  );
}

export function Settings() {
  const { data: row, isError: rowUnreadable } = useQuery(userDataGet);

  // Once per mount, also under strict mode's repeated effects.
  const captureWindowChecked = useRef(false);
  useEffect(() => {
    if (captureWindowChecked.current) return;
    captureWindowChecked.current = true;
    ensureQuickCaptureWindow().catch(reportError);
  }, []);

  return (
    <div className="h-screen overflow-y-auto bg-base-100 p-8">
      <div className="flex flex-col gap-8">
        <h1 className="text-3xl font-bold text-primary">Settings</h1>
        <NotionSection />
        {row && <SettingsForm row={row} />}
        {!row && rowUnreadable && (
          <p className="text-warning first-letter:uppercase" role="status">
            {SERVER_UNREACHABLE}
          </p>
        )}
        <div className="flex gap-4">
          <SignOutButton />
          <button type="button" className="btn btn-outline" onClick={handleManageAccount}>
            Manage account
          </button>
        </div>
        <footer className="text-xs opacity-70">v{APP_VERSION}</footer>
        {/* The feedback widget lives exactly as long as this view. */}
        <FeedbackWidget />
      </div>
    </div>
  );
}
