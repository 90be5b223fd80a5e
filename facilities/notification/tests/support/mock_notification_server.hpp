#pragma once
// A stand-in for the desktop's notification server: owns org.freedesktop.Notifications on the
// session bus that DBUS_SESSION_BUS_ADDRESS names, on a thread of its own, and records every
// notification it is sent.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

namespace notification::testing {

struct ReceivedNotification {
  std::string app_name, summary, body;
};

class MockNotificationServer {
 public:
  // Returns once the name is owned. `capabilities` is what GetCapabilities answers.
  explicit MockNotificationServer(std::vector<std::string> capabilities = {"body"});
  // Gives the name up and leaves the bus; answers still held fail.
  ~MockNotificationServer();
  MockNotificationServer(const MockNotificationServer&) = delete;
  MockNotificationServer& operator=(const MockNotificationServer&) = delete;

  std::vector<ReceivedNotification> received() const;
  // Waits (up to a safety bound) until `count` notifications have arrived.
  bool wait_for(size_t count, std::chrono::seconds bound = std::chrono::seconds(20)) const;

  // From now on Notify calls are recorded but not answered until release_held().
  void hold_answers();
  void release_held();

 private:
  static void on_method_call(GDBusConnection*, const char* sender, const char* path, const char* interface,
                             const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self) noexcept;
  void serve();
  void answer_notify(GDBusMethodInvocation* invocation);

  std::vector<std::string> capabilities_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool ready_ = false;
  std::string failure_;  // why the name could not be had
  std::vector<ReceivedNotification> received_;
  bool holding_ = false;
  std::vector<GDBusMethodInvocation*> held_;
  unsigned next_id_ = 1;

  std::thread thread_;
};

}  // namespace notification::testing
