/*
 * Carries channel messages from a facility to the page that opened the channel. Channel::from_arg
 * binds an argument to the calling page, and send wraps the message as {channel, message} JSON.
 * The page session then hands it to the window's backend on the loop thread while the session is
 * open.
 */
#include <webshell/channel.hpp>

#include "core/page_session.hpp"
#include "core/window_core.hpp"

namespace webshell {
namespace detail {

void PageSession::deliver_now(const std::string& message_json) {
  if (!is_open()) return;
  auto window = window_.lock();
  if (WindowBackend* backend = window ? window->backend() : nullptr) backend->deliver_channel_message(message_json);
}

void PageSession::deliver_channel_message(std::string message_json) {
  if (!is_open()) return;
  // Delivers inline only on the loop thread with nothing waiting; with two messages still posted
  // (queued_ is 2), a third must be posted too or it would arrive first.
  if (queue_->on_loop_thread() && queued_.load() == 0) return deliver_now(message_json);
  ++queued_;
  // Capturing the session by shared pointer keeps it alive until the task runs.
  queue_->post([self = shared_from_this(), message = std::move(message_json)] {
    --self->queued_;
    self->deliver_now(message);
  });
}

}  // namespace detail

Result<Channel> Channel::from_arg(const CallContext& call, const nlohmann::json& args, std::string_view key) {
  const auto invalid = [&] { return make_error("invalid args: `" + std::string(key) + "` must be a channel"); };
  if (!args.is_object()) return invalid();
  auto value = args.find(key);
  if (value == args.end() || !value->is_object() || value->size() != 1) return invalid();
  auto id = value->find(kChannelKey);
  if (id == value->end() || !id->is_number_integer() || id->get<int64_t>() <= 0) return invalid();
  if (!call.page) return make_error("a channel needs a call from a page");
  return Channel(call.page, id->get<int64_t>());
}

void Channel::send(nlohmann::json message) const {
  nlohmann::json delivered{{"channel", id_}, {"message", std::move(message)}};
  // Invalid UTF-8 in a facility's message must not lose the message.
  page_->deliver_channel_message(delivered.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool Channel::is_open() const { return page_->is_open(); }

}  // namespace webshell
