/*
 * Implements the single-instance facility around a shared Channel. The Channel either delivers
 * this copy's arguments to a running copy or listens for later copies. hand_over takes the channel
 * once, before or during setup. setup binds the application, and until then the listener's thread
 * blocks each incoming hand-over. The destructor's shut_down wakes and drops waiting hand-overs
 * and joins the listener. close and reopen let another facility give the socket up around a
 * restart.
 */
#include "single_instance.hpp"

#include <unistd.h>

#include <climits>
#include <condition_variable>
#include <mutex>
#include <utility>

#include <app_context/utf8.hpp>
#include <webshell/app.hpp>

#include "single_instance_message.hpp"

namespace single_instance {
namespace {

std::string working_directory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return "";
  std::string directory(buffer);
  // A failed getcwd or a directory that to_valid_utf8 would change both give "".
  return app_context::to_valid_utf8(directory) == directory ? directory : "";
}

}  // namespace

// The listener and what its thread needs. Hand-overs that arrive before the application exists
// wait on the listener's thread until set-up binds it (or the facility goes).
class SingleInstanceFacility::Channel final : public SecondLaunchChannel {
 public:
  Channel(std::vector<std::string> arguments, SecondLaunchCallback on_second_launch, std::string socket_directory)
      : arguments_(std::move(arguments)),
        on_second_launch_(std::move(on_second_launch)),
        socket_directory_(std::move(socket_directory)) {}

  bool taken() const { return taken_; }

  bool hand_over(std::string_view app_identifier) {
    // Set first, so setup does not call hand_over again when it already ran before the application
    // was built.
    taken_ = true;
    path_ = socket_path(socket_directory_, app_identifier);
    // Taken before listening, so the listener's thread only ever reads it.
    working_directory_ = working_directory();
    // There are three outcomes. The arguments are delivered to a running copy (true, and this copy
    // ends). There is no channel at all (the reason is kept). Or a listener is now owned here.
    auto handover = deliver_or_listen(path_, arguments_, handler());
    if (std::holds_alternative<Delivered>(handover)) return true;
    if (auto* without = std::get_if<WithoutChannel>(&handover)) {
      diagnostic_ = std::move(without->reason);
    } else {
      std::lock_guard lock(mutex_);
      listener_ = std::move(std::get<std::unique_ptr<Listener>>(handover));
    }
    return false;
  }

  void bind(webshell::App& app) {
    {
      std::lock_guard lock(mutex_);
      app_ = &app;
    }
    bound_.notify_all();
  }

  // The application is going: nothing is called back any more.
  void shut_down() {
    std::unique_ptr<Listener> listener;
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      app_ = nullptr;
      // The listener is destroyed outside the lock, because its thread may need the mutex in
      // deliver, and joining while holding the lock would never return.
      listener = std::move(listener_);
    }
    bound_.notify_all();
    listener.reset();  // joins the listener's thread
  }

  void remove_socket_file() {
    std::lock_guard lock(mutex_);
    if (listener_) listener_->remove_socket_file();
  }

  void close() override {
    std::unique_ptr<Listener> listener;
    {
      std::lock_guard lock(mutex_);
      listener = std::move(listener_);
    }
    if (!listener) return;
    // The socket file goes before the join, so a copy starting now finds no socket even while the
    // thread winds down.
    listener->remove_socket_file();
    listener.reset();
  }

  void reopen() override {
    {
      std::lock_guard lock(mutex_);
      // Nothing is done while shutting down, while still listening, or when this copy never took
      // the channel (path_ is empty).
      if (closing_ || listener_ || path_.empty()) return;
    }
    auto listened = listen_at(path_, handler());
    if (auto* without = std::get_if<WithoutChannel>(&listened)) {
      diagnostic_ = std::move(without->reason);
      return;
    }
    std::lock_guard lock(mutex_);
    listener_ = std::move(std::get<std::unique_ptr<Listener>>(listened));
    diagnostic_.clear();
  }

  const std::string& diagnostic() const { return diagnostic_; }

 private:
  MessageHandler handler() {
    return [this](std::vector<std::string> arguments) { deliver(std::move(arguments)); };
  }

  // On the listener's thread.
  void deliver(std::vector<std::string> arguments) {
    webshell::App* app = nullptr;
    {
      std::unique_lock lock(mutex_);
      // Blocks until setup binds the application or shut_down starts; a hand-over after shut_down
      // is dropped.
      bound_.wait(lock, [this] { return app_ != nullptr || closing_; });
      if (closing_) return;
      app = app_;
    }
    // The callback runs without the mutex, so it does not block bind, close or shut_down however
    // long it takes.
    if (on_second_launch_) on_second_launch_(*app, arguments, working_directory_);
  }

  const std::vector<std::string> arguments_;
  const SecondLaunchCallback on_second_launch_;
  const std::string socket_directory_;
  // Written before any listener thread runs, read-only afterwards.
  std::string path_, working_directory_;
  bool taken_ = false;
  std::string diagnostic_;  // main thread only

  std::mutex mutex_;
  std::condition_variable bound_;
  webshell::App* app_ = nullptr;
  bool closing_ = false;
  std::unique_ptr<Listener> listener_;
};

SingleInstanceFacility::SingleInstanceFacility(std::vector<std::string> arguments,
                                               SecondLaunchCallback on_second_launch,
                                               std::string socket_directory)
    : channel_(std::make_shared<Channel>(std::move(arguments), std::move(on_second_launch),
                                         std::move(socket_directory))) {}

SingleInstanceFacility::~SingleInstanceFacility() { channel_->shut_down(); }

bool SingleInstanceFacility::hand_over(std::string_view app_identifier) { return channel_->hand_over(app_identifier); }

webshell::Result<void> SingleInstanceFacility::setup(webshell::App& app) {
  // If hand_over already ran, it is not repeated. When it returns true here, the arguments have
  // been delivered and this copy exits at once.
  if (!channel_->taken() && channel_->hand_over(app.config().appIdentifier)) {
    app.exit(0);
    return {};
  }
  channel_->bind(app);
  return {};
}

void SingleInstanceFacility::on_exit(webshell::App&) { channel_->remove_socket_file(); }

const std::string& SingleInstanceFacility::diagnostic() const { return channel_->diagnostic(); }

std::shared_ptr<SecondLaunchChannel> SingleInstanceFacility::channel() const { return channel_; }

}  // namespace single_instance
