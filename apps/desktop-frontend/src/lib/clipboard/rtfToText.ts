// The text of an RTF document, one entry per paragraph. Formatting, fonts, colours, pictures and
// the document's other side tables are left out; what a reader sees as text is kept, with the
// characters its code page and Unicode escapes stand for.

// Groups that hold no text of the document.
const SKIPPED_DESTINATIONS = new Set([
  "colortbl",
  "stylesheet",
  "listtable",
  "listoverridetable",
  "revtbl",
  "rsidtbl",
  "info",
  "pict",
  "object",
  "header",
  "headerl",
  "headerr",
  "headerf",
  "footer",
  "footerl",
  "footerr",
  "footerf",
  "footnote",
  "filetbl",
  "xmlnstbl",
  "themedata",
  "colorschememapping",
  "latentstyles",
  "datastore",
  "fldinst",
]);

// Control words that end a paragraph or a line; both start a new paragraph of the note.
const BREAKS = new Set(["par", "line", "row", "sect", "page"]);

const SYMBOLS: Record<string, string> = {
  tab: "\t",
  cell: "\t",
  emdash: "\u2014",
  endash: "\u2013",
  emspace: "\u2003",
  enspace: "\u2002",
  qmspace: "\u2005",
  bullet: "\u2022",
  lquote: "\u2018",
  rquote: "\u2019",
  ldblquote: "\u201c",
  rdblquote: "\u201d",
};

const CONTROL_SYMBOLS: Record<string, string> = {
  "\\": "\\",
  "{": "{",
  "}": "}",
  "~": "\u00a0",
  _: "\u2011",
  "-": "",
};

type Decode = (bytes: number[]) => string;

// Windows-1252 at 0x80–0x9F (some decoders read these as Latin-1 control characters).
const WINDOWS_1252_HIGH =
  "\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f" +
  "\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178";

// RTF's usual code page.
const decodeWindows1252: Decode = (bytes) =>
  bytes.map((byte) => (byte >= 0x80 && byte < 0xa0 ? WINDOWS_1252_HIGH[byte - 0x80]! : String.fromCharCode(byte))).join("");

// Code pages the web view decodes; any other falls back to Windows-1252.
function makeCodePageDecoder(codePage: number): Decode {
  const labels: Record<number, string> = { 932: "shift_jis", 936: "gbk", 949: "euc-kr", 950: "big5", 10000: "macintosh", 65001: "utf-8" };
  if (codePage === 1252) return decodeWindows1252;
  try {
    const decoder = new TextDecoder(labels[codePage] ?? `windows-${codePage}`);
    return (bytes) => decoder.decode(new Uint8Array(bytes));
  } catch {
    return decodeWindows1252;
  }
}

const decoders = new Map<number, Decode>();

function codePageDecoder(codePage: number): Decode {
  let decode = decoders.get(codePage);
  if (decode === undefined) {
    decode = makeCodePageDecoder(codePage);
    decoders.set(codePage, decode);
  }
  return decode;
}

// The code page of a font's \fcharset; the others (0 ANSI, 1 default, 2 symbol, …) write in the
// document's own code page.
const CODE_PAGE_OF_CHARSET: Record<number, number> = {
  77: 10000,
  128: 932,
  129: 949,
  134: 936,
  136: 950,
  161: 1253,
  162: 1254,
  163: 1258,
  177: 1255,
  178: 1256,
  186: 1257,
  204: 1251,
  222: 874,
  238: 1250,
};

interface GroupState {
  skip: boolean;
  // Inside the font table, where \f and \fcharset define fonts instead of choosing one.
  fontTable: boolean;
  // The font chosen with \f; the document's default font until then.
  font: number | undefined;
  // Characters that stand in for each \u character, for readers without Unicode.
  unicodeSkip: number;
}

