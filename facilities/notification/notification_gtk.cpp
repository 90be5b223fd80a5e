// The freedesktop notification service through libnotify. libnotify talks to the server with
// synchronous D-Bus calls and keeps global state, so every libnotify call runs on one worker
// thread that owns it; callers only queue work and hear back through their callbacks.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <libnotify/notify.h>

#include "notification.hpp"

namespace notification {
namespace {

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GCharFree {
  void operator()(char* text) const { g_free(text); }
};
struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};

bool server_has_capability(const char* wanted) {
  GList* caps = notify_get_server_caps();
  bool found = false;
  for (GList* item = caps; item; item = item->next) {
    if (g_strcmp0(static_cast<const char*>(item->data), wanted) == 0) found = true;
  }
  g_list_free_full(caps, g_free);
  return found;
}

void ignore_log(const char*, GLogLevelFlags, const char*, gpointer) noexcept {}

class LibnotifyNotifier final : public Notifier {
 public:
  explicit LibnotifyNotifier(std::string app_name)
      : app_name_(std::move(app_name)),
        // The program writes no log; a missing server already reaches the page as a rejection.
        quiet_(g_log_set_handler("libnotify", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                                 ignore_log, nullptr)),
        thread_([this] { work(); }) {}

  // Work still queued is dropped (its callers' replies then reject); a call under way finishes.
  ~LibnotifyNotifier() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      jobs_.clear();
    }
    wake_.notify_one();
    thread_.join();
    g_log_remove_handler("libnotify", quiet_);
  }

  void show(NotificationRequest request, ShowDone done) override {
    post([this, request = std::move(request), done = std::move(done)] { done(show_now(request)); });
  }

  void check_server(ReachableDone done) override {
    post([this, done = std::move(done)] {
      done(initialised() && notify_get_server_info(nullptr, nullptr, nullptr, nullptr) != FALSE);
    });
  }

 private:
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

  bool initialised() const { return notify_is_initted() || notify_init(app_name_.c_str()); }

  webshell::Result<void> show_now(const NotificationRequest& request) {
    if (!initialised()) {
      return webshell::make_error("the notification service could not be initialised");
    }
    // A server that reads markup in bodies would otherwise swallow "<" and "&" of plain text.
    std::unique_ptr<char, GCharFree> escaped;
    const char* body = request.body ? request.body->c_str() : nullptr;
    if (body && server_has_capability("body-markup")) {
      escaped.reset(g_markup_escape_text(body, -1));
      body = escaped.get();
    }
    std::unique_ptr<NotifyNotification, GObjectUnref> shown(notify_notification_new(request.title.c_str(), body, nullptr));
    if (!shown) return webshell::make_error("the notification could not be made");
    GError* raw_error = nullptr;
    if (!notify_notification_show(shown.get(), &raw_error)) {
      std::unique_ptr<GError, GErrorFree> error(raw_error);
      return webshell::make_error(error ? error->message : "the notification could not be shown");
    }
    return {};
  }

  void work() {
    // libnotify's D-Bus proxy delivers its signals to the context that was current when it was
    // made. Owning one here keeps them off the main loop, where they would race this thread.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) break;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // The proxy learns of a server that went away or came back through signals that wait here;
      // without them it would still address a server that has gone.
      while (g_main_context_iteration(context, FALSE)) {
      }
      job();
    }
    if (notify_is_initted()) notify_uninit();
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::string app_name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  guint quiet_;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace

std::unique_ptr<Notifier> make_libnotify_notifier(const std::string& app_name) {
  return std::make_unique<LibnotifyNotifier>(app_name);
}

}  // namespace notification
