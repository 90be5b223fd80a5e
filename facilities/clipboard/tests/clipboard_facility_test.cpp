/*
 * Tests the page's clipboard commands over a fake clipboard that answers at once from a fixed map
 * of type to bytes. ClipboardOnFakePlatform builds an app with ClipboardFacility and
 * ClipboardManagerFacility, both made from one source factory, and starts it. Each call invokes a
 * command in a window and drains the platform so the reply arrives before the answer is read. The
 * cases cover which kinds are reported and read, which RTF type wins, how HTML given as UTF-16,
 * broken text and RTF bytes outside ASCII come back, the size limit, and a command that is not
 * registered.
 */
#include "clipboard.hpp"

#include <map>

#include <gtest/gtest.h>
#include <webshell_testing/test_app.hpp>

#include "clipboard_content.hpp"

namespace clipboard {
namespace {

using nlohmann::json;
using webshell::testing::PageAnswer;
using webshell::testing::TestApp;

// A clipboard that offers `offered` (type → bytes) and answers at once.
class FakeSource final : public ClipboardSource {
 public:
  explicit FakeSource(std::map<std::string, std::string> offered) : offered_(std::move(offered)) {}

  // Lists the offered types in the map's sorted order and answers before returning, so a command
  // never waits on this source.
  void request_targets(TargetsDone done) override {
    std::vector<std::string> targets;
    for (const auto& [target, bytes] : offered_) targets.push_back(target);
    done(std::move(targets));
  }
  // A type that is not offered answers with no bytes rather than empty bytes.
  void request_bytes(const std::string& target, BytesDone done) override {
    auto found = offered_.find(target);
    done(found == offered_.end() ? std::nullopt : std::optional<std::string>(found->second));
  }
  // Only UTF8_STRING counts as text here, so a map without that key offers no text to read_text.
  void request_text(BytesDone done) override { request_bytes("UTF8_STRING", std::move(done)); }

 private:
  std::map<std::string, std::string> offered_;
};

struct ClipboardOnFakePlatform {
  // Starting right after building means every call below runs against live facilities.
  explicit ClipboardOnFakePlatform(std::map<std::string, std::string> offered) : test(build(std::move(offered))) {
    test.start();
  }

  static TestApp build(std::map<std::string, std::string> offered) {
    webshell::AppBuilder builder;
    // The factory captures the map by value, so each facility gets its own FakeSource over the
    // same content.
    auto source = [offered] { return std::make_unique<FakeSource>(offered); };
    builder.add_facility(std::make_unique<ClipboardFacility>(source));
    builder.add_facility(std::make_unique<ClipboardManagerFacility>(source));
    return webshell::testing::build_app_with_context(std::move(builder), app_context::build_app_context());
  }

  PageAnswer call(const std::string& command, const std::string& window = "main") {
    auto answer = test.window(window).invoke(command);
    // The reply may be settled on the platform's queue, so draining comes before reading the
    // answer.
    test.platform->drain();
    EXPECT_TRUE(answer->has_value()) << command;
    // A command that never answered has already failed the expectation above and reads as an empty
    // PageAnswer.
    return answer->value_or(PageAnswer{});
  }

  TestApp test;
};

TEST(ClipboardCommands, AnswerWhatTheClipboardOffers) {
  struct Case {
    std::map<std::string, std::string> offered;
    std::string command;
    json value;  // null: the call fails with "No string found"
  };
  // HTML and text are offered together, so each read must pick its own type out of the same
  // clipboard.
  const std::map<std::string, std::string> html_and_text = {{"text/html", "<b>x</b>"}, {"UTF8_STRING", "x"}};
  // Both RTF types are offered, and the map lists application/rtf first; text/rtf still wins, so
  // the preference does not follow the map's order.
  const std::map<std::string, std::string> two_rtf = {{"application/rtf", "{\\rtf1 b}"}, {"text/rtf", "{\\rtf1 a}"}};
  // Bytes that are not valid UTF-8 come back with the replacement character, and RTF bytes outside
  // ASCII come back as RTF hex escapes.
  for (const auto& c : std::vector<Case>{
           {html_and_text, "clipboard|has_html", true},
           {html_and_text, "clipboard|has_rtf", false},
           {html_and_text, "clipboard|has_text", true},
           {html_and_text, "clipboard|read_html", "<b>x</b>"},
           {html_and_text, "clipboard|read_text", "x"},
           {html_and_text, "clipboard_manager|read_text", "x"},
           {html_and_text, "clipboard|read_rtf", nullptr},
           {two_rtf, "clipboard|has_rtf", true},
           {two_rtf, "clipboard|read_rtf", "{\\rtf1 a}"},  // text/rtf is preferred
           {two_rtf, "clipboard|read_html", nullptr},
           {two_rtf, "clipboard|read_text", nullptr},
           {{{"text/html", std::string("\xFF\xFEh\0i\0", 6)}}, "clipboard|read_html", "hi"},
           {{{"UTF8_STRING", "a\xFF"}}, "clipboard|read_text", "a\xEF\xBF\xBD"},
           {{{"text/rtf", "{\\rtf1\\ansicpg1251 \xCF\xF0}"}}, "clipboard|read_rtf", "{\\rtf1\\ansicpg1251 \\'cf\\'f0}"},
           {{}, "clipboard|has_text", false},
       }) {
    // A fresh app per case, so no case sees what another offered.
    ClipboardOnFakePlatform clipboard(c.offered);
    const PageAnswer answer = clipboard.call(c.command);
    if (c.value.is_null()) {
      EXPECT_FALSE(answer.ok) << c.command;
      EXPECT_EQ(answer.error, "No string found") << c.command;
    } else {
      EXPECT_TRUE(answer.ok) << c.command << ": " << answer.error;
      EXPECT_EQ(answer.value, c.value) << c.command;
    }
  }
}

TEST(ClipboardCommands, ContentOverTheLimitIsRefusedSayingSo) {
  // Exactly kMaxContentBytes must still be read; one byte more must be refused.
  const std::string at_limit(kMaxContentBytes, 'a');
  for (const char* command : {"clipboard|read_html", "clipboard|read_rtf", "clipboard|read_text"}) {
    // All three types are offered, so each command finds its own kind and only the size decides.
    ClipboardOnFakePlatform fits({{"text/html", at_limit}, {"text/rtf", at_limit}, {"UTF8_STRING", at_limit}});
    EXPECT_TRUE(fits.call(command).ok) << command;
    ClipboardOnFakePlatform too_large(
        {{"text/html", at_limit + "b"}, {"text/rtf", at_limit + "b"}, {"UTF8_STRING", at_limit + "b"}});
    const PageAnswer refused = too_large.call(command);
    EXPECT_FALSE(refused.ok) << command;
    // 4194305 is the 4194304 bytes of 4 MiB plus the one extra "b", so kMaxContentBytes is exactly
    // 4 MiB.
    EXPECT_NE(refused.error.find("is too large (4194305 bytes; the limit is 4 MiB)"), std::string::npos) << refused.error;
  }
}

// A write command is not registered, although text is on the clipboard: the app answers that the
// command does not exist.
TEST(ClipboardCommands, TheOtherGrantedOperationsAreNotOffered) {
  ClipboardOnFakePlatform clipboard(std::map<std::string, std::string>{{"UTF8_STRING", "x"}});
  const PageAnswer answer = clipboard.call("clipboard|write_text");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "Command write_text not found");
}

}  // namespace
}  // namespace clipboard
