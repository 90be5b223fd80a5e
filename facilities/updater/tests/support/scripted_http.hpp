#pragma once
// An HTTP client that answers from a table of URLs and records what it was asked.

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "http_client.hpp"

namespace updater::testing {

struct Scripted {
  long status = 200;
  std::string body;
  bool no_response = false;
};

class ScriptedHttp final : public HttpClient {
 public:
  // Filled before the client is used; read after.
  std::map<std::string, Scripted> answers;
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> requests;

  webshell::Result<HttpResponse> get(const std::string& url,
                                     const std::vector<std::pair<std::string, std::string>>& headers,
                                     const HttpLimits&, const HttpBodyObserver& observer) override {
    requests.emplace_back(url, headers);
    auto it = answers.find(url);
    if (it == answers.end() || it->second.no_response) return webshell::make_error("connection refused");
    HttpResponse response{it->second.status, it->second.body.size(), {}};
    if (observer.on_head) observer.on_head(response);
    // Two chunks, as a network would deliver them.
    const std::string& body = it->second.body;
    for (std::size_t at = 0; at < body.size(); at += (body.size() + 1) / 2) {
      const std::size_t length = std::min((body.size() + 1) / 2, body.size() - at);
      response.body.insert(response.body.end(), body.begin() + at, body.begin() + at + length);
      if (observer.on_chunk) observer.on_chunk(length);
    }
    return response;
  }
};

}  // namespace updater::testing
