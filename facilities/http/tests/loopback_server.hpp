/*
 * Serves HTTP/1.1 on an ephemeral loopback port for the tests. An accept thread starts one thread
 * per connection. Each connection reads a request head and its Content-Length body, records the
 * request under the mutex, and then either sends the route's answer or keeps reading until the
 * connection is closed. The destructor stops accepting first, then shuts down any held connections
 * so that every thread can be joined.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the facility's tests: it records every request and
// answers each with what the test's route gives, or holds the connection open without answering.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace http::testing {

struct ReceivedRequest {
  std::string method, target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// The raw answer, or nothing to hold the connection open until the server stops.
using Route = std::function<std::optional<std::string>(const ReceivedRequest&)>;

// Every answer closes its connection and states its length. Each extra header must end with CRLF.
// For example, answer(404, "Not Found", "x") gives "HTTP/1.1 404 Not Found\r\nContent-Length:
// 1\r\nConnection: close\r\n\r\nx".
inline std::string answer(int status, const std::string& reason, const std::string& body,
                          const std::string& extra_headers = "") {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
}

class LoopbackServer {
 public:
  explicit LoopbackServer(Route route) : route_(std::move(route)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // The port is left at 0 so the kernel picks a free one, and getsockname reads it back.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("the loopback server could not listen");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts last, once listener_ and port_ are set.
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackServer() {
    // The flag is set before the shutdown, so the failing accept ends the loop rather than being
    // retried.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    {
      std::lock_guard lock(mutex_);
      // Shutting down held connections makes their read loops return 0. This happens after the
      // acceptor is joined, so no new connection can appear meanwhile.
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    // The threads are joined outside the lock because finish takes it.
    for (auto& thread : connections_) thread.join();
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  std::vector<ReceivedRequest> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void accept_loop() {
    for (;;) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      // A failed accept is retried unless the server is stopping.
      if (client < 0) {
        if (stopping_) return;
        continue;
      }
      // The lock guards open_ and connections_ against finish and the destructor.
      std::lock_guard lock(mutex_);
      open_.push_back(client);
      connections_.emplace_back([this, client] { serve(client); });
    }
  }

  void serve(int client) {
    std::string data;
    char buffer[4096];
    std::size_t head_end;
    // Reads until the blank line that ends the head. If the peer closes first, nothing is
    // recorded.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) return finish(client);
      data.append(buffer, static_cast<std::size_t>(n));
    }
    ReceivedRequest request;
    const std::string head = data.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const auto space = request_line.find(' ');
    request.method = request_line.substr(0, space);
    // The target lies between the first and last spaces: "GET /a HTTP/1.1" gives "/a".
    request.target = request_line.substr(space + 1, request_line.rfind(' ') - space - 1);
    // Walks the lines after the request line. The last line runs to the end of the head, and lines
    // without a colon are skipped.
    while (line_end != std::string::npos) {
      const std::size_t start = line_end + 2;
      line_end = head.find("\r\n", start);
      const std::string line = head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      // The value starts after the spaces that follow the colon. A repeated name keeps its last
      // value.
      request.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    std::size_t length = 0;
    if (auto found = request.headers.find("content-length"); found != request.headers.end()) {
      length = std::stoul(found->second);
    }
    // Bytes already read beyond the head start the body. Reading continues up to Content-Length,
    // and an early close keeps what arrived.
    request.body = data.substr(head_end + 4);
    while (request.body.size() < length) {
      const ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      request.body.append(buffer, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard lock(mutex_);
      // The request is recorded before answering, so even held requests show up in received().
      received_.push_back(request);
    }
    if (auto response = route_(request)) {
      (void)!::send(client, response->data(), response->size(), MSG_NOSIGNAL);
    } else {
      while (::read(client, buffer, sizeof buffer) > 0) {
      }  // held open until the client or the server ends it
    }
    finish(client);
  }

  // The descriptor leaves open_ before it is closed, under the lock, so the destructor never shuts
  // down a descriptor that has already been closed.
  void finish(int client) {
    std::lock_guard lock(mutex_);
    open_.erase(std::remove(open_.begin(), open_.end(), client), open_.end());
    ::close(client);
  }

  Route route_;
  int listener_ = -1;
  int port_ = 0;
  // Atomic because the destructor writes it while the acceptor thread reads it.
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> received_;
  std::vector<int> open_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace http::testing
