import { currentWindowLabel, invoke } from "../bridge";
import { WindowHandle } from "./windowHandle";

// The window that holds exactly this label, or nothing.
export async function getWindowByLabel(label: string): Promise<WindowHandle | undefined> {
  const labels = await invoke<string[]>("window|get_all_windows");
  return labels.includes(label) ? new WindowHandle(label) : undefined;
}

export function getCurrentWindow(): WindowHandle {
  return new WindowHandle(currentWindowLabel());
}
