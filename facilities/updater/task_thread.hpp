#pragma once
// One worker thread that runs posted tasks in order, off the main thread. The destructor lets
// the running task finish (every request has time limits) and drops the ones not started.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace updater {

class TaskThread {
 public:
  TaskThread() : thread_([this](std::stop_token stop) { run(stop); }) {}
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;
  ~TaskThread() {
    thread_.request_stop();
    wake_.notify_all();
  }

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  void run(std::stop_token stop) {
    while (true) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, stop, [this] { return !tasks_.empty(); });
        if (stop.stop_requested()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> tasks_;
  std::jthread thread_;  // last: joins before the members it uses go
};

}  // namespace updater
