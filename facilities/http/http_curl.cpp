// Requests through libcurl, one easy handle per request, on the calling thread.
#include <algorithm>
#include <memory>

#include "curl_library.hpp"
#include "http_request.hpp"

namespace http {
namespace {

// This is the state the three libcurl callbacks share through their user pointer. It lives on
// perform's stack, and curl holds its address, so it must outlive easy_perform.
struct Transfer {
  Response response;
  std::function<bool()> cancelled;
};

// Strips spaces and tabs from the front, and also CR and LF from the back, because curl hands each
// header line over with its CRLF. For example, " text/html\r\n" becomes "text/html".
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Appends each chunk to the body. Returning anything other than size * count makes curl stop the
// transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
  try {
    static_cast<Transfer*>(user)->response.body.append(data, size * count);
    return size * count;
  } catch (...) {
    return 0;  // ends the transfer with a write error
  }
}

// Header lines of every response that arrives, interim ones (100 Continue) included: a status line
// starts the headers afresh.
size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
  try {
    auto& response = static_cast<Transfer*>(user)->response;
    // The blank line that ends a header block trims to empty, so it matches neither branch and is
    // skipped.
    const std::string_view line = trimmed(std::string_view(data, size * count));
    if (line.starts_with("HTTP/")) {
      response.headers.clear();
      response.status_text.clear();
      // "HTTP/1.1 200 OK": the reason phrase follows the code (HTTP/2 has none).
      const auto code = line.find(' ');
      // For "HTTP/1.1 200 OK" the first space is at 8 and the second at 12, so status_text is
      // "OK". "HTTP/2 200" has no second space, so status_text stays empty.
      const auto reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
      if (reason != std::string_view::npos) response.status_text = std::string(trimmed(line.substr(reason + 1)));
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      // Names are kept as the server sent them, duplicates are kept in order, and "X-Empty:" gives
      // the value "".
      response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1))));
    }
    return size * count;
  } catch (...) {
    return 0;
  }
}

// A nonzero return makes curl abort with CURLE_ABORTED_BY_CALLBACK. An empty `cancelled` never
// cancels, and one that throws counts as a cancel.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  auto* transfer = static_cast<Transfer*>(user);
  try {
    return transfer->cancelled && transfer->cancelled() ? 1 : 0;
  } catch (...) {
    return 1;
  }
}

// Compares names ignoring case and requires equal length, so "content-type" matches "Content-Type"
// but "Content-Types" does not.
bool has_header(const Headers& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
    return header.first.size() == name.size() &&
           std::equal(name.begin(), name.end(), header.first.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                  std::tolower(static_cast<unsigned char>(b)); });
  });
}

}  // namespace

// Sets every option on a fresh easy handle, then runs the transfer synchronously. If it succeeds,
// adds the status and the effective URL to what the callbacks gathered. Every failure before the
// transfer, such as a missing library, no handle or no header list, returns an error without
// sending anything.
webshell::Result<Response> perform(const RequestSpec& spec, const Limits& limits, std::function<bool()> cancelled) {
  auto library = curl_library::open();
  if (!library) return webshell::make_error(library.error());
  const curl_library::Curl* curl = library.value();
  curl_library::EasyHandle handle(curl->easy_init(), {curl});
  if (!handle) return webshell::make_error("the HTTP client could not be made");
  CURL* easy = handle.get();
  Transfer transfer{{}, std::move(cancelled)};
  char error_text[CURL_ERROR_SIZE] = "";

  // The page can only shorten the facility's limit. With a limit of 10000, a page value of 1500
  // gives 1500, 20000 gives 10000, and no value gives 10000.
  const auto connect = std::min(spec.connect_timeout.value_or(limits.connect), limits.connect);
  curl->easy_setopt(easy, CURLOPT_URL, spec.url.c_str());
  curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its timeouts, because the request may run on any thread.
  curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // curl fills this buffer when a transfer fails, and it is read only after a failed easy_perform.
  curl->easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
  curl->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
  curl->easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.transfer.count()));
  curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl->easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl->easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl->easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl->easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl->easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
  // Without this, curl never calls the progress callback, and cancelling would have no effect.
  curl->easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

  // HEAD uses NOBODY so that curl does not wait for a body. A body would otherwise make curl send
  // POST, so any method other than a bodiless GET goes out through CUSTOMREQUEST, for example
  // PATCH, or GET with a body.
  if (spec.method == "HEAD") {
    curl->easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (spec.method != "GET" || spec.body) {
    curl->easy_setopt(easy, CURLOPT_CUSTOMREQUEST, spec.method.c_str());
  }
  if (spec.body) {
    // The size is given explicitly so that bodies containing zero bytes are sent whole rather than
    // up to the first NUL. curl does not copy POSTFIELDS, so spec must outlive the call.
    curl->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body->size()));
    curl->easy_setopt(easy, CURLOPT_POSTFIELDS, spec.body->data());
  }

  curl_library::HeaderList headers(nullptr, {curl});
  bool headers_made = true;
  // slist_append returns the list head, or null on failure, which leaves the list unchanged. The
  // owner is reset only when the head changes, that is, on the first append, because resetting to
  // the same pointer would free the live list.
  auto add_header = [&](const std::string& line) {
    curl_slist* appended = curl->slist_append(headers.get(), line.c_str());
    if (!appended) headers_made = false;
    if (appended && appended != headers.get()) headers.reset(appended);
  };
  // "Name;" is curl's way of sending a header with an empty value. "Name:" would instead remove
  // that header.
  for (const auto& [name, value] : spec.headers) add_header(value.empty() ? name + ";" : name + ": " + value);
  // Only what the page asked for: no form type of curl's own for a body, no "Expect: 100-continue".
  if (spec.body && !has_header(spec.headers, "Content-Type")) add_header("Content-Type:");
  // A page that sets Expect or Content-Type itself gets its own value, and curl's default is not
  // removed.
  if (!has_header(spec.headers, "Expect")) add_header("Expect:");
  // The request is refused before sending if any header could not be added, so a partial header
  // set never goes out.
  if (!headers_made) return webshell::make_error("the request headers could not be made");
  curl->easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode result = curl->easy_perform(easy);
  // A cancel is reported as this fixed text rather than curl's message, so callers can recognise
  // it.
  if (result == CURLE_ABORTED_BY_CALLBACK) return webshell::make_error("Request canceled");
  if (result != CURLE_OK) {
    // The error buffer usually names the host or cause. curl's generic text for the code is used
    // only when the buffer stayed empty.
    return webshell::make_error(error_text[0] != '\0' ? std::string(error_text) : curl->easy_strerror(result));
  }
  // Redirects are not followed, so this is the status of the requested URL itself, for example 302
  // for a redirect.
  curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  const char* effective = nullptr;
  curl->easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
  transfer.response.url = effective ? effective : spec.url;
  return std::move(transfer.response);
}

}  // namespace http
