#pragma once
// The HTTP client of the update facility: one GET at a time, with time and size limits.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <webshell/result.hpp>

namespace updater {

struct HttpLimits {
  std::chrono::seconds connect_timeout{30};
  // A transfer that moves no byte for this long is given up.
  std::chrono::seconds stall_timeout{60};
  std::uint64_t max_body_bytes = 0;  // 0: no cap
  // When set and true, the request is given up at once (the program is ending).
  const std::atomic<bool>* cancelled = nullptr;
};

struct HttpResponse {
  long status = 0;
  std::optional<std::uint64_t> content_length;
  std::vector<std::uint8_t> body;
};

// Receives each chunk of the body as it arrives (after the status is known).
struct HttpBodyObserver {
  std::function<void(const HttpResponse& head)> on_head;  // once, before the first chunk
  std::function<void(std::size_t chunk_length)> on_chunk;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Fails only when no response arrives (connection, TLS or transfer error, a limit hit).
  virtual webshell::Result<HttpResponse> get(const std::string& url,
                                             const std::vector<std::pair<std::string, std::string>>& headers,
                                             const HttpLimits& limits, const HttpBodyObserver& observer) = 0;
};

// HTTPS (and HTTP) with libcurl, checking certificates against the system's store, or only
// against the certificates in `ca_file` when one is given.
std::unique_ptr<HttpClient> make_curl_http_client(std::string ca_file = {});

// The canonical reason phrase of a status code ("Not Found"), or "<unknown status code>".
std::string reason_phrase(long status);

}  // namespace updater
