// The memory benchmark's reference (cold_start.js): the least a host needs to show pages in
// windows of their own: one window per address on the command line, 800 x 600 each, every web
// view after the first related to the first, so that all of them share one web process. With the
// program's renderer setting and nothing else: no bridge, no app-page scheme, no data folders.
//
//   memory_reference_host URL [URL...]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  // The program's own renderer setting.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  gtk_init(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s URL [URL...]\n", argv[0]);
    return 2;
  }

  WebKitWebView* first = nullptr;
  for (int i = 1; i < argc; ++i) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argv[i]);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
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
