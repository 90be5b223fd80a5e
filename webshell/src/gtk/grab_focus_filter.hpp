#pragma once
// A keyboard grab on the focus window's own ancestors (a system-wide shortcut: a passive key grab
// on the root window) does not take the focus from the window, yet the X server announces it with
// focus events that GDK counts as the focus going to the grab window and coming back at the
// release. This filter keeps those from GDK, and lets GDK see at once a real focus move made while
// such a grab is held, which it would otherwise reflect only at the release.

#include <gtk/gtk.h>

namespace webshell::gtk {

// Filters the focus events of `toplevel`'s native window whenever it is realised. Call it before
// the window is first realised.
void hide_focus_changes_of_ancestor_grabs(GtkWindow* toplevel);

}  // namespace webshell::gtk
