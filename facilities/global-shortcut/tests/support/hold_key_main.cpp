// Another program that holds a key combination, for tests of the real binary: it grabs KEY (a key
// symbol name such as "j") with the named modifiers on the root window of $DISPLAY, in every lock
// state, the way desktop shortcut daemons do. It prints "held" once the X server has granted every
// grab, or "refused" and ends with 1 when another client holds one of them; then "pressed" for each
// press it receives, until it is ended.
//
//   hold-key KEY [control|shift|alt|super]...

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

bool grab_failed = false;

int note_failure(Display*, XErrorEvent*) {
  grab_failed = true;
  return 0;
}

// 0 for a name that is no modifier.
unsigned modifier_mask(const char* name) {
  if (std::strcmp(name, "control") == 0) return ControlMask;
  if (std::strcmp(name, "shift") == 0) return ShiftMask;
  if (std::strcmp(name, "alt") == 0) return Mod1Mask;
  if (std::strcmp(name, "super") == 0) return Mod4Mask;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hold-key KEY [control|shift|alt|super]...\n");
    return 2;
  }
  unsigned modifiers = 0;
  for (int i = 2; i < argc; ++i) {
    const unsigned mask = modifier_mask(argv[i]);
    if (mask == 0) {
      std::fprintf(stderr, "hold-key: unknown modifier \"%s\"\n", argv[i]);
      return 2;
    }
    modifiers |= mask;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "hold-key: cannot open the display\n");
    return 2;
  }
  const KeySym symbol = XStringToKeysym(argv[1]);
  const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
  if (code == 0) {
    std::fprintf(stderr, "hold-key: the keyboard has no key \"%s\"\n", argv[1]);
    return 2;
  }

  const Window root = DefaultRootWindow(display);
  XSetErrorHandler(&note_failure);
  for (const unsigned locks : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
    XGrabKey(display, code, modifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
  }
  XSync(display, False);
  std::puts(grab_failed ? "refused" : "held");
  std::fflush(stdout);
  if (grab_failed) return 1;

  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == KeyPress) {
      std::puts("pressed");
      std::fflush(stdout);
    }
  }
}
