#pragma once
// libcurl, opened at the first request rather than at every start of the program: the library
// and what it brings (TLS, LDAP, Kerberos, SSH) cost the dynamic loader ~15 ms at each start
// (measured), all before the first window can open. The header's types and constants are used as
// they are; its calls go through `Curl`.

#include <curl/curl.h>

#include <memory>

#include <webshell/result.hpp>

namespace curl_library {

struct Curl {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// The library, opened and set up once for the life of the program (from any thread); why not,
// when it cannot be.
webshell::Result<const Curl*> open();

struct EasyCleanup {
  const Curl* curl;
  void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};
struct ListFree {
  const Curl* curl;
  void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListFree>;

}  // namespace curl_library
