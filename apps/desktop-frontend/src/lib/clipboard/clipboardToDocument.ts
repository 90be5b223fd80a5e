import type { NoteNode } from "../editor/noteDocument";
import { parseTextToDocument } from "../editor/parseTextToDocument";
import { linesToDocument, splitLines } from "./paragraphs";
import type { ClipboardContent } from "./readClipboard";
import { rtfToParagraphs } from "./rtfToText";

// The note document of what the clipboard held, read as the format it came in:
// - HTML keeps the structure the note can hold, read as a paste into the note editor reads it. The
//   markup is parsed into documents without a browsing context, in which no script or event
//   handler of the copied markup runs and nothing it names is loaded (this window holds every grant);
// - RTF becomes its text, a paragraph per paragraph;
// - plain text becomes a paragraph per line with the line exactly as copied ("<b" and "&amp;"
//   included).
export function clipboardToDocument({ format, text }: ClipboardContent): NoteNode {
  switch (format) {
    case "html":
      return parseTextToDocument(text);
    case "rtf":
      return linesToDocument(rtfToParagraphs(text));
    case "text":
      return linesToDocument(splitLines(text));
  }
}
