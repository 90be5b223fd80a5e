#pragma once
// One HTTP request of the HTTP-request facility: what a page asks for, checked, and what came back.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include <webshell/result.hpp>

namespace http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct RequestSpec {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::optional<std::string> body;
  std::optional<std::chrono::milliseconds> connect_timeout;  // the page's, within the facility's limit
};

struct Response {
  long status = 0;
  std::string status_text;
  std::string url;  // where the answer came from
  Headers headers;
  std::string body;
};

// Time limits of every request: connecting, and the whole request (connecting included).
struct Limits {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds transfer{60'000};
};

// The page's "clientConfig": { method?, url, headers?: [[name, value], ...] | { name: value },
// data?: bytes | text | null,
// connectTimeout?: milliseconds }. Names and methods must be HTTP tokens; values carry no line
// breaks, so that a page cannot add headers or requests of its own.
webshell::Result<RequestSpec> parse_client_config(const nlohmann::json& config);

// Runs the request to its end on the calling thread. `cancelled` is asked while it runs; a true
// answer ends it with "Request canceled". Redirects are not followed: each address must pass the
// facility's URL check, which only the page's own requests go through.
webshell::Result<Response> perform(const RequestSpec& spec, const Limits& limits, std::function<bool()> cancelled);

}  // namespace http
