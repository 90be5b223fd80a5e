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

// The keys a system-wide grab may take on their own: no program types with them.
const KEYS_TAKEN_ALONE = new Set([
  ...Array.from({ length: 24 }, (_, i) => `F${i + 1}`),
  "AudioVolumeDown", "AudioVolumeUp", "AudioVolumeMute", "VolumeDown", "VolumeUp", "VolumeMute",
  "MediaPlay", "MediaPause", "MediaPlayPause", "MediaStop", "MediaTrackNext", "MediaTrackPrevious", "MediaTrackPrev",
].map((name) => name.toLowerCase()));

const MODIFIER_NAMES = new Set(["control", "alt", "shift", "meta"]);

export const BARE_KEY_PROBLEM = "a single key without Control, Alt, Shift or Meta would be taken from every program";

// Why a combination is not taken, before the facility is asked: a single key without a modifier
// (a letter, a digit, Space, Enter…) would grab that key from every program. Nothing for one that
// may be registered.
export function hotkeyProblem(hotkey: string): string | undefined {
  const keys = hotkeyToKeys(hotkey);
  if (keys.length !== 1) return undefined;
  const key = keys[0].toLowerCase();
  return MODIFIER_NAMES.has(key) || KEYS_TAKEN_ALONE.has(key) ? undefined : BARE_KEY_PROBLEM;
}

// The combination as the user reads it: "Control+Shift+K".
export function hotkeyText(hotkey: string): string {
  return hotkeyToKeys(hotkey).join("+");
}
