#pragma once
// Events of the application's run loop, delivered to the callback given to App::run.

#include <limits>
#include <optional>

namespace webshell {

// The exit code with which a restart asks to exit.
inline constexpr int kRestartExitCode = std::numeric_limits<int>::max();

class RunEvent {
 public:
  enum class Kind {
    Ready,          // the loop runs, the declared windows exist, the set-up hook has run
    ExitRequested,  // vetoable through prevent_exit(); code() is empty when no code was asked
    Exit,           // the loop is ending; cannot be refused
  };

  explicit RunEvent(Kind kind, std::optional<int> code = std::nullopt) : kind_(kind), code_(code) {}

  Kind kind() const { return kind_; }
  std::optional<int> code() const { return code_; }
  void prevent_exit() { exit_prevented_ = true; }  // ExitRequested only
  bool exit_prevented() const { return exit_prevented_; }

 private:
  Kind kind_;
  std::optional<int> code_;
  bool exit_prevented_ = false;
};

}  // namespace webshell
