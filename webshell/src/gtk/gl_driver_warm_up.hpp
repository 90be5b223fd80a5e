#pragma once
// The web engine sets up the system's OpenGL driver in this process at the first page load, on
// the main thread, before the window can be shown (measured: ~200 ms with Mesa's software driver,
// most of it the dynamic loader's work on LLVM). Loading the driver on a thread of its own while
// the display opens takes that work off the way.

#include <thread>

namespace webshell::gtk {

class GlDriverWarmUp {
 public:
  // Starts loading the driver on a thread of its own.
  GlDriverWarmUp();
  // Waits for the thread and lets go of its display. Drop it once the first web view has
  // started loading: the engine then holds the driver itself, so it stays loaded.
  ~GlDriverWarmUp();

  GlDriverWarmUp(const GlDriverWarmUp&) = delete;
  GlDriverWarmUp& operator=(const GlDriverWarmUp&) = delete;

 private:
  void* display_ = nullptr;  // an EGLDisplay, kept open until the engine has one of its own
  std::thread loading_;
};

}  // namespace webshell::gtk
