// The stand-in notification server as a program of its own, for tests of the real binary: it owns
// org.freedesktop.Notifications on the session bus that DBUS_SESSION_BUS_ADDRESS names, prints
// one JSON line once the name is owned ({"ready":true}) and one per notification received
// ({"app_name":…,"summary":…,"body":…}), and ends on SIGTERM or SIGINT.

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include <nlohmann/json.hpp>

#include "mock_notification_server.hpp"

namespace {

void print_line(const nlohmann::json& line) {
  const std::string text = line.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main() {
  // Blocked before any thread starts, so that every thread inherits the mask and sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    notification::testing::MockNotificationServer server;
    print_line({{"ready", true}});

    std::atomic<bool> stopping = false;
    std::thread printer([&] {
      std::size_t printed = 0;
      while (!stopping) {
        if (!server.wait_for(printed + 1, std::chrono::seconds(1))) continue;
        const auto received = server.received();
        for (; printed < received.size(); ++printed) {
          const auto& n = received[printed];
          print_line({{"app_name", n.app_name}, {"summary", n.summary}, {"body", n.body}});
        }
      }
    });

    int signal = 0;
    sigwait(&stop_signals, &signal);
    stopping = true;
    printer.join();
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "mock-notification-server: %s\n", error.what());
    return 1;
  }
}
