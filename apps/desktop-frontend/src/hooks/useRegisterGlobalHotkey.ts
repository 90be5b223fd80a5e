import { useEffect, useRef, useState } from "react";
import { reportError } from "../lib/errorReporting";
import {
  isShortcutRegistered,
  registerShortcut,
  type ShortcutHandler,
  unregisterShortcut,
} from "../lib/hotkeys/globalShortcut";
import { hotkeyToAccelerator } from "../lib/hotkeys/keyCombination";

// Why the latest combination could not be registered, and whether the one before still works.
export interface HotkeyRefusal {
  hotkey: string;
  reason: string;
  previousActive: boolean;
}

// The registration each accelerator belongs to in this page, so that one hook never removes the
// other's registration of the same accelerator.
const owners = new Map<string, object>();

interface Registration {
  // The accelerator of the last successful registration; empty for none.
  current: string;
  // Runs of one hook go one after the other, the removal at unmount last.
  queue: Promise<void>;
}

async function unregisterIfOwned(owner: Registration, accelerator: string): Promise<void> {
  if (!accelerator || owners.get(accelerator) !== owner) return;
  owners.delete(accelerator);
  if (await isShortcutRegistered(accelerator)) await unregisterShortcut(accelerator);
}

function forgetCurrent(registration: Registration): Promise<void> {
  const accelerator = registration.current;
  registration.current = "";
  return unregisterIfOwned(registration, accelerator);
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// Registers `hotkey` (a stored key combination) as a system-wide shortcut with `handler`, for as
// long as the calling view is mounted, and returns why the latest combination was refused, if it
// was. An absent `hotkey` leaves things as they are; the empty text removes the shortcut.
// A combination that cannot be registered leaves the earlier one in force.
export function useRegisterGlobalHotkey(
  hotkey: string | null | undefined,
  handler: ShortcutHandler,
): HotkeyRefusal | undefined {
  const registration = useRef<Registration>({ current: "", queue: Promise.resolve() });
  const [refusal, setRefusal] = useState<HotkeyRefusal>();

  useEffect(() => {
    if (hotkey === undefined || hotkey === null) return;
    const self = registration.current;
    const run = async () => {
      if (hotkey === "") {
        await forgetCurrent(self).catch(reportError);
        setRefusal(undefined);
        return;
      }
      const accelerator = hotkeyToAccelerator(hotkey);
      try {
        // A registration left by an earlier page of this window, or the other shortcut's, is
        // bound to a handler that is not this one: it is replaced.
        if (await isShortcutRegistered(accelerator)) await unregisterShortcut(accelerator);
        await registerShortcut(accelerator, handler);
      } catch (error) {
        reportError(error);
        const previousActive =
          self.current !== "" &&
          self.current !== accelerator &&
          (await isShortcutRegistered(self.current).catch(() => false));
        setRefusal({ hotkey, reason: errorText(error), previousActive });
        return;
      }
      const previous = self.current;
      owners.set(accelerator, self);
      self.current = accelerator;
      setRefusal(undefined);
      if (previous && previous !== accelerator) {
        await unregisterIfOwned(self, previous).catch(reportError);
      }
    };
    self.queue = self.queue.then(run).catch(reportError);
  }, [hotkey, handler]);

  useEffect(() => {
    const self = registration.current;
    return () => {
      self.queue = self.queue.then(() => forgetCurrent(self)).catch(reportError);
    };
  }, []);

  return refusal;
}
