#pragma once
// A channel: a way back from native code to the page that made one bridge call. The page creates
// it from a callback and passes it as an argument of the call; the command's handler takes it
// from there and may send messages through it, from any thread, for as long as that page lives.
// Once the page has gone (its view loaded another document or was destroyed) sending does
// nothing.

#include <cstdint>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include <webshell/command.hpp>
#include <webshell/result.hpp>

namespace webshell {

namespace detail {
class PageSession;
}

// The value a page passes for a channel: {"__JOTSPARK_CHANNEL__": <positive integer>}.
inline constexpr std::string_view kChannelKey = "__JOTSPARK_CHANNEL__";

class Channel {
 public:
  // The channel the page passed as argument `key` of this call. Fails when the argument is no
  // channel value, or when the call came from no page.
  static Result<Channel> from_arg(const CallContext& call, const nlohmann::json& args, std::string_view key);

  // The page's number for this channel (unique within its page).
  int64_t id() const { return id_; }

  // Hands `message` to the page's callback, on the main thread, in the order sent: sent on the
  // main thread, it leaves at once. Safe from any thread; does nothing once the page has gone.
  void send(nlohmann::json message) const;

  // False once the page that made the channel has gone. Safe from any thread.
  bool is_open() const;

 private:
  Channel(std::shared_ptr<detail::PageSession> page, int64_t id) : page_(std::move(page)), id_(id) {}

  std::shared_ptr<detail::PageSession> page_;
  int64_t id_;
};

}  // namespace webshell
