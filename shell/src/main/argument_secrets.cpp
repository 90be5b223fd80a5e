/*
 * Zeroes in place, in each argument after the program path, the bytes from the offset
 * url_secret_start reports to that argument's end.
 */
#include "argument_secrets.hpp"

#include <cstring>
#include <string_view>

#include <app_context/url_secrets.hpp>

namespace app {

void forget_url_secrets(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    const auto secret = app_context::url_secret_start(argument);
    if (secret != std::string_view::npos) std::memset(argv[i] + secret, 0, argument.size() - secret);
  }
}

}  // namespace app
