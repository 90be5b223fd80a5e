/*
 * Tests list_notation case by case for quoting and escaping. It tests second_launch_line for its
 * fixed wording, its single trailing line feed and the cutting of URL secrets after the program
 * path.
 */
#include "handlers.hpp"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace app {
namespace {

TEST(ListNotation, QuotesEachTextAndEscapesWhatCannotBePrinted) {
  struct Case {
    std::vector<std::string> texts;
    std::string expected;
  };
  // Raw strings keep the expected backslashes literal, and the s suffix keeps the NUL case's
  // embedded NUL, where a plain literal would end. Controls, DEL and C1 controls come out as
  // lower-case hex without leading zeros, while letters, CJK and emoji pass as their own bytes.
  for (const auto& c : std::vector<Case>{
           {{}, "[]"},
           {{""}, R"([""])"},
           {{"/usr/bin/jotspark"}, R"(["/usr/bin/jotspark"])"},
           {{"/usr/bin/jotspark", "A", "B"}, R"(["/usr/bin/jotspark", "A", "B"])"},
           {{R"(say "hi")"}, R"(["say \"hi\""])"},
           {{R"(C:\dir\)"}, R"(["C:\\dir\\"])"},
           {{"a\tb\rc\nd"}, R"(["a\tb\rc\nd"])"},
           {{"nul\0here"s}, R"(["nul\0here"])"},
           {{"it's"}, R"(["it's"])"},
           {{"bell\x07 del\x7f c1\xc2\x85"}, R"(["bell\u{7} del\u{7f} c1\u{85}"])"},
           {{"e\xcc\x81"}, R"(["e\u{301}"])"},                    // combining acute accent
           {{"\xcc\x81"}, R"(["\u{301}"])"},                      // a mark on its own
           {{"no\xc2\xa0" "break"}, R"(["no\u{a0}break"])"},      // no-break space
           {{"soft\xc2\xadhyphen"}, R"(["soft\u{ad}hyphen"])"},  // format character
           {{"\xee\x80\x80"}, R"(["\u{e000}"])"},                 // private use
           {{"é ü ß 中文 😀 🚀"}, R"(["é ü ß 中文 😀 🚀"])"},
           {{"jotspark://notion.login-callback#access_token=a&refresh_token=b"},
            R"(["jotspark://notion.login-callback#access_token=a&refresh_token=b"])"},
       }) {
    // PrintToString names the failing case's input, since every case shares this one assertion.
    EXPECT_EQ(list_notation(c.texts), c.expected) << testing::PrintToString(c.texts);
  }
}

TEST(SecondLaunchLine, IsOneLineAroundTheList) {
  // The fixed wording surrounds the list; the second check holds only if the argument's \n is
  // escaped, leaving the final line feed as the only one.
  EXPECT_EQ(second_launch_line({"/usr/bin/jotspark", "jotspark://x"}),
            "a new app instance was opened with [\"/usr/bin/jotspark\", \"jotspark://x\"] and the deep link event "
            "was already triggered\n");
  // Line feeds in an argument cannot break the line.
  EXPECT_EQ(second_launch_line({"a\nb"}).find('\n'), second_launch_line({"a\nb"}).size() - 1);
}

TEST(SecondLaunchLine, UrlsAreCutBeforeTheirQueryOrFragment) {
  struct Case {
    std::vector<std::string> arguments;
    std::string list;
  };
  // Each URL's query and fragment give way to …, whatever the case of its scheme and even inside a
  // longer argument, where text after the URL stays. A URL with neither stays whole, as do
  // arguments without a scheme and the program path.
  for (const auto& c : std::vector<Case>{
           {{"/usr/bin/jotspark", "jotspark://notion.login-callback/#access_token=a&refresh_token=b&provider_token=c"},
            R"(["/usr/bin/jotspark", "jotspark://notion.login-callback/…"])"},
           {{"jotspark", "JotSpark://notion.login-callback?access_token=a#b"}, R"(["jotspark", "JotSpark://notion.login-callback…"])"},
           {{"jotspark", "jotspark://notion.login-callback"}, R"(["jotspark", "jotspark://notion.login-callback"])"},
           {{"jotspark", "jotspark:#"}, R"(["jotspark", "jotspark:…"])"},
           {{"jotspark", "https://example.test/?q=1#f", "x-jotspark://a#b", "see https://h/?t=1 too"},
            R"(["jotspark", "https://example.test/…", "x-jotspark://a…", "see https://h/… too"])"},
           // Other arguments stay as they are, and so does the program path.
           {{"jotspark://odd#program-path", "two words?", "/a/path?#"}, R"(["jotspark://odd#program-path", "two words?", "/a/path?#"])"},
       }) {
    EXPECT_EQ(second_launch_line(c.arguments),
              "a new app instance was opened with " + c.list + " and the deep link event was already triggered\n");
  }
}

}  // namespace
}  // namespace app
