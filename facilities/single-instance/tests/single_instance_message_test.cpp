/*
 * Table-driven tests for the pure helpers of the single-instance channel. One test checks how
 * socket_path builds a socket path from a directory and an app identifier. The others check that
 * encode_message and decode_message round-trip argument lists and that decode_message rejects
 * bytes that are not UTF-8.
 */
#include "single_instance_message.hpp"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace single_instance {
namespace {

// Both '-' and '.' become '_', while case, digits and '_' are kept. A separator is added when the
// directory lacks a trailing slash, as in the "/run/x" case.
TEST(SocketPath, IsTheIdentifierWithDashesAndDotsTurnedIntoUnderscores) {
  struct Case {
    std::string directory, identifier, expected;
  };
  for (const auto& c : std::vector<Case>{
           {"/tmp/", "com.jotspark", "/tmp/com_jotspark_si.sock"},
           {"/tmp/", "a-b", "/tmp/a_b_si.sock"},
           {"/tmp/", "a.b", "/tmp/a_b_si.sock"},
           {"/tmp/", "a_b", "/tmp/a_b_si.sock"},
           {"/tmp/", "Com.Jot-Spark2", "/tmp/Com_Jot_Spark2_si.sock"},
           {"/run/x", "com.jotspark", "/run/x/com_jotspark_si.sock"},
       }) {
    EXPECT_EQ(socket_path(c.directory, c.identifier), c.expected) << c.identifier;
  }
}

// The arguments are joined with one NUL between them and none at the end, so trailing empty
// arguments leave a trailing NUL and {""} encodes to "". The ""s literals keep their embedded
// NULs, which a plain char pointer would cut off.
TEST(Message, JoinsArgumentsWithSingleNulBytesAndSplitsThemBack) {
  struct Case {
    std::vector<std::string> arguments;
    std::string bytes;
  };
  for (const auto& c : std::vector<Case>{
           {{"/usr/bin/jotspark", "A", "B"}, "/usr/bin/jotspark\0A\0B"s},
           {{"/usr/bin/jotspark"}, "/usr/bin/jotspark"},
           {{"jotspark", "", "B", ""}, "jotspark\0\0B\0"s},
           {{""}, ""},
           {{"jotspark", "jotspark://notion.login-callback#access_token=a&b=c", "é 😀"},
            "jotspark\0jotspark://notion.login-callback#access_token=a&b=c\0é 😀"s},
       }) {
    EXPECT_EQ(encode_message(c.arguments), c.bytes);
    EXPECT_EQ(decode_message(c.bytes), c.arguments);
  }
}

// Each string holds at least one sequence that is not valid UTF-8. decode_message rejects the
// whole message rather than returning a partial list.
TEST(Message, BytesThatAreNotUtf8GiveNoArgumentList) {
  for (const auto& bytes : {"jotspark\0\xff"s, "\xc3"s, "a\xed\xa0\x80"s /* a surrogate */, "\xc0\xaf"s /* overlong */}) {
    EXPECT_FALSE(decode_message(bytes).has_value()) << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace single_instance
