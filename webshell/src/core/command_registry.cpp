/*
 * Copies of a Reply share one State, whose once flag lets only the first resolve or reject reach
 * the sink. When the last copy goes without an answer, the State's destructor rejects with the
 * dropped-reply text. CommandRegistry maps command names to handlers.
 */
#include <webshell/command.hpp>

#include <atomic>
#include <mutex>

namespace webshell {

struct Reply::State {
  Sink sink;
  std::string command;
  std::once_flag once;
  std::atomic<bool> answered{false};

  void answer(Answer a) {
    std::call_once(once, [&] {
      // Set before the sink runs, so the destructor sends no second answer.
      answered = true;
      sink(std::move(a));
    });
  }

  ~State() {
    if (!answered) {
      answer(Answer{false, nullptr, dropped_reply_text(command)});
    }
  }
};

Reply::Reply(Sink sink, std::string command) : state_(std::make_shared<State>()) {
  state_->sink = std::move(sink);
  state_->command = std::move(command);
}

void Reply::resolve(nlohmann::json value) const { state_->answer(Answer{true, std::move(value), {}}); }

void Reply::reject(std::string message) const {
  state_->answer(Answer{false, nullptr, std::move(message)});
}

std::string dropped_reply_text(std::string_view command) {
  return "command " + std::string(command) + " ended without an answer";
}

void CommandRegistry::add(std::string name, CommandHandler handler) {
  // A repeated name is recorded in errors_, and the first handler stays.
  if (handlers_.contains(name)) {
    errors_.push_back("command " + name + " is registered twice");
    return;
  }
  handlers_.emplace(std::move(name), std::move(handler));
}

const CommandHandler* CommandRegistry::find(std::string_view name) const {
  auto it = handlers_.find(name);
  return it == handlers_.end() ? nullptr : &it->second;
}

}  // namespace webshell
