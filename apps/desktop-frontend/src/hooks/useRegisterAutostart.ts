import { useEffect } from "react";
import { invoke } from "../lib/bridge";
import { reportError } from "../lib/errorReporting";

async function alignAutostart(wanted: boolean): Promise<void> {
  if ((await invoke<boolean>("autostart|is_enabled")) === wanted) return;
  await invoke<void>(wanted ? "autostart|enable" : "autostart|disable");
}

// Keeps the start-at-login registration in line with the setting; an absent value (row not loaded,
// or the column empty) leaves the registration as it is.
export function useRegisterAutostart(runOnStart: boolean | null | undefined): void {
  useEffect(() => {
    if (runOnStart === undefined || runOnStart === null) return;
    alignAutostart(runOnStart).catch(reportError);
  }, [runOnStart]);
}
