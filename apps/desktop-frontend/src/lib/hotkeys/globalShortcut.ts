import { createChannel, invoke } from "../bridge";

// What the system-wide shortcut facility sends the handler of a registered accelerator, through the
// channel of its registration: once when its keys go down, once when they come up.
export interface ShortcutEvent {
  shortcut: string;
  state: "Pressed" | "Released";
}

export type ShortcutHandler = (event: ShortcutEvent) => void;

// Whether this program holds `accelerator` (one held by another program counts as not).
export function isShortcutRegistered(accelerator: string): Promise<boolean> {
  return invoke<boolean>("global_shortcut|is_registered", { shortcut: accelerator });
}

export function unregisterShortcut(accelerator: string): Promise<void> {
  return invoke<void>("global_shortcut|unregister", { shortcuts: [accelerator] });
}

export function registerShortcut(accelerator: string, handler: ShortcutHandler): Promise<void> {
  return invoke<void>("global_shortcut|register", { shortcuts: [accelerator], handler: createChannel(handler) });
}
