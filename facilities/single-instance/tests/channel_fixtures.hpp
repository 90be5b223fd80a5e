#pragma once
// Real sockets in a private folder: a temporary directory, plain clients and servers that follow
// none of the channel's rules, and an inbox the listener's thread fills.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace single_instance::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "single-instance-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// A listening socket at `path`, or -1.
inline int raw_listen(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  auto address = address_of(path);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Accepts one connection on `listen_fd` and returns everything read from it until it closed.
inline std::string receive_one(int listen_fd) {
  int connection = ::accept(listen_fd, nullptr, nullptr);
  std::string bytes;
  char buffer[512];
  for (ssize_t n; (n = ::read(connection, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(connection);
  return bytes;
}

// Connects, writes `bytes` and closes; false when the connection failed.
inline bool raw_send(const std::string& path, const std::string& bytes) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  auto address = address_of(path);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  // A listener that drops the connection half-way must not end the test with SIGPIPE.
  bool written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return written;
}

// A socket file that nobody accepts on any more, as a copy that ended without removing it leaves.
inline void leave_stale_socket(const std::string& path) {
  int fd = raw_listen(path);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  ::close(fd);
}

// What the listener's thread hands over, for the test's thread to wait on.
template <class T>
class Inbox {
 public:
  void put(T item) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
    }
    ready_.notify_all();
  }

  // The next item; nothing when none arrived in time (the wait bounds a hang, it measures nothing).
  std::optional<T> next(std::chrono::seconds patience = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, patience, [&] { return !items_.empty(); })) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
};

inline bool running_as_root() { return ::geteuid() == 0; }

}  // namespace single_instance::testing
