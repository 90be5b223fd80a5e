import { generateHTML, generateJSON } from "@tiptap/core";
import { describe, expect, test } from "vitest";
import { isAllowedLinkAddress } from "../linkAddress";
import { createNoteExtensions } from "../noteExtensions";

const extensions = createNoteExtensions();

const addresses: [address: string, allowed: boolean][] = [
  ["http://example.com", true],
  ["https://example.com/a?b#c", true],
  ["HTTPS://EXAMPLE.COM", true],
  ["ftp://files.example.com", true],
  ["ftps://files.example.com", true],
  ["mailto:someone@example.com", true],
  ["tel:+4912345", true],
  ["callto:someone", true],
  ["sms:+4912345", true],
  ["cid:part1", true],
  ["xmpp:someone@example.com", true],
  ["", true],
  [" \t\n", true],
  ["/relative/path", true],
  ["#fragment", true],
  ["?query=1", true],
  ["example.com", true],
  ["example.com/page:1", true],
  ["javascript:alert(1)", false],
  ["JavaScript:alert(1)", false],
  ["java\tscript:alert(1)", false],
  ["java\nscript:alert(1)", false],
  ["\u0001javascript:alert(1)", false],
  ["\u001fjavascript:alert(1)", false],
  ["  javascript:alert(1)", false],
  ["\u2028javascript:alert(1)", false],
  ["javascript\u0007:alert(1)", false],
  ["vbscript:msgbox(1)", false],
  ["data:text/html,<script>alert(1)</script>", false],
  ["file:///etc/passwd", false],
  ["example.com:8080", false],
  ["httpx://example.com", false],
];

describe("allowed link addresses", () => {
  test.each(addresses)("%j allowed: %s", (address, allowed) => {
    expect(isAllowedLinkAddress(address)).toBe(allowed);
  });

  test.each(addresses)("a link element to %j is a link only when allowed (%s)", (address, allowed) => {
    const paragraph = generateJSON(`<p><a href="${address.replaceAll('"', "&quot;")}">click</a></p>`, extensions).content[0];
    const [node] = paragraph.content;
    expect(node.text).toBe("click");
    if (allowed) expect(node.marks).toEqual([{ type: "link", attrs: expect.objectContaining({ href: address }) }]);
    else expect(node).not.toHaveProperty("marks");
  });

  test("a stored link whose address is not allowed is written with an empty href", () => {
    const html = generateHTML(
      {
        type: "doc",
        content: [{ type: "paragraph", content: [{ type: "text", marks: [{ type: "link", attrs: { href: "javascript:alert(1)" } }], text: "x" }] }],
      },
      extensions,
    );
    expect(html).toBe('<p><a target="_blank" rel="noopener noreferrer nofollow" href="">x</a></p>');
  });
});
