#include "display_environment.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace webshell::gui_test {
namespace {

pid_t spawn(std::vector<std::string> argv, posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

// Asks the process to end, and ends it when it has not within 10 s.
void stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid = -1;
}

// Reads the display number Xvfb writes, ending at its newline; nothing when Xvfb says nothing
// within the time limit (an X server that hangs at start is given up, not waited for).
std::string read_display_number(int fd, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string number;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return {};
    char c;
    if (read(fd, &c, 1) != 1) return {};
    if (c == '\n') return number;
    number += c;
  }
}

// Xvfb picks a free display and writes its number to the descriptor given with -displayfd.
std::string start_xvfb(pid_t& pid) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const std::string size = std::to_string(DisplayEnvironment::kScreenWidth) + "x" +
                           std::to_string(DisplayEnvironment::kScreenHeight) + "x24";
  pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size, "-nolisten", "tcp"}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  const std::string number = read_display_number(fds[0], std::chrono::seconds(60));
  close(fds[0]);
  return number.empty() ? std::string() : ":" + number;
}

}  // namespace

std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    pclose(pipe);
  }
  return out;
}

void DisplayEnvironment::SetUp() {
  // Without a display no test can say anything: end the process as a failure, not as skipped tests.
  auto give_up = [this](const std::string& why) {
    std::fprintf(stderr, "webshell GUI tests: %s\n", why.c_str());
    TearDown();
    std::exit(1);
  };
  char pattern[] = "/tmp/webshell-gui-XXXXXX";
  if (!mkdtemp(pattern)) give_up("no temporary folder");
  home_ = pattern;
  for (const char* dir : {"data", "cache", "config", "runtime"}) std::filesystem::create_directories(home_ + "/" + dir);
  std::filesystem::permissions(home_ + "/runtime", std::filesystem::perms::owner_all);
  setenv("HOME", home_.c_str(), 1);
  setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home_ + "/cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home_ + "/runtime").c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus
  setenv("GDK_BACKEND", "x11", 1);

  // Xvfb processes of tests running side by side can race for a display number; the loser
  // ends, and then everything is tried again.
  for (int attempt = 1; attempt <= 5; ++attempt) {
    if (start_display()) return;
    stop(window_manager_);
    stop(xvfb_);
  }
  give_up("no X server with a window manager after 5 attempts");
}

bool DisplayEnvironment::start_display() {
  const std::string display = start_xvfb(xvfb_);
  if (display.empty()) return false;
  setenv("DISPLAY", display.c_str(), 1);
  window_manager_ = spawn({"openbox", "--sm-disable"});
  if (window_manager_ <= 0) return false;
  // The window manager announces itself on the root window.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Each look has a time limit of its own: a client stuck on a server that does not answer would
  // otherwise hold the loop past its deadline.
  while (command_output("timeout 10 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") == std::string::npos) {
    for (pid_t* child : {&window_manager_, &xvfb_}) {
      if (waitpid(*child, nullptr, WNOHANG) == *child) {
        *child = -1;
        return false;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void DisplayEnvironment::TearDown() {
  stop(window_manager_);
  stop(xvfb_);
  std::error_code ignored;
  if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
}

}  // namespace webshell::gui_test
