/*
 * Serves HTTP on the loopback address from one background thread started by the constructor. serve
 * accepts one connection at a time and answer reads a whole request, calls on_post_ for a POST and
 * writes a single response before the connection is closed. stopping_ is the only signal to the
 * thread; the destructor sets it and joins before closing the listener.
 */
#include "loopback_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace webshell::gui_test {

LoopbackHttpServer::LoopbackHttpServer(std::string page, std::function<void(std::string)> on_post)
    : page_(std::move(page)), on_post_(std::move(on_post)) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, read back by getsockname.
  address.sin_port = 0;
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  listen(listener_, 8);
  thread_ = std::thread([this] { serve(); });
}

// The thread notices stopping_ within one 100 ms poll; the listener is closed only after it has
// ended.
LoopbackHttpServer::~LoopbackHttpServer() {
  stopping_ = true;
  thread_.join();
  close(listener_);
}

void LoopbackHttpServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 100 ms poll bounds how long shutdown waits for the thread.
    if (poll(&waiting, 1, 100) <= 0) continue;
    int client = accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    ++connections_;
    answer(client);
    close(client);
  }
}

void LoopbackHttpServer::answer(int client) {
  std::string request;
  char buffer[4096];
  size_t header_end = std::string::npos;
  size_t body_length = 0;
  for (;;) {
    pollfd readable{client, POLLIN, 0};
    // Five seconds of silence or a closed connection ends the exchange with no response.
    if (poll(&readable, 1, 5000) <= 0) return;
    ssize_t n = read(client, buffer, sizeof buffer);
    if (n <= 0) return;
    request.append(buffer, static_cast<size_t>(n));
    // Headers are searched once. Content-Length counts only in these two spellings and before the
    // header end; the offset 15 skips "Content-Length:" and stoul skips the spaces, so
    // "Content-Length: 10" gives 10.
    if (header_end == std::string::npos && (header_end = request.find("\r\n\r\n")) != std::string::npos) {
      auto at = request.find("Content-Length:");
      if (at == std::string::npos) at = request.find("content-length:");
      if (at != std::string::npos && at < header_end) body_length = std::stoul(request.substr(at + 15));
    }
    // Complete when the body has fully arrived: with the header end at 96 and 10 body bytes, at
    // 110 bytes.
    if (header_end != std::string::npos && request.size() >= header_end + 4 + body_length) break;
  }
  const bool post = request.starts_with("POST ");
  // Runs on the server thread with exactly body_length bytes; a POST is answered with an empty
  // body, any other method with page_.
  if (post) on_post_(request.substr(header_end + 4, body_length));
  const std::string body = post ? "" : page_;
  const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  (void)!write(client, response.data(), response.size());
}

}  // namespace webshell::gui_test
