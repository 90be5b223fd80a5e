// The bare host of the benchmarks' references: the least a host needs to show pages in windows of
// their own: one window per address on the command line, every web view after the first related
// to the first, so that all of them share one web process. With the program's renderer setting and
// nothing else: no bridge, no app-page scheme, no data folders. The memory benchmark
// (cold_start.js) sets it beside the program's three windows; the capture road (capture_road.js)
// shows its floor pages in it, in windows of the capture window's size and frame.
//
//   reference_host [--size WIDTHxHEIGHT] [--undecorated] URL [URL...]    (default 800x600, framed)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  // The program's own renderer setting.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  gtk_init(&argc, &argv);
  int width = 800, height = 600;
  bool decorated = true;
  int first_url = 1;
  for (; first_url < argc && std::strncmp(argv[first_url], "--", 2) == 0; ++first_url) {
    if (std::strcmp(argv[first_url], "--undecorated") == 0) {
      decorated = false;
    } else if (std::strcmp(argv[first_url], "--size") == 0 && first_url + 1 < argc &&
               std::sscanf(argv[first_url + 1], "%dx%d", &width, &height) == 2) {
      ++first_url;
    } else {
      first_url = argc;  // an option not known: the usage below
    }
  }
  if (first_url >= argc) {
    std::fprintf(stderr, "usage: %s [--size WIDTHxHEIGHT] [--undecorated] URL [URL...]\n", argv[0]);
    return 2;
  }

  WebKitWebView* first = nullptr;
  for (int i = first_url; i < argc; ++i) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argv[i]);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_set_decorated(GTK_WINDOW(window), decorated);
    GtkWidget* view = first ? webkit_web_view_new_with_related_view(first) : webkit_web_view_new();
    if (!first) first = WEBKIT_WEB_VIEW(view);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[i]);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
  }
  gtk_main();
  return 0;
}
