/*
 * Carries out HttpClient with libcurl, reached through curl_library, opening the library and a
 * fresh easy handle on every get. A Transfer on get's stack carries the limits, the observer and
 * the growing response to curl's C callbacks through their user pointer. The status and length are
 * read once, at the first chunk, or after the transfer when the body is empty. The size cap is
 * enforced both by curl's MAXFILESIZE option and by the write callback. Any HTTP status counts as
 * a response; only transport failures, limits and cancellation become errors.
 */
#include <memory>

#include "curl_library.hpp"
#include "http_client.hpp"

namespace updater {
namespace {

using webshell::make_error;

// Shared with the curl callbacks through the user pointer. It lives on get's stack, so its
// pointers are used only while easy_perform runs.
struct Transfer {
  const curl_library::Curl* curl = nullptr;
  CURL* handle = nullptr;
  const HttpLimits* limits = nullptr;
  const HttpBodyObserver* observer = nullptr;
  HttpResponse response;
  bool head_reported = false;
  bool over_cap = false;

  // Runs at most once. A Content-Length that curl reports as -1 (unknown) leaves `content_length`
  // empty.
  void report_head() {
    if (head_reported) return;
    head_reported = true;
    curl->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    curl_off_t length = -1;
    if (curl->easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      response.content_length = static_cast<std::uint64_t>(length);
    }
    if (observer->on_head) observer->on_head(response);
  }

  // curl calls this periodically during the transfer, even while no data arrives, so cancellation
  // takes effect without waiting for a byte. A nonzero return aborts the transfer, which get then
  // reports as a failed request.
  static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    const auto* cancelled = static_cast<Transfer*>(user)->limits->cancelled;
    return cancelled != nullptr && cancelled->load() ? 1 : 0;
  }

  // Exceptions must not cross curl's C frames, so any throw, from allocation or an observer,
  // returns 0, which curl treats as a write error. Example: with a cap of 100, a body of 90 and a
  // chunk of 20, 110 > 100 sets `over_cap`.
  static std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto* self = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    try {
      self->report_head();
      const auto cap = self->limits->max_body_bytes;
      if (cap != 0 && self->response.body.size() + length > cap) {
        self->over_cap = true;
        return 0;  // ends the transfer with a write error
      }
      self->response.body.insert(self->response.body.end(), data, data + length);
      if (self->observer->on_chunk) self->observer->on_chunk(length);
    } catch (...) {
      return 0;
    }
    return length;
  }
};

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(std::string ca_file) : ca_file_(std::move(ca_file)) {}

  webshell::Result<HttpResponse> get(const std::string& url,
                                     const std::vector<std::pair<std::string, std::string>>& headers,
                                     const HttpLimits& limits, const HttpBodyObserver& observer) override {
    // Loading the library is part of each request, so a missing libcurl surfaces as a failed get
    // rather than at start-up.
    auto library = curl_library::open();
    if (!library) return make_error(library.error());
    const curl_library::Curl* curl = library.value();
    curl_library::EasyHandle handle(curl->easy_init(), {curl});
    if (!handle) return make_error("the HTTP client could not start");
    curl_library::HeaderList header_list(nullptr, {curl});
    for (const auto& [name, value] : headers) {
      // On failure the old list stays owned by `header_list` and is freed. On success the list is
      // released before `reset`, because the returned head can be the same list, which `reset`
      // would otherwise free.
      curl_slist* grown = curl->slist_append(header_list.get(), (name + ": " + value).c_str());
      if (!grown) return make_error("out of memory");
      (void)header_list.release();
      header_list.reset(grown);
    }
    // The fields are listed in declaration order.
    Transfer transfer{curl, handle.get(), &limits, &observer, {}, false, false};
    char error_text[CURL_ERROR_SIZE] = {};
    CURL* h = handle.get();
    curl->easy_setopt(h, CURLOPT_URL, url.c_str());
    curl->easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl->easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
    // The first request may use https or http, but redirects may lead only to https.
    curl->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https,http");
    curl->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    // Keeps curl from using signals for timeouts, which a multi-threaded program needs.
    curl->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_file_.empty()) curl->easy_setopt(h, CURLOPT_CAINFO, ca_file_.c_str());
    curl->easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect_timeout.count()));
    // Fewer than 1 byte per second for `stall_timeout` seconds ends the transfer; this is how the
    // stall limit is applied.
    curl->easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl->easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_timeout.count()));
    if (limits.max_body_bytes != 0) {
      curl->easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes));
    }
    curl->easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::on_data);
    curl->easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl->easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    // Progress reporting must be switched on, or the cancellation callback is never called.
    curl->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
    curl->easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode code = curl->easy_perform(h);
    // Checked before the curl code, because a cap hit in on_data comes back as a write error that
    // would otherwise be reported as a request failure.
    if (transfer.over_cap || code == CURLE_FILESIZE_EXCEEDED) {
      return make_error("the response is larger than " + std::to_string(limits.max_body_bytes) + " bytes");
    }
    if (code != CURLE_OK) {
      // curl's error buffer is more specific, so it is preferred; when it is empty the generic
      // text for the code is used.
      return make_error(std::string("request to ") + url + " failed: " +
                        (error_text[0] != '\0' ? error_text : curl->easy_strerror(code)));
    }
    transfer.report_head();  // an empty body has no chunk
    return std::move(transfer.response);
  }

 private:
  std::string ca_file_;
};

}  // namespace

std::unique_ptr<HttpClient> make_curl_http_client(std::string ca_file) {
  return std::make_unique<CurlHttpClient>(std::move(ca_file));
}

}  // namespace updater
