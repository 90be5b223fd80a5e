import { describe, expect, it } from "vitest";
import { rtfToParagraphs } from "../rtfToText";

// What a word processor puts on the clipboard around the text.
const wrap = (body: string) =>
  `{\\rtf1\\ansi\\ansicpg1252\\cocoartf2639{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}` +
  `{\\colortbl;\\red255\\green255\\blue255;}{\\*\\expandedcolortbl;;}` +
  `\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n` +
  `\\pard\\tx566\\pardirnatural\\partightenfactor0\n\\f0\\fs24 \\cf0 ${body}}`;

describe("RTF to text", () => {
  it.each([
    ["paragraphs", wrap("First line\\\nSecond line\\par\nThird\\par\n"), ["First line", "Second line", "Third"]],
    ["bold and italic keep only their text", wrap("a {\\b bold} and \\i italic\\i0  word"), ["a bold and italic word"]],
    ["escaped braces and backslash", wrap("\\{x\\} \\\\ y"), ["{x} \\ y"]],
    ["markup-looking text stays text", wrap("if a<b && c > d"), ["if a<b && c > d"]],
    ["code-page bytes", wrap("caf\\'e9 \\'93quoted\\'94 \\'80"), ["café “quoted” €"]],
    ["another code page", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}", ["Привет"]],
    ["Unicode with stand-ins", wrap("\\uc1 \\u8364? \\u-3913 ?"), ["€ \uf0b7"]],
    ["a surrogate pair", wrap("\\u55357?\\u56832?"), ["😀"]],
    ["stand-ins counted by \\uc", wrap("\\uc2 \\u305 ab\\u305 \\'e9xc"), ["ııc"]],
    ["\\uc0 has no stand-in", wrap("\\uc0 \\u305 ab"), ["ıab"]],
    ["tabs, dashes, quotes", wrap("a\\tab b\\emdash c\\endash d \\lquote e\\rquote  \\ldblquote f\\rdblquote"), ["a\tb—c–d ‘e’ “f”"]],
    ["non-breaking space and optional hyphen", wrap("a\\~b co\\-op"), ["a\u00a0b coop"]],
    ["a line break starts a paragraph", wrap("one\\line two"), ["one", "two"]],
    ["empty paragraphs stay between text", wrap("one\\par\\par two\\par"), ["one", "", "two"]],
    [
      "ignorable and side-table groups are left out",
      "{\\rtf1{\\info{\\title Secret}{\\author Someone}}{\\stylesheet{\\s0 Normal;}}{\\*\\generator Riched20 10.0;}" +
        "{\\*\\unknowndest never shown}{\\pict\\pngblip 89504e47}text}",
      ["text"],
    ],
    ["a field keeps its shown result", wrap('{\\field{\\*\\fldinst{HYPERLINK "https://example.com"}}{\\fldrslt{link text}}} after'), ["link text after"]],
    ["binary data is skipped", "{\\rtf1 a\\bin3 {}\\ b}", ["a b"]],
    ["a table row per paragraph, cells by tabs", wrap("\\trowd a\\cell b\\cell\\row c\\cell d\\cell\\row"), ["a\tb\t", "c\td\t"]],
    ["unbalanced groups and a stray backslash do not throw", "{\\rtf1 {a}} b} c\\", ["a b c"]],
    ["a bad hex escape is dropped with its two characters", wrap("x\\'zzy"), ["xy"]],
    ["nothing but control words", "{\\rtf1\\ansi\\deff0}", [""]],
    [
      "each font's \\fcharset decodes its bytes, in Word's font table form",
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}{\\f1\\froman\\fcharset238{\\*\\panose 02020603050405020304}Times New Roman CE;}" +
        "{\\f2\\fnil\\fcharset204 Arial;}}\\pard\\f1 P\\'f8\\'edli\\'9a \\'9elu\\'9dou\\'e8k\\'fd k\\'f9\\'f2\\f0  caf\\'e9 {\\f2 \\'cf\\'f0\\'e8} \\'e8\\par}",
      ["Příliš žluťoučký kůň café При è"],
    ],
    [
      "the default font's charset holds until a font is chosen, in TextEdit's font table form",
      "{\\rtf1\\ansi\\ansicpg1252\\deff1{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;\\f1\\fnil\\fcharset161 Arial;}\\'e1\\'e2\\f0 \\'e1}",
      ["αβá"],
    ],
  ])("%s", (_case, rtf, paragraphs) => {
    expect(rtfToParagraphs(rtf)).toEqual(paragraphs);
  });
});
