import { useCallback } from "react";
import {
  forgetPendingSetting,
  rememberPendingSetting,
  type SettingTarget,
  type SettingValue,
} from "../lib/pendingSettings";
import { useDebouncedSave } from "./useDebouncedSave";

// The debounced save of one settings control, whose change is kept in local storage until its write
// has succeeded (see pendingSettings.ts): a write the back end never got (it could not be reached)
// is made again by the next settings view. Without a known user it is only debounced.
export function useSettingSave<V extends SettingValue>(
  userId: string | undefined,
  target: SettingTarget,
  column: string,
  write: (value: V) => Promise<unknown>,
): (value: V) => void {
  const save = useCallback(
    (value: V) =>
      write(value).then(() => {
        if (userId !== undefined) forgetPendingSetting(userId, target, column, value);
      }),
    [userId, target, column, write],
  );
  const schedule = useDebouncedSave(save);
  return useCallback(
    (value: V) => {
      if (userId !== undefined) rememberPendingSetting(userId, target, column, value);
      schedule(value);
    },
    [userId, target, column, schedule],
  );
}
