#include "gtk/grab_focus_filter.hpp"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace webshell::gtk {
namespace {

// GDK reads focus from XInput 2 events, or from core ones where the server lacks XInput 2 (or
// GDK_CORE_DEVICE_EVENTS is set). Both speak the same modes and details; XInput 2 adds the
// passive-grab modes.
GdkFilterReturn treat(int& mode, int detail) {
  switch (mode) {
    case NotifyGrab:
    case NotifyUngrab:
    case XINotifyPassiveGrab:
    case XINotifyPassiveUngrab:
      // The grab window is an ancestor (or an inferior) of the focus window: the keys go to it for
      // a while, but the focus has not moved. A grab on an unrelated window (detail Nonlinear:
      // another program's menu, say) still counts as losing the focus.
      if (detail == NotifyAncestor || detail == NotifyVirtual || detail == NotifyInferior) return GDK_FILTER_REMOVE;
      return GDK_FILTER_CONTINUE;
    case NotifyWhileGrabbed:
      // A real move during the grab: reported now, not at the release.
      mode = NotifyNormal;
      return GDK_FILTER_CONTINUE;
    default:
      return GDK_FILTER_CONTINUE;
  }
}

GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) noexcept {
  auto* event = static_cast<XEvent*>(native);
  if (event->type == FocusIn || event->type == FocusOut) return treat(event->xfocus.mode, event->xfocus.detail);
  const int xinput_opcode = GPOINTER_TO_INT(data);
  XGenericEventCookie& cookie = event->xcookie;
  // GDK has fetched the event's data before it runs the filters.
  if (event->type == GenericEvent && xinput_opcode != 0 && cookie.extension == xinput_opcode && cookie.data &&
      (cookie.evtype == XI_FocusIn || cookie.evtype == XI_FocusOut)) {
    auto* focus = static_cast<XIFocusInEvent*>(cookie.data);
    return treat(focus->mode, focus->detail);
  }
  return GDK_FILTER_CONTINUE;
}

// The major opcode of XInput events on the window's display; 0 when the server has no XInput.
gpointer xinput_opcode_of(GdkWindow* window) {
  int opcode = 0, first_event = 0, first_error = 0;
  if (!XQueryExtension(GDK_WINDOW_XDISPLAY(window), "XInputExtension", &opcode, &first_event, &first_error)) opcode = 0;
  return GINT_TO_POINTER(opcode);
}

void on_realize(GtkWidget* widget, gpointer) noexcept {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window && GDK_IS_X11_WINDOW(window)) gdk_window_add_filter(window, filter, xinput_opcode_of(window));
}

void on_unrealize(GtkWidget* widget, gpointer) noexcept {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window && GDK_IS_X11_WINDOW(window)) gdk_window_remove_filter(window, filter, xinput_opcode_of(window));
}

}  // namespace

void hide_focus_changes_of_ancestor_grabs(GtkWindow* toplevel) {
  g_signal_connect(toplevel, "realize", G_CALLBACK(on_realize), nullptr);
  g_signal_connect(toplevel, "unrealize", G_CALLBACK(on_unrealize), nullptr);
}

}  // namespace webshell::gtk
