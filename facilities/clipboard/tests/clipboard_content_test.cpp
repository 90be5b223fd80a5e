/*
 * Table-driven tests of the clipboard content helpers. Each case pairs input bytes or a target
 * list with the expected result, and failures print the case's name or targets.
 */
#include "clipboard_content.hpp"

#include <gtest/gtest.h>

namespace clipboard {
namespace {

TEST(DecodeMarkup, ReadsUtf8AndUtf16WithAByteOrderMarkAndReplacesWhatIsBroken) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string text;
  };
  // Inputs containing NUL are built with an explicit length, because a plain string literal would
  // end at the first NUL.
  for (const auto& c : std::vector<Case>{
           {"UTF-8", "<p>gr\xC3\xBC\xC3\x9F</p>", "<p>gr\xC3\xBC\xC3\x9F</p>"},
           {"UTF-8 with its mark", "\xEF\xBB\xBF<b>x</b>", "<b>x</b>"},
           {"UTF-16LE", std::string("\xFF\xFE<\0b\0>\0\xFC\0", 10), "<b>\xC3\xBC"},
           {"UTF-16BE", std::string("\xFE\xFF\0<\0b\0>\0\xFC", 10), "<b>\xC3\xBC"},
           {"UTF-16LE surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
           {"UTF-16LE lone surrogate", std::string("\xFF\xFE\x3D\xD8<\0", 6), "\xEF\xBF\xBD<"},
           {"UTF-16LE odd byte at the end", std::string("\xFF\xFEo\0k", 5), "o\xEF\xBF\xBD"},
           {"UTF-16LE ending in NUL", std::string("\xFF\xFEo\0k\0\0\0", 8), "ok"},
           {"invalid UTF-8", "a\xC3(b\xFF", "a\xEF\xBF\xBD(b\xEF\xBF\xBD"},
           {"trailing NUL", std::string("<i>a</i>\0", 9), "<i>a</i>"},
           {"empty", "", ""},
       }) {
    EXPECT_EQ(decode_markup(c.bytes), c.text) << c.name;
  }
}

// Covers RTF that is already ASCII with its own escapes, Unicode RTF, and code-page RTF with and
// without a UTF-8 mark; each high byte of code-page RTF should come back as an escape.
TEST(DecodeRtf, KeepsUnicodeRtfAndWritesTheBytesOfCodePageRtfAsEscapes) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{
           {"ASCII", "{\\rtf1 caf\\'e9}", "{\\rtf1 caf\\'e9}"},
           {"UTF-8", "{\\rtf1 gr\xC3\xBC\xC3\x9F}", "{\\rtf1 gr\xC3\xBC\xC3\x9F}"},
           {"UTF-16LE", std::string("\xFF\xFE{\0\xFC\0}\0", 8), "{\xC3\xBC}"},
           {"Windows-1250", "{\\rtf1\\ansi\\ansicpg1250 P\xF8\xEDli\x9A}", "{\\rtf1\\ansi\\ansicpg1250 P\\'f8\\'edli\\'9a}"},
           {"Windows-1252 with UTF-8's mark", "\xEF\xBB\xBF{caf\xE9}", "{caf\\'e9}"},
           {"code page bytes and a trailing NUL", std::string("{\xE9}\0", 4), "{\\'e9}"},
       }) {
    EXPECT_EQ(decode_rtf(c.bytes), c.text) << c.name;
  }
}

// The second case lists "text/richtext" before "application/rtf", yet preference order picks
// "application/rtf". "TARGETS" alone counts as no type.
TEST(Targets, HtmlRtfAndTextAreRecognisedByTheirTypes) {
  struct Case {
    std::vector<std::string> targets;
    bool html;
    std::string rtf;
    bool text;
  };
  for (const auto& c : std::vector<Case>{
           {{"TARGETS", "text/html"}, true, "", false},
           {{"TARGETS", "text/richtext", "application/rtf"}, false, "application/rtf", false},
           {{"text/richtext"}, false, "text/richtext", false},
           {{"text/rtf", "application/rtf", "UTF8_STRING"}, false, "text/rtf", true},
           {{"STRING"}, false, "", true},
           {{"text/plain;charset=UTF-8"}, false, "", true},
           {{"TEXT"}, false, "", true},
           {{"image/png", "text/uri-list"}, false, "", false},
           {{}, false, "", false},
       }) {
    // `PrintToString` shows the whole target list when a check fails.
    EXPECT_EQ(offers_html(c.targets), c.html) << testing::PrintToString(c.targets);
    EXPECT_EQ(rtf_target(c.targets), c.rtf) << testing::PrintToString(c.targets);
    EXPECT_EQ(offers_text(c.targets), c.text) << testing::PrintToString(c.targets);
  }
}

}  // namespace
}  // namespace clipboard
