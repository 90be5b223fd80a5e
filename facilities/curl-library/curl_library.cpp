/*
 * Opens libcurl at run time with dlopen and binds its calls into a Curl table of function
 * pointers. open keeps the outcome in a function-local static, so loading and global setup run
 * once, and every caller gets either the same table or the same error.
 */
#include "curl_library.hpp"

#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace curl_library {
namespace {

using webshell::make_error;

// The library's own name and version 4 of its interface, which curl.h describes.
constexpr const char* kLibrary = "libcurl.so.4";

webshell::Result<Curl> load() {
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) return make_error(std::string("the HTTP library cannot be opened: ") + dlerror());
  // Kept open for the rest of the program.
  const char* missing = nullptr;
  // Casts the symbol to the slot's own pointer type; only the first missing name is kept for the
  // message.
  auto bind = [&](const char* name, auto& slot) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
    if (!slot && !missing) missing = name;
  };
  Curl curl{};
  CURLcode (*global_init)(long) = nullptr;
  bind("curl_global_init", global_init);
  bind("curl_easy_init", curl.easy_init);
  bind("curl_easy_setopt", curl.easy_setopt);
  bind("curl_easy_perform", curl.easy_perform);
  bind("curl_easy_getinfo", curl.easy_getinfo);
  bind("curl_easy_cleanup", curl.easy_cleanup);
  bind("curl_easy_strerror", curl.easy_strerror);
  bind("curl_slist_append", curl.slist_append);
  bind("curl_slist_free_all", curl.slist_free_all);
  if (missing) return make_error(std::string(kLibrary) + " has no " + missing);
  // Global setup runs only once every call is bound, so a partial table is never set up or
  // returned.
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return make_error("the HTTP library could not be set up");
  return curl;
}

}  // namespace

webshell::Result<const Curl*> open() {
  // A function-local static is initialised once even when several threads call at the same time.
  static const webshell::Result<Curl> loaded = load();
  if (!loaded) return make_error(loaded.error());
  return &loaded.value();
}

}  // namespace curl_library
