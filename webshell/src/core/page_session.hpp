#pragma once
// One document in one web view, from its commit until the view loads another or is destroyed.
// Channels hold it to know whether their page still exists and to reach it.

#include <atomic>
#include <memory>
#include <string>

#include "core/main_queue.hpp"

namespace webshell::detail {

class WindowCore;

class PageSession : public std::enable_shared_from_this<PageSession> {
 public:
  PageSession(std::weak_ptr<WindowCore> window, std::shared_ptr<MainQueue> queue)
      : window_(std::move(window)), queue_(std::move(queue)) {}

  bool is_open() const { return open_.load(); }
  // Main thread: the document has gone.
  void close() { open_ = false; }

  // Any thread: hands `message_json` to the page; dropped if the page has gone by then. On the
  // loop's thread it leaves at once (a key press reaches the page without waiting for a turn of
  // the loop), unless messages sent from other threads still wait in the queue: it then follows
  // them.
  void deliver_channel_message(std::string message_json);

 private:
  void deliver_now(const std::string& message_json);

  std::weak_ptr<WindowCore> window_;
  std::shared_ptr<MainQueue> queue_;
  std::atomic<bool> open_{true};
  std::atomic<int> queued_{0};  // messages posted and not yet delivered
};

}  // namespace webshell::detail
