// Presses a key combination through XTest and watches the screen's top-level windows being mapped.
// Commands, one a line on standard input, each answered with one line:
//   press  presses the combination; answers the CLOCK_MONOTONIC time (ns) at which the main key's
//          press was about to leave for the X server
//   map    answers the time (ns) at which a top-level window was first mapped after the last
//          press, waiting up to a second for it; 0 when none was
//   xtest_press Control_L Alt_L j
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

long long monotonic_ns() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Notes when the window manager maps a child of the root window (a frame or an undecorated
// window), on a connection of its own so that the time is taken when the event arrives.
class MapWatcher {
 public:
  explicit MapWatcher(Display* display) : display_(display) {
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
    thread_ = std::thread([this] { watch(); });
    thread_.detach();
  }

  // From now on, only maps after this moment count.
  void reset() {
    std::lock_guard lock(mutex_);
    mapped_at_ = 0;
  }

  long long wait_for_map(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    mapped_.wait_for(lock, limit, [this] { return mapped_at_ != 0; });
    return mapped_at_;
  }

 private:
  void watch() {
    for (XEvent event;;) {
      XNextEvent(display_, &event);
      if (event.type != MapNotify || event.xmap.event != DefaultRootWindow(display_)) continue;
      const long long now = monotonic_ns();
      std::lock_guard lock(mutex_);
      if (mapped_at_ == 0) mapped_at_ = now;
      mapped_.notify_all();
    }
  }

  Display* display_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable mapped_;
  long long mapped_at_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  XInitThreads();
  Display* display = XOpenDisplay(nullptr);
  Display* watching = XOpenDisplay(nullptr);
  if (!display || !watching || argc < 2) {
    std::fprintf(stderr, "usage: xtest_press KEYSYM... (with a display)\n");
    return 2;
  }
  std::vector<KeyCode> keys;
  for (int i = 1; i < argc; ++i) keys.push_back(XKeysymToKeycode(display, XStringToKeysym(argv[i])));
  MapWatcher watcher(watching);
  for (std::string line; std::getline(std::cin, line);) {
    if (line == "map") {
      std::printf("%lld\n", watcher.wait_for_map(std::chrono::seconds(1)));
      std::fflush(stdout);
      continue;
    }
    for (size_t i = 0; i + 1 < keys.size(); ++i) XTestFakeKeyEvent(display, keys[i], True, 0);
    XSync(display, False);
    watcher.reset();
    XTestFakeKeyEvent(display, keys.back(), True, 0);
    // Taken before the press leaves: nothing can answer it earlier. Taken after, a loaded machine
    // that puts this process aside for a moment would stamp the press after what it set off.
    const long long sent = monotonic_ns();
    XFlush(display);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) XTestFakeKeyEvent(display, *key, False, 0);
    XSync(display, False);
    std::printf("%lld\n", sent);
    std::fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}
