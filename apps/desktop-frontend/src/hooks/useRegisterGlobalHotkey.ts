import { useCallback, useEffect, useState } from "react";
import type { ShortcutHandler } from "../lib/hotkeys/globalShortcut";
import {
  applyHotkey,
  dropRegistration,
  type HotkeyRefusal,
  type ShortcutRegistration,
} from "../lib/hotkeys/shortcutRegistrations";

export type { HotkeyRefusal };

export interface GlobalHotkey {
  // Why the latest combination is not in force, if it is not.
  refusal?: HotkeyRefusal;
  // Puts a newly recorded combination in force; resolves with true once it is, with false when it
  // was refused (the earlier one then stays, and `refusal` says why).
  record: (hotkey: string) => Promise<boolean>;
}

// Registers `hotkey` (a stored key combination) as a system-wide shortcut with `handler`, for as
// long as the calling view is mounted. An absent `hotkey` leaves things as they are; the empty
// text removes the shortcut. A combination that cannot be registered leaves the earlier one in
// force.
export function useRegisterGlobalHotkey(hotkey: string | null | undefined, handler: ShortcutHandler): GlobalHotkey {
  const [refusal, setRefusal] = useState<HotkeyRefusal>();
  const [registration] = useState<ShortcutRegistration>(() => ({ handler, onRefusal: setRefusal }));
  registration.handler = handler;

  useEffect(() => {
    if (hotkey === undefined || hotkey === null) return;
    void applyHotkey(registration, hotkey).then(setRefusal);
  }, [registration, hotkey, handler]);

  useEffect(() => () => void dropRegistration(registration), [registration]);

  const record = useCallback(
    async (recorded: string) => {
      const refused = await applyHotkey(registration, recorded);
      setRefusal(refused);
      return refused === undefined;
    },
    [registration],
  );
  return { refusal, record };
}
