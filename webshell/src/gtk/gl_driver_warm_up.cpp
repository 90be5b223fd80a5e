#include "gtk/gl_driver_warm_up.hpp"

#include <cstring>

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace webshell::gtk {
namespace {

bool has_extension(const char* extensions, const char* name) {
  if (!extensions) return false;
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + length, name)) {
    const bool starts = at == extensions || at[-1] == ' ';
    const bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// A display without a window system loads the same driver as the engine's display on the X
// server, and needs no connection of its own to it. Nothing when the system cannot make one.
EGLDisplay open_driver_display() noexcept {
  const char* client_extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!has_extension(client_extensions, "EGL_MESA_platform_surfaceless")) return EGL_NO_DISPLAY;
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
  if (!eglInitialize(display, nullptr, nullptr)) return EGL_NO_DISPLAY;
  return display;
}

}  // namespace

GlDriverWarmUp::GlDriverWarmUp() : loading_([this] { display_ = open_driver_display(); }) {}

GlDriverWarmUp::~GlDriverWarmUp() {
  loading_.join();
  if (display_ != EGL_NO_DISPLAY) eglTerminate(static_cast<EGLDisplay>(display_));
}

}  // namespace webshell::gtk
