/*
 * Gives the test its own X connection, opened in the constructor and closed in the destructor.
 * State keeps that connection, the keycode chosen by grab_key_on_root and two flags; press,
 * release and both queries use that keycode, so the grab comes first. read_events drains queued
 * events and sets the flags, which are never cleared.
 */
#include "keyboard_client_x11.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace webshell::gui_test {

// pressed and released only go from false to true.
struct KeyboardClient::State {
  Display* display = nullptr;
  KeyCode key = 0;
  bool pressed = false, released = false;
};

KeyboardClient::KeyboardClient() : state_(std::make_unique<State>()) {
  state_->display = XOpenDisplay(nullptr);
  // A held key repeats its press only: without this the server would add a release before each
  // repeated press, which would read as the key coming up.
  if (state_->display) XkbSetDetectableAutoRepeat(state_->display, True, nullptr);
}

KeyboardClient::~KeyboardClient() {
  if (state_->display) XCloseDisplay(state_->display);
}

bool KeyboardClient::grab_key_on_root(const std::string& keysym) {
  Display* display = state_->display;
  if (!display) return false;
  // An unknown name gives NoSymbol, which maps to keycode 0, so the grab is not tried.
  state_->key = XKeysymToKeycode(display, XStringToKeysym(keysym.c_str()));
  if (state_->key == 0) return false;
  // Static because the handler is a captureless lambda passed as a plain function pointer; reset
  // on each call.
  static bool refused;
  refused = false;
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) {
    refused = true;
    return 0;
  });
  XGrabKey(display, state_->key, 0, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  // XSync makes the server process the grab and deliver any error to the handler before the
  // previous handler comes back.
  XSync(display, False);
  XSetErrorHandler(previous);
  return !refused;
}

void KeyboardClient::press_grabbed_key() {
  XTestFakeKeyEvent(state_->display, state_->key, True, CurrentTime);
  XFlush(state_->display);
}

void KeyboardClient::release_grabbed_key() {
  XTestFakeKeyEvent(state_->display, state_->key, False, CurrentTime);
  XFlush(state_->display);
}

bool KeyboardClient::grabbed_key_pressed() {
  read_events();
  return state_->pressed;
}

bool KeyboardClient::grabbed_key_released() {
  read_events();
  return state_->released;
}

void KeyboardClient::read_events() {
  Display* display = state_->display;
  if (!display) return;
  // Takes only events already queued, without blocking; only events for the grabbed keycode count.
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if ((event.type == KeyPress || event.type == KeyRelease) && event.xkey.keycode == state_->key) {
      (event.type == KeyPress ? state_->pressed : state_->released) = true;
    }
  }
}

bool KeyboardClient::grab_keyboard_on_own_window() {
  Display* display = state_->display;
  if (!display) return false;
  XSetWindowAttributes attributes{};
  // Override-redirect keeps any window manager from handling the window, so mapping takes effect
  // directly.
  attributes.override_redirect = True;
  const ::Window window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
  XMapWindow(display, window);
  // Mapped at once (no window manager stands between): viewable once the server has the map.
  XSync(display, False);
  // True only on GrabSuccess; statuses such as AlreadyGrabbed or GrabNotViewable give false.
  return XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
}

}  // namespace webshell::gui_test
