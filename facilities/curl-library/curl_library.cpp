#include "curl_library.hpp"

#include <dlfcn.h>

#include <string>

namespace curl_library {
namespace {

using webshell::make_error;

// The library's own name and version 4 of its interface, which curl.h describes.
constexpr const char* kLibrary = "libcurl.so.4";

template <typename Function>
bool bind(void* library, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(dlsym(library, name));
  return slot != nullptr;
}

webshell::Result<Curl> load() {
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) return make_error(std::string("the HTTP library cannot be opened: ") + dlerror());
  // Kept open for the rest of the program.
  Curl curl{};
  CURLcode (*global_init)(long) = nullptr;
  for (const auto& [name, bound] : {
           std::pair{"curl_global_init", bind(library, "curl_global_init", global_init)},
           std::pair{"curl_easy_init", bind(library, "curl_easy_init", curl.easy_init)},
           std::pair{"curl_easy_setopt", bind(library, "curl_easy_setopt", curl.easy_setopt)},
           std::pair{"curl_easy_perform", bind(library, "curl_easy_perform", curl.easy_perform)},
           std::pair{"curl_easy_getinfo", bind(library, "curl_easy_getinfo", curl.easy_getinfo)},
           std::pair{"curl_easy_cleanup", bind(library, "curl_easy_cleanup", curl.easy_cleanup)},
           std::pair{"curl_easy_strerror", bind(library, "curl_easy_strerror", curl.easy_strerror)},
           std::pair{"curl_slist_append", bind(library, "curl_slist_append", curl.slist_append)},
           std::pair{"curl_slist_free_all", bind(library, "curl_slist_free_all", curl.slist_free_all)},
       }) {
    if (!bound) return make_error(std::string(kLibrary) + " has no " + name);
  }
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return make_error("the HTTP library could not be set up");
  return curl;
}

}  // namespace

webshell::Result<const Curl*> open() {
  static const webshell::Result<Curl> loaded = load();
  if (!loaded) return make_error(loaded.error());
  return &loaded.value();
}

}  // namespace curl_library
