// Presses a key combination through XTest each time a line arrives on standard input, and answers
// with the CLOCK_MONOTONIC time (ns) at which the main key's press left for the X server.
//   xtest_press Control_L Alt_L j
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display || argc < 2) {
    std::fprintf(stderr, "usage: xtest_press KEYSYM... (with a display)\n");
    return 2;
  }
  std::vector<KeyCode> keys;
  for (int i = 1; i < argc; ++i) keys.push_back(XKeysymToKeycode(display, XStringToKeysym(argv[i])));
  for (std::string line; std::getline(std::cin, line);) {
    for (size_t i = 0; i + 1 < keys.size(); ++i) XTestFakeKeyEvent(display, keys[i], True, 0);
    XSync(display, False);
    XTestFakeKeyEvent(display, keys.back(), True, 0);
    XFlush(display);
    timespec sent;
    clock_gettime(CLOCK_MONOTONIC, &sent);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) XTestFakeKeyEvent(display, *key, False, 0);
    XSync(display, False);
    std::printf("%lld\n", static_cast<long long>(sent.tv_sec) * 1000000000LL + sent.tv_nsec);
    std::fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}
