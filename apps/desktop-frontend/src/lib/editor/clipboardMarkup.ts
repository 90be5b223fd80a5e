import { Extension } from "@tiptap/core";
import { Plugin, PluginKey } from "@tiptap/pm/state";

// What copied markup holds that the note has no node for is rewritten into what keeps its text
// apart and whole, before the editor's paste reads it:
// - a table becomes one paragraph per row (and one for its caption), its cells separated by
//   CELL_SEPARATOR;
// - a definition list becomes one paragraph (or block group) per term and per definition;
// - inside pre, a line break element and every line held in an element of its own (highlighted
//   code) becomes a line feed, and a language named on the pre itself ("language-x", "lang-x",
//   "brush: x") is put where the code block reads it, on the first element inside.

export const CELL_SEPARATOR = " | ";

const BLOCK_TAGS = new Set(["ADDRESS", "ARTICLE", "ASIDE", "BLOCKQUOTE", "DIV", "DL", "FIGURE", "FOOTER", "H1", "H2", "H3", "H4", "H5", "H6", "HEADER", "HR", "LI", "OL", "P", "PRE", "SECTION", "TABLE", "UL"]);
// Elements whose content may stand in a paragraph once their own box is gone.
const UNWRAPPED_IN_CELLS = new Set(["DIV", "P", "H1", "H2", "H3", "H4", "H5", "H6", "SECTION", "SPAN"]);

function hasBlocks(element: Element): boolean {
  return [...element.children].some((child) => BLOCK_TAGS.has(child.tagName));
}

// A cell's content as inline content: paragraphs and similar boxes give their children, apart.
function cellContent(cell: Element): Node[] {
  const nodes: Node[] = [];
  for (const child of [...cell.childNodes]) {
    if (child instanceof Element && UNWRAPPED_IN_CELLS.has(child.tagName) && !hasBlocks(child)) {
      if (nodes.length > 0) nodes.push(cell.ownerDocument.createTextNode(" "));
      nodes.push(...child.childNodes);
    } else {
      nodes.push(child);
    }
  }
  return nodes;
}

function rowsOf(table: Element): Element[] {
  // Rows of this table only, not of a table nested in one of its cells.
  return [...table.querySelectorAll("tr")].filter((row) => row.closest("table") === table);
}

function tableToParagraphs(table: Element): void {
  const document = table.ownerDocument;
  const paragraphs: Element[] = [];
  const caption = [...table.children].find((child) => child.tagName === "CAPTION");
  if (caption) {
    const paragraph = document.createElement("p");
    paragraph.append(...cellContent(caption));
    paragraphs.push(paragraph);
  }
  for (const row of rowsOf(table)) {
    const paragraph = document.createElement("p");
    const cells = [...row.children].filter((cell) => cell.tagName === "TD" || cell.tagName === "TH");
    cells.forEach((cell, index) => {
      if (index > 0) paragraph.append(CELL_SEPARATOR);
      paragraph.append(...cellContent(cell));
    });
    paragraphs.push(paragraph);
  }
  table.replaceWith(...paragraphs);
}

// Terms and definitions, in a list or not, become blocks where they stand; whatever else a list
// holds stays.
function termsToBlocks(document: Document): void {
  for (const entry of document.querySelectorAll("dt, dd")) {
    const block = document.createElement(hasBlocks(entry) ? "div" : "p");
    block.append(...entry.childNodes);
    entry.replaceWith(block);
  }
  for (const list of document.querySelectorAll("dl")) list.replaceWith(...list.childNodes);
}

// Elements that hold a line of their own: blocks, and (as browsers copy highlighted code) elements
// whose style displays them as blocks.
const LINE_TAGS = new Set(["DIV", "P", "LI", "TR"]);
const LINE_DISPLAYS = new Set(["block", "flex", "grid", "list-item", "table-row"]);

function isLine(element: Element): boolean {
  return LINE_TAGS.has(element.tagName) || LINE_DISPLAYS.has((element as HTMLElement).style?.display ?? "");
}

const TABLE_PART_FIRST = /^\s*(?:<meta[^>]*>\s*)*<(?:tr|td|th|thead|tbody|tfoot|caption)\b/i;

const PRE_LANGUAGE = /(?:^|\s)(?:language-|lang-)(\S+)|brush:\s*([^\s;]+)/;

function codeLines(pre: Element): void {
  const document = pre.ownerDocument;
  for (const lineBreak of [...pre.querySelectorAll("br")]) lineBreak.replaceWith("\n");
  // A line in an element of its own starts on a new line, unless a line feed already ends the
  // text before it; the element itself goes, so that the code block holds all its lines.
  const texts = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
  for (const line of [...pre.querySelectorAll("*")].filter(isLine)) {
    texts.currentNode = line;
    let before = texts.previousNode();
    while (before !== null && before.nodeValue === "") before = texts.previousNode();
    if (before !== null && !before.nodeValue!.endsWith("\n")) line.before("\n");
    line.replaceWith(...line.childNodes);
  }
  const named = PRE_LANGUAGE.exec(pre.getAttribute("class") ?? "");
  const language = named?.[1] ?? named?.[2];
  const first = pre.firstElementChild;
  if (language === undefined || [...(first?.classList ?? [])].some((name) => name.startsWith("language-"))) return;
  // The code block reads its language from the first element inside pre.
  const marker = document.createElement("code");
  marker.className = `language-${language.toLowerCase()}`;
  pre.prepend(marker);
}

// Rewrites clipboard HTML as described above; markup without tables, lists of terms or code is
// returned as it came.
export function normaliseClipboardHtml(html: string): string {
  if (!/<(?:table|t[rdh]|dl|d[td]|pre)\b/i.test(html)) return html;
  // Cells or rows copied without their table would lose their boxes to the HTML parser.
  const document = new DOMParser().parseFromString(TABLE_PART_FIRST.test(html) ? `<table>${html}</table>` : html, "text/html");
  for (const pre of [...document.querySelectorAll("pre")]) codeLines(pre);
  // Inner tables first, so that an outer cell holds their rows as paragraphs.
  for (const table of [...document.querySelectorAll("table")].reverse()) tableToParagraphs(table);
  termsToBlocks(document);
  return document.head.innerHTML + document.body.innerHTML;
}

// The editor's paste (and clipboard capture, which reads HTML as the paste does) rewrites copied
// markup first.
export const ClipboardMarkup = Extension.create({
  name: "clipboardMarkup",
  addProseMirrorPlugins() {
    return [new Plugin({ key: new PluginKey("clipboardMarkup"), props: { transformPastedHTML: normaliseClipboardHtml } })];
  },
});
