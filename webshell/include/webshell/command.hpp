#pragma once
// The command bridge as facilities see it: a registry of bridge names ("<facility>|<operation>")
// with their handlers, the call context a handler receives and the one-shot reply it answers through.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <app_context/authorisation.hpp>

namespace webshell {

class App;

namespace detail {
class PageSession;
}

// Who made a call. The labels are those the shell knows for the sending web view, never what the
// page claims; grants are the authorisation-table entries the check kept for this call.
struct CallContext {
  std::string window_label;
  std::string webview_label;
  std::string page_uri;
  std::vector<const app_context::OperationGrant*> grants;
  // The document that made the call, for channels back to it (see channel.hpp); null in calls
  // that no page made.
  std::shared_ptr<detail::PageSession> page;
};

// The outcome that travels back to the page: data, or an error message text.
struct Answer {
  bool ok = true;
  nlohmann::json value;  // when ok
  std::string error;     // when not ok
};

// One-shot answer to one bridge call. Copies share one state; the first resolve/reject wins and
// later ones are ignored. Callable from any thread (the shell marshals the answer to the main
// thread). When the last copy goes away unanswered the call is rejected, so a page's promise
// never hangs.
class Reply {
 public:
  using Sink = std::function<void(Answer)>;

  // `sink` receives the answer exactly once, on the thread that answered (or dropped the reply).
  // The shell builds replies itself; tests construct them to observe a handler's answer.
  explicit Reply(Sink sink, std::string command = {});

  void resolve(nlohmann::json value) const;
  void reject(std::string message) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Text of the rejection a dropped reply produces.
std::string dropped_reply_text(std::string_view command);

using CommandHandler = std::function<void(App&, const CallContext&, nlohmann::json args, Reply)>;

class CommandRegistry {
 public:
  // `name` is the full bridge name, e.g. "window|show". Registering a name twice is a build
  // error: the second registration is recorded and AppBuilder::build fails with it.
  void add(std::string name, CommandHandler handler);

  const CommandHandler* find(std::string_view name) const;
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
  std::vector<std::string> errors_;
};

}  // namespace webshell
