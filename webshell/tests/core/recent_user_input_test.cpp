// A focus that answers a user's input outside the program's windows carries that input's time.

#include <chrono>

#include <gtest/gtest.h>

#include <webshell_testing/test_app.hpp>

#include "core/recent_user_input.hpp"

namespace webshell::testing {
namespace {

using detail::RecentUserInput;
using namespace std::chrono_literals;

TEST(RecentUserInput, OnlyAFocusSoonAfterTheInputAnswersIt) {
  // A fixed point 100s after the clock's epoch keeps every case independent of the real time.
  const RecentUserInput::Clock::time_point pressed{100s};
  RecentUserInput input;
  EXPECT_EQ(input.time_to_focus_with(pressed), std::nullopt) << "no input yet";

  input.note(987654, pressed);
  struct Case {
    RecentUserInput::Clock::duration later;
    std::optional<uint32_t> expected;
  } cases[] = {{0ms, 987654}, {300ms, 987654}, {RecentUserInput::kAnswerWithin, 987654},
               {RecentUserInput::kAnswerWithin + 1ms, std::nullopt}, {1h, std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(input.time_to_focus_with(pressed + c.later), c.expected) << c.later.count();
  }

  // The latest input counts.
  input.note(990000, pressed + 1h);
  EXPECT_EQ(input.time_to_focus_with(pressed + 1h + 10ms), 990000u);
}

TEST(RecentUserInput, TheFocusCommandCarriesTheInputsTime) {
  TestApp test = build_test_app(AppBuilder{}, {"main", "quick-capture"});
  test.start();
  auto focus = [&test] {
    auto answer = test.window("main").invoke("window|set_focus", {{"label", "quick-capture"}});
    test.platform->drain();
    ASSERT_TRUE(answer->has_value() && (*answer)->ok);
  };

  // The first focus comes before any noted input and carries nullopt. The one after
  // note_user_input(4242) carries 4242.
  focus();
  test.app->note_user_input(4242);
  focus();
  EXPECT_EQ(test.window("quick-capture").focus_times, (std::vector<std::optional<uint32_t>>{std::nullopt, 4242}));
}

}  // namespace
}  // namespace webshell::testing
