import type { NoteNode } from "../editor/noteDocument";

// A note document of one paragraph per line, each holding its text exactly (an empty line is an
// empty paragraph). A final line break ends the last line rather than starting an empty one.
export function linesToDocument(lines: readonly string[]): NoteNode {
  const kept = lines.length > 1 && lines.at(-1) === "" ? lines.slice(0, -1) : lines;
  return {
    type: "doc",
    content: (kept.length ? kept : [""]).map((line) =>
      line === "" ? { type: "paragraph" } : { type: "paragraph", content: [{ type: "text", text: line }] },
    ),
  };
}

export function splitLines(text: string): string[] {
  return text.split(/\r\n|\r|\n/);
}
