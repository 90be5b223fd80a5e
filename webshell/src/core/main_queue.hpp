#pragma once
// Posts work to the main loop from any thread. Replies may outlive the application (a facility's
// thread can still hold one); once the application is gone, posting does nothing.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include <webshell/platform.hpp>

namespace webshell::detail {

class MainQueue {
 public:
  explicit MainQueue(Platform* platform) : platform_(platform) {}

  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (platform_) platform_->post(std::move(task));
  }

  void detach() {
    std::lock_guard lock(mutex_);
    platform_ = nullptr;
  }

  // The thread the loop runs on, from when it starts.
  void set_loop_thread() { loop_thread_ = std::this_thread::get_id(); }
  bool on_loop_thread() const { return loop_thread_.load() == std::this_thread::get_id(); }

 private:
  std::mutex mutex_;
  Platform* platform_;
  std::atomic<std::thread::id> loop_thread_{};
};

}  // namespace webshell::detail
