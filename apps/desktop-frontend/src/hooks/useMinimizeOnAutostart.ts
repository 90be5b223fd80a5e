import { startOfDay } from "date-fns";
import { useEffect, useRef } from "react";
import { currentWindowLabel, invoke } from "../lib/bridge";
import { MAIN_WINDOW_LABEL } from "../lib/consts";
import { reportError } from "../lib/errorReporting";
import { getCurrentWindow } from "../lib/windows/findWindow";

// Time of the main window's latest start, ISO 8601 in UTC with milliseconds.
export const LAST_STARTED_KEY = "lastStartedDate";

// While the program starts at log-in, its first start of a local day begins minimised (the shell
// then hides the main window). Stored text that is not a date counts as a start today.
async function minimizeOnFirstStartOfDay(): Promise<void> {
  if (currentWindowLabel() !== MAIN_WINDOW_LABEL) return;
  const now = new Date();
  const stored = localStorage.getItem(LAST_STARTED_KEY);
  const lastStarted = stored === null ? undefined : new Date(stored);
  const startsAtLogin = await invoke<boolean>("autostart|is_enabled");
  if (startsAtLogin && (lastStarted === undefined || lastStarted < startOfDay(now))) {
    await getCurrentWindow().minimize();
  }
  localStorage.setItem(LAST_STARTED_KEY, now.toISOString());
}

export function useMinimizeOnAutostart(): void {
  // Once per mount, also under strict mode's repeated effects.
  const checked = useRef(false);
  useEffect(() => {
    if (checked.current) return;
    checked.current = true;
    minimizeOnFirstStartOfDay().catch(reportError);
  }, []);
}
