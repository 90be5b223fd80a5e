// The references of the shortcut benchmark (shortcut_show.js): a window created hidden, shown by a
// system-wide shortcut through the program's own key grabber and hidden again by the next press.
//   --kind gtk      a plain GTK window painted in the colour
//   --kind webview  a GTK window holding a web view whose page is loaded, hidden, in the colour
// Prints "ready" once the shortcut is registered (and the page loaded). Sized and placed as the
// capture window: 700 x 560, no frame, centred.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shortcut_registry.hpp"
#include "x11_key_grabber.hpp"

namespace {

struct Options {
  std::string kind = "gtk";
  std::string shortcut = "Ctrl+Alt+J";
  unsigned colour = 0x0c2238;
  int width = 700, height = 560;
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--kind") options.kind = value;
    else if (name == "--shortcut") options.shortcut = value;
    else if (name == "--colour") options.colour = std::stoul(value, nullptr, 16);
    else if (name == "--width") options.width = std::stoi(value);
    else if (name == "--height") options.height = std::stoi(value);
  }
  return options;
}

gboolean paint(GtkWidget*, cairo_t* cr, gpointer data) {
  const unsigned colour = GPOINTER_TO_UINT(data);
  cairo_set_source_rgb(cr, ((colour >> 16) & 0xff) / 255.0, ((colour >> 8) & 0xff) / 255.0, (colour & 0xff) / 255.0);
  cairo_paint(cr);
  return TRUE;
}

void announce_ready() {
  std::printf("ready\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // The program's own renderer setting.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  gtk_init(&argc, &argv);
  const Options options = parse(argc, argv);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), ("reference " + options.kind).c_str());
  // As the capture window: no frame, fixed size, centred.
  gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);

  auto grabber = global_shortcut::make_x11_key_grabber();
  if (!grabber) {
    std::fprintf(stderr, "%s\n", grabber.error().c_str());
    return 1;
  }
  global_shortcut::ShortcutRegistry registry(*grabber.value());
  auto registered = registry.register_shortcuts({options.shortcut}, [window](const std::string&, global_shortcut::ShortcutState state) {
    if (state != global_shortcut::ShortcutState::Pressed) return;
    if (gtk_widget_get_visible(window)) {
      gtk_widget_hide(window);
    } else {
      gtk_widget_show(window);
      gtk_window_present(GTK_WINDOW(window));
    }
  });
  if (!registered) {
    std::fprintf(stderr, "%s\n", registered.error().c_str());
    return 1;
  }

  char css[64];
  std::snprintf(css, sizeof css, "#%06x", options.colour);
  if (options.kind == "webview") {
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show(view);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                       if (event == WEBKIT_LOAD_FINISHED) announce_ready();
                     }),
                     nullptr);
    const std::string page = std::string("<html><body style=\"margin:0;background:") + css + "\"></body></html>";
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), nullptr);
  } else {
    gtk_widget_set_app_paintable(window, TRUE);
    g_signal_connect(window, "draw", G_CALLBACK(paint), GUINT_TO_POINTER(options.colour));
    gtk_widget_realize(window);
    announce_ready();
  }
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  gtk_main();
  return 0;
}
