/*
 * Shows a tray icon made from the settings' RGBA pixels, reports each press and release on it to
 * the observer, and can pop up a menu whose items report their ids. The constructor builds
 * everything and connects the handlers with the tray itself as their data. The destructor
 * disconnects those handlers before it drops the icon. A release reports the button first and only
 * then opens the menu, for a right click or, when the settings ask for it, a left one.
 */
#include "gtk/gtk_tray.hpp"

#include <gtk/gtk.h>

#include "gtk/gobject_ptr.hpp"

// GtkStatusIcon is deprecated in GTK 3 but remains the only X11 tray that delivers left clicks.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace webshell::gtk {
namespace {

class GtkTray final : public TrayBackend {
 public:
  GtkTray(const TraySettings& settings, TrayObserver& observer)
      : observer_(observer), show_menu_on_left_click_(settings.show_menu_on_left_click) {
    // The pixbuf reads the pixels in place; keep our copy alive as long as the icon.
    pixels_ = settings.icon.rgba;
    // The rows are packed at width * 4 bytes (16x16 pixels take 1024 bytes), and with no destroy
    // function the pixbuf frees nothing: pixels_ owns the data.
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(pixels_.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                          settings.icon.width, settings.icon.height,
                                                          settings.icon.width * 4, nullptr, nullptr));
    icon_ = gtk_status_icon_new_from_pixbuf(pixbuf.get());
    if (settings.tooltip) gtk_status_icon_set_tooltip_text(icon_, settings.tooltip->c_str());
    if (settings.menu) build_menu(*settings.menu);
    g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_press), this);
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_release), this);
    gtk_status_icon_set_visible(icon_, TRUE);
  }

  ~GtkTray() override {
    // Disconnecting first keeps a late signal from reaching a tray that is being freed.
    g_signal_handlers_disconnect_by_data(icon_, this);
    g_object_unref(icon_);
    if (menu_) gtk_widget_destroy(menu_);
  }

  bool is_embedded() const override { return gtk_status_icon_is_embedded(icon_); }

 private:
  struct ItemData {
    GtkTray* tray;
    std::string id;
  };

  void build_menu(const TrayMenu& menu) {
    menu_ = gtk_menu_new();
    // The menu has no parent, so the tray takes over its floating reference.
    g_object_ref_sink(menu_);
    for (const auto& item : menu.items) {
      GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
      gtk_widget_set_sensitive(widget, item.enabled);
      // Each ItemData belongs to its signal connection: the lambda deletes it when that connection
      // goes with the item.
      auto* data = new ItemData{this, item.id};
      g_signal_connect_data(widget, "activate", G_CALLBACK(on_item), data,
                            [](gpointer d, GClosure*) { delete static_cast<ItemData*>(d); },
                            GConnectFlags{});
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
      gtk_widget_show(widget);
    }
  }

  // Any button other than 2 or 3 (a side button numbered 8, say) is reported as Left.
  static TrayIconEvent::Button button_of(guint button) {
    if (button == GDK_BUTTON_SECONDARY) return TrayIconEvent::Button::Right;
    if (button == GDK_BUTTON_MIDDLE) return TrayIconEvent::Button::Middle;
    return TrayIconEvent::Button::Left;
  }

  static gboolean on_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) noexcept {
    auto* self = static_cast<GtkTray*>(data);
    TrayIconEvent reported;
    reported.kind = event->type == GDK_2BUTTON_PRESS ? TrayIconEvent::Kind::DoubleClick : TrayIconEvent::Kind::Click;
    reported.button = button_of(event->button);
    reported.state = TrayIconEvent::ButtonState::Down;
    // A double click arrives as press, release, press, 2-button press, release, so it is reported
    // as Click Down, Up, Click Down, DoubleClick Down, Up. A triple press is not reported.
    if (event->type == GDK_BUTTON_PRESS || event->type == GDK_2BUTTON_PRESS) self->observer_.on_icon_event(reported);
    return TRUE;
  }

  // The menu opens on release, so that the release of a left click still reaches the handler.
  static gboolean on_release(GtkStatusIcon* icon, GdkEventButton* event, gpointer data) noexcept {
    auto* self = static_cast<GtkTray*>(data);
    TrayIconEvent reported;
    // The kind keeps its default: a release carries only its button and the Up state.
    reported.button = button_of(event->button);
    reported.state = TrayIconEvent::ButtonState::Up;
    self->observer_.on_icon_event(reported);
    const bool wants_menu = reported.button == TrayIconEvent::Button::Right ||
                            (reported.button == TrayIconEvent::Button::Left && self->show_menu_on_left_click_);
    if (self->menu_ && wants_menu) {
      // The release's button and time go to the popup, and the icon is passed so the menu is
      // placed beside it.
      gtk_menu_popup(GTK_MENU(self->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon, event->button,
                     event->time);
    }
    return TRUE;
  }

  static void on_item(GtkMenuItem*, gpointer data) noexcept {
    auto* item = static_cast<ItemData*>(data);
    item->tray->observer_.on_menu_item(item->id);
  }

  TrayObserver& observer_;
  bool show_menu_on_left_click_;
  std::vector<uint8_t> pixels_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<TrayBackend>> make_gtk_tray(const TraySettings& settings, TrayObserver& observer) {
  return std::unique_ptr<TrayBackend>(std::make_unique<GtkTray>(settings, observer));
}

}  // namespace webshell::gtk
