#pragma once
// The display's time of the latest user input that reached the program outside its windows (a
// system-wide shortcut's key press). A window focused in answer to it asks for the focus with
// that time, as a window manager that prevents focus stealing wants; a focus request that comes
// later than an answer would is no answer to it, and is left to the platform's own rule.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace webshell::detail {

class RecentUserInput {
 public:
  using Clock = std::chrono::steady_clock;
  // Long enough for a page to hear of a key press and ask for the focus on a busy machine.
  static constexpr Clock::duration kAnswerWithin = std::chrono::seconds(2);

  void note(uint32_t display_time, Clock::time_point at = Clock::now()) {
    std::lock_guard lock(mutex_);
    display_time_ = display_time;
    at_ = at;
  }

  // The time to focus with now, if the latest input is recent enough to be what is answered.
  std::optional<uint32_t> time_to_focus_with(Clock::time_point now = Clock::now()) const {
    std::lock_guard lock(mutex_);
    if (!display_time_ || now - at_ > kAnswerWithin) return std::nullopt;
    return display_time_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<uint32_t> display_time_;
  Clock::time_point at_;
};

}  // namespace webshell::detail