export function rtfToParagraphs(rtf: string): string[] {
  let text = "";
  let documentDecode = decodeWindows1252;
  // Font number to the code page its \fcharset names.
  const fontCodePages = new Map<number, number>();
  let defaultFont: number | undefined;
  let definedFont: number | undefined;
  let bytes: number[] = [];
  let state: GroupState = { skip: false, fontTable: false, font: undefined, unicodeSkip: 1 };
  const stack: GroupState[] = [];
  // Stand-in characters still to drop after a \u character.
  let toDrop = 0;
  // Set right after "{\*": the group is skipped unless this reader knows it, and it knows none.
  let ignorableGroup = false;

  const flushBytes = () => {
    if (bytes.length === 0) return;
    const codePage = fontCodePages.get(state.font ?? defaultFont ?? -1);
    if (!state.skip) text += (codePage === undefined ? documentDecode : codePageDecoder(codePage))(bytes);
    bytes = [];
  };
  const emit = (value: string) => {
    flushBytes();
    if (toDrop > 0) {
      toDrop -= 1;
      return;
    }
    if (!state.skip) text += value;
  };

  let i = 0;
  while (i < rtf.length) {
    const ch = rtf[i]!;
    if (ch === "{") {
      flushBytes();
      stack.push(state);
      state = { ...state };
      toDrop = 0;
      i += 1;
      continue;
    }
    if (ch === "}") {
      flushBytes();
      state = stack.pop() ?? state;
      toDrop = 0;
      i += 1;
      continue;
    }
    if (ch === "\r" || ch === "\n") {
      i += 1;
      continue;
    }
    if (ch !== "\\") {
      emit(ch);
      i += 1;
      continue;
    }

    const next = rtf[i + 1] ?? "";
    if (/[a-zA-Z]/.test(next)) {
      const match = /^([a-zA-Z]{1,32})(-?\d{1,10})? ?/.exec(rtf.slice(i + 1, i + 48))!;
      const word = match[1]!;
      const parameter = match[2] === undefined ? undefined : Number(match[2]);
      i += 1 + match[0].length;
      if (ignorableGroup) {
        ignorableGroup = false;
        state.skip = true;
      }
      if (word === "fonttbl") {
        state.skip = true;
        state.fontTable = true;
      } else if (state.fontTable && word === "f") {
        definedFont = parameter;
      } else if (state.fontTable && word === "fcharset" && definedFont !== undefined && parameter !== undefined) {
        const codePage = CODE_PAGE_OF_CHARSET[parameter];
        if (codePage !== undefined) fontCodePages.set(definedFont, codePage);
      } else if (word === "f") {
        flushBytes();
        state.font = parameter;
      } else if (word === "deff") {
        flushBytes();
        defaultFont = parameter;
      } else if (SKIPPED_DESTINATIONS.has(word)) {
        flushBytes();
        state.skip = true;
      } else if (word === "ansicpg" && parameter !== undefined) {
        flushBytes();
        documentDecode = codePageDecoder(parameter);
      } else if (word === "mac") {
        flushBytes();
        documentDecode = codePageDecoder(10000);
      } else if (word === "uc" && parameter !== undefined) {
        state.unicodeSkip = Math.max(0, parameter);
      } else if (word === "u" && parameter !== undefined) {
        // Writers put the stand-ins right after the \u character; a \u in their place is kept.
        toDrop = 0;
        emit(String.fromCharCode(parameter < 0 ? parameter + 65536 : parameter));
        toDrop = state.unicodeSkip;
      } else if (word === "bin" && parameter !== undefined) {
        i += Math.max(0, parameter);
      } else if (BREAKS.has(word)) {
        emit("\n");
      } else if (Object.hasOwn(SYMBOLS, word)) {
        emit(SYMBOLS[word]!);
      } else if (toDrop > 0) {
        // A control word counts as one stand-in character.
        toDrop -= 1;
      }
      continue;
    }

    i += 2;
    if (next === "*") {
      ignorableGroup = true;
    } else if (next === "'") {
      const hex = rtf.slice(i, i + 2);
      i += 2;
      if (!/^[0-9a-fA-F]{2}$/.test(hex)) continue;
      if (toDrop > 0) {
        toDrop -= 1;
        continue;
      }
      bytes.push(parseInt(hex, 16));
    } else if (next === "\r" || next === "\n") {
      emit("\n");
    } else if (Object.hasOwn(CONTROL_SYMBOLS, next)) {
      const symbol = CONTROL_SYMBOLS[next]!;
      if (symbol === "") continue;
      emit(symbol);
    }
  }
  flushBytes();

  const paragraphs = text.split("\n");
  // The last paragraph mark ends the text; it starts no empty paragraph.
  if (paragraphs.length > 1 && paragraphs.at(-1) === "") paragraphs.pop();
  return paragraphs;
}
