import { useEffect, useRef } from "react";

export interface Shortcut {
  // Physical keys (KeyboardEvent.code) that match.
  codes: string[];
  // Key names (KeyboardEvent.key) that match as well.
  keys?: string[];
  alt?: boolean;
  ctrl?: boolean;
  shift?: boolean;
  meta?: boolean;
}

// Whether the key-down matches by its physical key (or its name, where given) with exactly the
// named modifiers held.
export function matchesShortcut(event: KeyboardEvent, shortcut: Shortcut): boolean {
  const key = shortcut.codes.includes(event.code) || (shortcut.keys ?? []).includes(event.key);
  return (
    key &&
    event.altKey === Boolean(shortcut.alt) &&
    event.ctrlKey === Boolean(shortcut.ctrl) &&
    event.shiftKey === Boolean(shortcut.shift) &&
    event.metaKey === Boolean(shortcut.meta)
  );
}

// Runs `action` with the key event on every key-down in the document that matches, auto-repeats
// included, while the calling view is mounted (or until `shortcut` is null). The key's own effect
// is not cancelled. The key is seen on its way in, before any element of the page, so wherever the
// focus is inside the window nothing can keep it from the shortcut.
export function useWindowShortcut(shortcut: Shortcut | null, action: (event: KeyboardEvent) => void): void {
  const latestAction = useRef(action);
  useEffect(() => {
    latestAction.current = action;
  });
  const signature = shortcut && JSON.stringify(shortcut);
  useEffect(() => {
    if (!signature) return;
    const parsed = JSON.parse(signature) as Shortcut;
    const onKeyDown = (event: KeyboardEvent) => {
      if (matchesShortcut(event, parsed)) latestAction.current(event);
    };
    window.addEventListener("keydown", onKeyDown, { capture: true });
    return () => window.removeEventListener("keydown", onKeyDown, { capture: true });
  }, [signature]);
}

export const ENTER = { codes: ["Enter", "NumpadEnter"], keys: ["Enter"] };
export const NEW_NOTE_SHORTCUT: Shortcut = { codes: ["Backquote"], alt: true };
export const SEND_SHORTCUT: Shortcut = { ...ENTER, ctrl: true };
export const HIDE_SHORTCUT: Shortcut = { codes: ["Escape"], keys: ["Escape"] };

// Alt with the digit `digit` of the main block or the numeric keypad.
export const rowShortcut = (digit: number): Shortcut => ({ codes: [`Digit${digit}`, `Numpad${digit}`], alt: true });
