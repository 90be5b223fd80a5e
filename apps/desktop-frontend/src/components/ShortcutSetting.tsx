import { useEffect, useRef, useState } from "react";
import type { GlobalHotkey, HotkeyRefusal } from "../hooks/useRegisterGlobalHotkey";
import { hotkeyText, hotkeyToKeys, keysToHotkey } from "../lib/hotkeys/keyCombination";
import { suspendShortcuts } from "../lib/hotkeys/shortcutRegistrations";
import { HotkeyInput } from "./HotkeyInput";

export interface ShortcutSettingProps {
  label: string;
  help: string;
  // The stored combination the recorder starts from.
  initialHotkey: string | null | undefined;
  shortcut: GlobalHotkey;
  // Stores a combination that is in force.
  save: (hotkey: string) => void;
}

function refusalText(refusal: HotkeyRefusal | undefined): string | undefined {
  if (!refusal) return undefined;
  const outcome = refusal.previousActive ? "The previous shortcut stays active." : "No shortcut is active.";
  const combination = refusal.hotkey ? hotkeyText(refusal.hotkey) : "This shortcut";
  return `${combination} could not be registered: ${refusal.reason.replace(/\.+$/, "")}. ${outcome}`;
}

// The key recorder of one system-wide shortcut. While it listens the program's shortcuts are let
// go, so that pressing one of them records it instead of acting. A recorded combination is stored
// only once it is registered; a refused one leaves the recorder showing the stored combination,
// with why the new one was refused.
export function ShortcutSetting({ label, help, initialHotkey, shortcut, save }: ShortcutSettingProps) {
  const [stored, setStored] = useState(() => initialHotkey ?? "");
  // A new recorder, starting from the stored combination, after each refusal.
  const [refusals, setRefusals] = useState(0);
  const release = useRef<() => void>(undefined);
  const resume = () => {
    release.current?.();
    release.current = undefined;
  };
  useEffect(() => resume, []);

  const onListeningChange = (listening: boolean) => {
    if (listening && !release.current) release.current = suspendShortcuts();
    if (!listening) resume();
  };
  const onSave = (keys: string[]) => {
    const hotkey = keysToHotkey(keys);
    void shortcut.record(hotkey).then((inForce) => {
      if (inForce) {
        setStored(hotkey);
        save(hotkey);
      } else {
        setRefusals((count) => count + 1);
      }
    });
  };

  return (
    <div className="flex flex-col gap-1">
      <HotkeyInput
        key={refusals}
        label={label}
        initialHotkey={hotkeyToKeys(stored)}
        onSave={onSave}
        onListeningChange={onListeningChange}
        problem={refusalText(shortcut.refusal)}
      />
      <p className="text-sm opacity-70">{help}</p>
    </div>
  );
}
