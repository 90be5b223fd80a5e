#pragma once
// Handlers of the shell's users run from native callbacks, where no exception may pass: a failing
// handler is reported on standard error and the shell goes on.

#include <cstdio>
#include <exception>

#include <app_context/url_secrets.hpp>

namespace webshell::detail {

template <class F>
void guarded(const char* what, F&& f) noexcept {
  try {
    f();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "webshell: %s failed: %s\n", what, app_context::without_url_secrets(error.what()).c_str());
  } catch (...) {
    std::fprintf(stderr, "webshell: %s failed\n", what);
  }
}

}  // namespace webshell::detail
