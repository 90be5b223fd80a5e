import { invoke } from "../bridge";

export type ClipboardFormat = "html" | "rtf" | "text";

export interface ClipboardContent {
  format: ClipboardFormat;
  text: string;
}

// Preferred first.
const FORMATS: readonly ClipboardFormat[] = ["html", "rtf", "text"];

// The clipboard in the best format it offers (HTML, then RTF, then plain text), or nothing when it
// offers none of them. Every question is asked, one after the other, before the one read.
export async function readClipboard(): Promise<ClipboardContent | undefined> {
  const offered: ClipboardFormat[] = [];
  for (const format of FORMATS) {
    if (await invoke<boolean>(`clipboard|has_${format}`)) offered.push(format);
  }
  const format = offered[0];
  if (format === undefined) return undefined;
  return { format, text: await invoke<string>(`clipboard|read_${format}`) };
}
