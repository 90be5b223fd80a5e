/*
 * Gives a test program its own session: SetUp() makes HOME and XDG folders under a fresh temporary
 * directory, starts a dbus-daemon listening in a private folder and publishes the address it
 * prints in DBUS_SESSION_BUS_ADDRESS and through bus_address(). TearDown() stops and reaps the
 * daemon, clears the variable and removes the directory.
 */
#include "private_session.hpp"

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace notification::testing {
namespace {

// At file scope so the static bus_address() can return it; it still holds the last address after
// TearDown().
std::string address;

constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@DIR@</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

std::string bus_config(const std::string& dir) {
  std::string config(kBusConfig);
  // Replaces the single @DIR@ placeholder, five characters long, so the daemon makes its socket
  // inside that folder.
  config.replace(config.find("@DIR@"), 5, dir);
  return config;
}

}  // namespace

void PrivateSession::SetUp() {
  char pattern[] = "/tmp/notification-tests-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root_ = pattern;
  for (const char* dir : {"home", "data", "config", "cache", "runtime", "bus"}) {
    std::filesystem::create_directories(root_ + "/" + dir);
  }
  // owner_all gives mode 0700, which the XDG base directory rules ask of a runtime directory.
  std::filesystem::permissions(root_ + "/runtime", std::filesystem::perms::owner_all);
  setenv("HOME", (root_ + "/home").c_str(), 1);
  setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root_ + "/runtime").c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus to look for

  const std::string config_path = root_ + "/bus.conf";
  std::ofstream(config_path) << bus_config(root_ + "/bus");

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t parent = getpid();
  daemon_ = fork();
  ASSERT_GE(daemon_, 0);
  if (daemon_ == 0) {
    // The daemon ends with this process, however it ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Catches a parent that ended before prctl took effect, in which case the signal would never
    // come.
    if (getppid() != parent) _exit(1);
    close(pipe_fds[0]);
    // The daemon writes its address, ending in a newline, to the pipe's write end.
    const std::string print_address = "--print-address=" + std::to_string(pipe_fds[1]);
    const std::string config_arg = "--config-file=" + config_path;
    execlp("dbus-daemon", "dbus-daemon", "--nofork", config_arg.c_str(), print_address.c_str(), nullptr);
    _exit(127);
  }
  // With the parent's copy of the write end closed, the read below sees end of file if the daemon
  // dies or exec fails, leaving line empty.
  close(pipe_fds[1]);
  std::string line;
  char c;
  while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(pipe_fds[0]);
  ASSERT_FALSE(line.empty()) << "dbus-daemon gave no address";
  address = line;
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

void PrivateSession::TearDown() {
  if (daemon_ > 0) {
    kill(daemon_, SIGTERM);
    waitpid(daemon_, nullptr, 0);
  }
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  std::error_code ignored;
  // Errors while removing go into ignored instead of being thrown.
  if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
}

const std::string& PrivateSession::bus_address() { return address; }

}  // namespace notification::testing
