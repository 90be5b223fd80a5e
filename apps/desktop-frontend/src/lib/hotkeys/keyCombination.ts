// Key combinations as the settings row stores them ("Control&Shift&K") and the accelerator text
// that the system-wide shortcut facility reads ("CommandOrControl+Shift+K").

// At most this many keys make one combination.
export const MAX_HOTKEY_KEYS = 3;

const KEY_SEPARATOR = "&";

// Recorded names whose accelerator name differs; every other name passes unchanged.
export const KeyToAcceleratorKeyMap: Readonly<Record<string, string>> = Object.freeze({
  Control: "CommandOrControl",
  Meta: "Super",
});

// The stored form of a recorded key list; the empty text means no shortcut.
export function keysToHotkey(keys: readonly string[]): string {
  return keys.join(KEY_SEPARATOR);
}

// The recorded key list of a stored combination; none for the empty text or an absent value.
export function hotkeyToKeys(hotkey: string | null | undefined): string[] {
  return hotkey ? hotkey.split(KEY_SEPARATOR) : [];
}

export function hotkeyToAccelerator(hotkey: string): string {
  return hotkeyToKeys(hotkey)
    .map((key) => (Object.hasOwn(KeyToAcceleratorKeyMap, key) ? KeyToAcceleratorKeyMap[key] : key))
    .join("+");
}
