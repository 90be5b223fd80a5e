import type { AnyExtension, Attributes } from "@tiptap/core";
import { Bold } from "@tiptap/extension-bold";
import { Code } from "@tiptap/extension-code";
import { Italic } from "@tiptap/extension-italic";
import { Link } from "@tiptap/extension-link";
import { OrderedList, TaskItem, TaskList } from "@tiptap/extension-list";
import { Strike } from "@tiptap/extension-strike";
import { StarterKit } from "@tiptap/starter-kit";
import { isAllowedLinkAddress } from "./linkAddress";

function isBoldWeight(value: string): boolean {
  return value === "bold" || value === "bolder" || (/^\d+$/.test(value) && Number(value) >= 500);
}

const NoteBold = Bold.extend({
  parseHTML() {
    return [
      { tag: "strong" },
      { tag: "b", getAttrs: (node) => (node as HTMLElement).style.fontWeight !== "normal" && null },
      { style: "font-weight", getAttrs: (value) => isBoldWeight(value as string) && null },
    ];
  },
});

const NoteItalic = Italic.extend({
  parseHTML() {
    return [
      { tag: "em" },
      { tag: "i", getAttrs: (node) => (node as HTMLElement).style.fontStyle !== "normal" && null },
      { style: "font-style=italic" },
    ];
  },
});

// A note's link carries exactly href, target, rel and class; the kit's "title" is not part of it.
const NoteLink = Link.extend({
  addAttributes() {
    const attributes: Attributes = { ...this.parent?.() };
    delete attributes.title;
    return attributes;
  },
  parseHTML() {
    // An address that is not allowed (javascript:, data:, file:) leaves plain text behind.
    return [{ tag: "a[href]", getAttrs: (dom) => isAllowedLinkAddress((dom as HTMLElement).getAttribute("href")) && null }];
  },
  // A click on a link is the page's to open: the link carries target "_blank", which the page
  // hands to the default browser. The editor itself opens nothing.
}).configure({ isAllowedUri: (url) => isAllowedLinkAddress(url), openOnClick: false });

// Code text carries no bold, italic or strike, but may be a link (an API reference's name).
const NoteCode = Code.extend({ excludes: "bold italic strike" });

function readListStart(value: string | null): number {
  const start = value === null ? 1 : Number.parseInt(value, 10);
  // A start that is not a number would otherwise be stored as null.
  return Number.isNaN(start) ? 1 : start;
}

// Only "start": the kit's numbering-style attribute is not part of a note.
const NoteOrderedList = OrderedList.extend({
  addAttributes() {
    return {
      start: { default: 1, parseHTML: (element) => readListStart(element.getAttribute("start")) },
    };
  },
});

// An item without data-checked counts as ticked, as does data-checked="true".
const NoteTaskItem = TaskItem.extend({
  addAttributes() {
    return {
      checked: {
        default: false,
        keepOnSplit: false,
        parseHTML: (element) => {
          const checked = element.getAttribute("data-checked");
          return checked === null || checked === "true";
        },
        renderHTML: (attributes) => ({ "data-checked": attributes.checked }),
      },
    };
  },
});

export type NoteExtensionOptions = {
  // The note editor lets task lists nest; clipboard capture keeps task items to paragraphs.
  nestedTaskItems?: boolean;
};

// The one definition of the note document's nodes and marks. The kit supplies the nodes and its
// editing helpers (history, drop and gap cursors, list keys), none of which adds to the document;
// the kit's underline and trailing paragraph would, so they stay out. The marks are listed here
// because their order is the order a text node stores them in: link, bold, code, italic, strike.
export function createNoteExtensions({ nestedTaskItems = true }: NoteExtensionOptions = {}): AnyExtension[] {
  return [
    StarterKit.configure({
      bold: false,
      code: false,
      italic: false,
      link: false,
      strike: false,
      underline: false,
      orderedList: false,
      trailingNode: false,
      // Changes less than 500 ms apart form one undo step; at most 100 steps are kept.
      undoRedo: { depth: 100, newGroupDelay: 500 },
    }),
    NoteLink,
    NoteBold,
    NoteCode,
    NoteItalic,
    Strike,
    NoteOrderedList,
    TaskList,
    NoteTaskItem.configure({ nested: nestedTaskItems }),
  ];
}
