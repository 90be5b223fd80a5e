#pragma once
// Posts work to the main loop from any thread. Replies may outlive the application (a facility's
// thread can still hold one); once the application is gone, posting does nothing.

#include <functional>
#include <mutex>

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

 private:
  std::mutex mutex_;
  Platform* platform_;
};

}  // namespace webshell::detail
