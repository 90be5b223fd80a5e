import { describe, expect, test } from "vitest";
import { emptyNoteDocument, loadNoteDocument, NEW_NOTE_CONTENT, storeNoteDocument } from "../noteDocument";
import { parseTextToDocument } from "../parseTextToDocument";

describe("stored note document", () => {
  test.each([
    ["a new note", NEW_NOTE_CONTENT],
    ["an empty object with white space", " { } "],
    ["a note emptied in the editor", '{"type":"doc","content":[{"type":"paragraph"}]}'],
  ])("%s loads as the empty document", (_name, stored) => {
    expect(loadNoteDocument(stored)).toEqual(emptyNoteDocument());
  });

  test("a document with text loads as stored", () => {
    const stored = '{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"hi"}]}]}';
    expect(loadNoteDocument(stored)).toEqual(JSON.parse(stored));
  });

  test("text that is not JSON is refused", () => {
    expect(() => loadNoteDocument("not json")).toThrow(SyntaxError);
  });

  test("stores compact JSON with keys in the order type, attrs, content, marks, text", () => {
    const scrambled = {
      content: [
        { content: [{ text: "a", marks: [{ attrs: { class: null, rel: "r", target: "t", href: "h" }, type: "link" }], type: "text" }], type: "heading", attrs: { level: 2 } },
      ],
      type: "doc",
    };
    expect(storeNoteDocument(scrambled)).toBe(
      '{"type":"doc","content":[{"type":"heading","attrs":{"level":2},"content":[{"type":"text","marks":[{"type":"link","attrs":{"class":null,"rel":"r","target":"t","href":"h"}}],"text":"a"}]}]}',
    );
  });

  test("a document read from HTML stores and loads back unchanged", () => {
    const document = parseTextToDocument('<h2>T</h2><p><a href="https://x.org"><b>l</b></a> and <code>c</code></p><ol start="4"><li>i</li></ol>');
    const stored = storeNoteDocument(document);
    expect(stored).toBe(JSON.stringify(document));
    expect(loadNoteDocument(stored)).toEqual(document);
  });
});
