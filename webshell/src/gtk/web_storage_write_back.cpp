#include "gtk/web_storage_write_back.hpp"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <glib-unix.h>
#include <gtk/gtk.h>

namespace webshell::gtk {
namespace {

// The kernel keeps 15 characters of a program's name.
constexpr std::string_view kNetworkProcessName = "WebKitNetworkPr";

// Process descriptors of this process's network processes: they stay valid (and become readable
// when the process ends) whatever becomes of the process id.
std::vector<int> network_process_descriptors() {
  std::vector<int> descriptors;
  DIR* proc = opendir("/proc");
  if (!proc) return descriptors;
  const pid_t self = getpid();
  while (const dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat("/proc/" + name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses, the last ')' ends it.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= line.size()) continue;
    if (std::string_view(line).substr(open + 1, close - open - 1) != kNetworkProcessName) continue;
    if (std::strtol(line.c_str() + close + 4, nullptr, 10) != self) continue;
    // Through the system call: this C library's header declares the wrapper without C linkage.
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, std::strtol(name.c_str(), nullptr, 10), 0));
    if (descriptor >= 0) descriptors.push_back(descriptor);
  }
  closedir(proc);
  return descriptors;
}

struct Wait {
  GMainLoop* loop;
  std::size_t running;
};

gboolean on_process_ended(gint, GIOCondition, gpointer data) noexcept {
  auto* wait = static_cast<Wait*>(data);
  if (--wait->running == 0) g_main_loop_quit(wait->loop);
  return G_SOURCE_REMOVE;
}

gboolean on_limit(gpointer data) noexcept {
  std::fprintf(stderr, "webshell: the web engine's network process did not end in time; local storage may be lost\n");
  g_main_loop_quit(static_cast<Wait*>(data)->loop);
  return G_SOURCE_REMOVE;
}

void destroy_web_view_windows() {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) g_object_ref(item->data);
  for (GList* item = toplevels; item; item = item->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
    if (child && WEBKIT_IS_WEB_VIEW(child)) gtk_widget_destroy(GTK_WIDGET(item->data));
  }
  g_list_free_full(toplevels, g_object_unref);
}

}  // namespace

void write_back_web_storage(WebKitWebContext* context, std::chrono::milliseconds limit) {
  // Taken before anything closes, so that a network process that ends at once is still waited for.
  const std::vector<int> descriptors = network_process_descriptors();
  destroy_web_view_windows();
  if (context) g_object_unref(context);
  if (descriptors.empty()) return;

  Wait wait{g_main_loop_new(nullptr, FALSE), descriptors.size()};
  std::vector<guint> sources;
  for (int descriptor : descriptors) sources.push_back(g_unix_fd_add(descriptor, G_IO_IN, on_process_ended, &wait));
  sources.push_back(g_timeout_add(static_cast<guint>(limit.count()), on_limit, &wait));
  g_main_loop_run(wait.loop);
  for (guint source : sources) {
    if (GSource* live = g_main_context_find_source_by_id(nullptr, source)) g_source_destroy(live);
  }
  for (int descriptor : descriptors) close(descriptor);
  g_main_loop_unref(wait.loop);
}

}  // namespace webshell::gtk
