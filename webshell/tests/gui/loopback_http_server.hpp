#pragma once
// A minimal HTTP/1.1 server on 127.0.0.1 for pages of another origin: GET answers with a fixed
// page, POST hands its body to a callback (on the server's thread).

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace webshell::gui_test {

class LoopbackHttpServer {
 public:
  LoopbackHttpServer(std::string page, std::function<void(std::string body)> on_post);
  ~LoopbackHttpServer();

  int port() const { return port_; }
  // Connections accepted so far.
  int connections() const { return connections_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void serve();
  void answer(int client);

  std::string page_;
  std::function<void(std::string)> on_post_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace webshell::gui_test
