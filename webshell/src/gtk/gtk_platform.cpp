#include "gtk/gtk_platform.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <app_context/url_secrets.hpp>

#include "gtk/app_scheme.hpp"
#include "gtk/gl_driver_warm_up.hpp"
#include "gtk/gobject_ptr.hpp"
#include "gtk/gtk_tray.hpp"
#include "gtk/gtk_window.hpp"
#include "gtk/web_storage_write_back.hpp"

namespace webshell::gtk {
namespace {

// A queued task runs only while the platform that queued it still exists.
struct Task {
  std::shared_ptr<bool> platform_alive;
  std::function<void()> run;
};

gboolean run_task(gpointer data) noexcept {
  auto* task = static_cast<Task*>(data);
  if (!*task->platform_alive) return G_SOURCE_REMOVE;
  try {
    task->run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "webshell: a main-thread task failed: %s\n", app_context::without_url_secrets(error.what()).c_str());
  } catch (...) {
    std::fprintf(stderr, "webshell: a main-thread task failed\n");
  }
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) noexcept { delete static_cast<Task*>(data); }

// How long the end of the program waits for the web engine to write back what the pages stored: a
// wedged network process must not keep a program that is quitting alive.
constexpr std::chrono::milliseconds kWriteBackLimit{1500};

class GtkPlatform final : public Platform {
 public:
  GtkPlatform(GtkPlatformOptions options, std::unique_ptr<GlDriverWarmUp> gl_driver_warm_up)
      : serve_(std::move(options.serve_page)), gl_driver_warm_up_(std::move(gl_driver_warm_up)) {
    // One data manager for every window: local storage and IndexedDB are shared and kept
    // across runs in the user's data folder.
    GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), options.app_identifier.c_str(), nullptr));
    GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), options.app_identifier.c_str(), nullptr));
    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
    context_ = webkit_web_context_new_with_website_data_manager(data.get());
    register_app_scheme(context_, serve_);
  }

  ~GtkPlatform() override {
    *alive_ = false;
    if (context_) g_object_unref(context_);
  }

  Result<std::unique_ptr<WindowBackend>> create_window(const WindowSpec& spec, WindowObserver& observer) override {
    if (!context_) return make_error("the web views are closed: the program is ending");
    auto window = make_gtk_window(context_, views_, spec, observer);
    // The first page load has set up the driver for the engine.
    gl_driver_warm_up_.reset();
    return window;
  }

  bool draws_transparent_windows() const override { return screen_is_composited(); }

  Result<std::unique_ptr<TrayBackend>> create_tray(const TraySettings& settings, TrayObserver& observer) override {
    return make_gtk_tray(settings, observer);
  }

  void run(std::function<void()> on_ready, std::function<void()> on_system_exit) override {
    post(std::move(on_ready));
    on_system_exit_ = std::move(on_system_exit);
    guint sources[] = {g_unix_signal_add(SIGTERM, on_signal, this), g_unix_signal_add(SIGINT, on_signal, this),
                       g_unix_signal_add(SIGHUP, on_signal, this)};
    running_ = true;
    gtk_main();
    running_ = false;
    for (guint source : sources) g_source_remove(source);
  }

  void quit() override {
    if (running_) gtk_main_quit();
  }

  void post(std::function<void()> task) override {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new Task{alive_, std::move(task)}, delete_task);
  }

  void exit_process(int code) override {
    if (exiting_) return;
    exiting_ = true;
    // Inside a callback of the loop (WebKit's own, say) the web engine could not run while the
    // write-back waits for it: the process ends on the loop's next turn instead.
    if (g_main_current_source()) {
      g_idle_add_full(G_PRIORITY_HIGH, run_task, new Task{alive_, [this, code] { end_process(code); }}, delete_task);
      return;
    }
    end_process(code);
  }

  void write_back_web_storage() override {
    gtk::write_back_web_storage(std::exchange(context_, nullptr), kWriteBackLimit);
  }

 private:
  void end_process(int code) {
    write_back_web_storage();
    std::fflush(stdout);
    std::fflush(stderr);
    // Without running destructors of live GTK and WebKit objects.
    _exit(code);
  }

  static gboolean on_signal(gpointer data) noexcept {
    auto* self = static_cast<GtkPlatform*>(data);
    if (self->on_system_exit_) self->on_system_exit_();
    return G_SOURCE_CONTINUE;
  }

  ServePage serve_;
  std::unique_ptr<GlDriverWarmUp> gl_driver_warm_up_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  WebKitWebContext* context_ = nullptr;
  ViewFamily views_;
  std::function<void()> on_system_exit_;
  bool running_ = false;
  bool exiting_ = false;
};

}  // namespace

Result<std::unique_ptr<Platform>> make_gtk_platform(GtkPlatformOptions options) {
  // Measured: without the DMABuf renderer each web process starts faster and uses much less
  // memory. Kept when the environment already says otherwise.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  // Without that renderer nothing draws with GDK's own OpenGL, yet opening the display would set
  // it up first, which kept the first web process from starting for ~180 ms (measured). GDK reads
  // the setting once, while the display opens; the programs this one starts later do not inherit it.
  const char* dmabuf_off = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  const bool gdk_gl_unused = dmabuf_off && std::strcmp(dmabuf_off, "0") != 0;
  const bool turn_gdk_gl_off = gdk_gl_unused && !std::getenv("GDK_GL");
  if (turn_gdk_gl_off) setenv("GDK_GL", "disable", 1);
  // The driver reads the environment while the thread loads it: the environment is set before.
  auto gl_driver_warm_up = std::make_unique<GlDriverWarmUp>();
  // The tray icon (XEmbed) and the system-wide shortcuts (key grabs on the root window) exist
  // only on X11: in a Wayland session the program's windows go through XWayland.
  gdk_set_allowed_backends("x11");
  const bool opened = gtk_init_check(nullptr, nullptr);
  if (turn_gdk_gl_off) unsetenv("GDK_GL");
  if (!opened) return make_error("cannot open the display");
  return std::unique_ptr<Platform>(std::make_unique<GtkPlatform>(std::move(options), std::move(gl_driver_warm_up)));
}

}  // namespace webshell::gtk
