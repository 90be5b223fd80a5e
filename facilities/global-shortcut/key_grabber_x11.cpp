// Passive grabs on the root window (XGrabKey), read through a GDK event filter. Each grab is made
// four times, once per state of the lock keys (Caps Lock, Num Lock, both, neither), and every X
// error is trapped: an untrapped BadAccess would end the process, and a combination another client
// holds in any lock state counts as taken, so the variants already grabbed are let go.
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "main_keys.hpp"
#include "x11_key_grabber.hpp"

namespace global_shortcut {
namespace {

constexpr unsigned kNumLockMask = Mod2Mask;
constexpr std::array<unsigned, 4> kLockVariants = {0, LockMask, kNumLockMask, LockMask | kNumLockMask};

// Our modifier bits and X's modifier masks ("Super" is Mod4 here).
constexpr std::array<std::pair<unsigned, unsigned>, 4> kModifierMasks = {
    {{kShift, ShiftMask}, {kControl, ControlMask}, {kAlt, Mod1Mask}, {kSuper, Mod4Mask}}};

unsigned x_modifiers(unsigned modifiers) {
  unsigned mask = 0;
  for (const auto& [modifier, x_mask] : kModifierMasks) {
    if (modifiers & modifier) mask |= x_mask;
  }
  return mask;
}

unsigned modifiers_of(unsigned state) {
  unsigned modifiers = 0;
  for (const auto& [modifier, x_mask] : kModifierMasks) {
    if (state & x_mask) modifiers |= modifier;
  }
  return modifiers;
}

// The key code of the key at an XKB place ("AC01"); 0 when the keyboard has none there.
KeyCode keycode_at(Display* display, std::string_view place) {
  XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd);
  if (!keyboard) return 0;
  KeyCode found = 0;
  if (XkbGetNames(display, XkbKeyNamesMask | XkbKeyAliasesMask, keyboard) == Success && keyboard->names) {
    auto is_place = [&](const char* name) {
      return std::strncmp(name, place.data(), std::min<size_t>(place.size(), XkbKeyNameLength)) == 0 &&
             (place.size() >= XkbKeyNameLength || name[place.size()] == '\0');
    };
    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && !found; ++code) {
      if (is_place(keyboard->names->keys[code].name)) found = static_cast<KeyCode>(code);
    }
    // Some keyboards name a place by an alias ("AC12" for the backslash key).
    for (int i = 0; i < keyboard->names->num_key_aliases && !found; ++i) {
      const XkbKeyAliasRec& alias = keyboard->names->key_aliases[i];
      if (!is_place(alias.alias)) continue;
      for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && !found; ++code) {
        if (std::strncmp(keyboard->names->keys[code].name, alias.real, XkbKeyNameLength) == 0) {
          found = static_cast<KeyCode>(code);
        }
      }
    }
  }
  XkbFreeKeyboard(keyboard, 0, True);
  return found;
}

KeyCode keycode_of(Display* display, const MainKey& key) {
  if (!key.position.empty()) return keycode_at(display, key.position);
  const KeySym symbol = XStringToKeysym(std::string(key.keysym).c_str());
  return symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
}

class X11KeyGrabber final : public KeyGrabber {
 public:
  explicit X11KeyGrabber(GdkDisplay* display)
      : display_(display),
        xdisplay_(GDK_DISPLAY_XDISPLAY(display)),
        root_(DefaultRootWindow(xdisplay_)) {
    gdk_window_add_filter(nullptr, &X11KeyGrabber::filter, this);
  }

  ~X11KeyGrabber() override { gdk_window_remove_filter(nullptr, &X11KeyGrabber::filter, this); }

  webshell::Result<PhysicalKey> grab(const Accelerator& accelerator) override {
    const MainKey* key = main_key_by_code(accelerator.key);
    const KeyCode keycode = key ? keycode_of(xdisplay_, *key) : 0;
    if (keycode == 0) return webshell::make_error("the keyboard has no key \"" + accelerator.key + "\"");
    const PhysicalKey grabbed{keycode, accelerator.modifiers};
    gdk_x11_display_error_trap_push(display_);
    for (const unsigned locks : kLockVariants) {
      XGrabKey(xdisplay_, keycode, x_modifiers(accelerator.modifiers) | locks, root_, False, GrabModeAsync, GrabModeAsync);
    }
    if (gdk_x11_display_error_trap_pop(display_) != 0) {
      ungrab(grabbed);
      return webshell::make_error("another program holds it");
    }
    return grabbed;
  }

  void ungrab(PhysicalKey key) override {
    gdk_x11_display_error_trap_push(display_);
    for (const unsigned locks : kLockVariants) {
      XUngrabKey(xdisplay_, key.keycode, x_modifiers(key.modifiers) | locks, root_);
    }
    gdk_x11_display_error_trap_pop_ignored(display_);
    // A round trip, not a flush: when this returns the server has let the key go, so another
    // program (or our next grab of it) can take it at once.
    XSync(xdisplay_, False);
  }

  void set_key_listener(KeyListener listener) override { listener_ = std::move(listener); }
  uint32_t event_time() const override { return event_time_; }

 private:
  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) noexcept {
    auto* self = static_cast<X11KeyGrabber*>(data);
    const XEvent* event = static_cast<const XEvent*>(native);
    if ((event->type != KeyPress && event->type != KeyRelease) || event->xkey.window != self->root_) {
      return GDK_FILTER_CONTINUE;
    }
    if (self->listener_) {
      const PhysicalKey key{event->xkey.keycode, modifiers_of(event->xkey.state)};
      self->event_time_ = static_cast<uint32_t>(event->xkey.time);
      try {
        self->listener_(key, event->type == KeyPress);
      } catch (...) {
        // A failing handler must not cross GDK's callback; the key event is done with either way.
      }
    }
    return GDK_FILTER_REMOVE;
  }

  GdkDisplay* display_;
  Display* xdisplay_;
  Window root_;
  KeyListener listener_;
  uint32_t event_time_ = 0;
};

}  // namespace

webshell::Result<std::unique_ptr<KeyGrabber>> make_x11_key_grabber() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) {
    return webshell::make_error("System-wide shortcuts need an X11 display");
  }
  return std::unique_ptr<KeyGrabber>(std::make_unique<X11KeyGrabber>(display));
}

}  // namespace global_shortcut
