#include "single_instance_channel.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "single_instance_message.hpp"

namespace single_instance {
namespace {

constexpr int kBacklog = 16;
// After a failed accept the pending connection may still be there; pausing keeps a persistent
// failure (out of descriptors) from spinning.
constexpr auto kPauseAfterFailedAccept = std::chrono::milliseconds(100);

std::string system_error(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// Closes the descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

using Clock = std::chrono::steady_clock;
// While another copy holds the lock, look again this often until the hand-over's deadline.
constexpr auto kRetryPause = std::chrono::milliseconds(5);

// Milliseconds left until `deadline`, for poll(); 0 once it has passed.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Holds an exclusive lock on "<socket path>.lock" while alive.
class PathLock {
 public:
  static std::variant<PathLock, WithoutChannel> take(const std::string& socket_path, Clock::time_point deadline) {
    const std::string lock_path = socket_path + ".lock";
    Fd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return WithoutChannel{system_error("cannot open " + lock_path, errno)};
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return WithoutChannel{system_error("cannot inspect " + lock_path, errno)};
    if (st.st_uid != ::geteuid() || !S_ISREG(st.st_mode)) {
      return WithoutChannel{lock_path + " belongs to another user"};
    }
    // Never a blocking lock: a copy stuck while holding it must not hold every later launch.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) return WithoutChannel{system_error("cannot lock " + lock_path, errno)};
      if (Clock::now() >= deadline) return WithoutChannel{lock_path + " stayed locked by another copy"};
      std::this_thread::sleep_for(kRetryPause);
    }
    return PathLock(fd.release());
  }

  PathLock(PathLock&& other) noexcept : fd_(other.fd_.release()) {}

 private:
  explicit PathLock(int fd) : fd_(fd) {}
  Fd fd_;  // closing it releases the lock
};

// On a non-blocking socket: false when the peer does not take every byte before `deadline`.
bool write_all(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd writable{fd, POLLOUT, 0};
    if (::poll(&writable, 1, remaining_ms(deadline)) == 0) {
      errno = ETIMEDOUT;
      return false;
    }
  }
  return true;
}

// Connects a non-blocking socket. A running copy whose backlog is full (it is busy with other
// connections) answers EAGAIN: try again until `deadline`. Returns 0 or the error.
int connect_until(int fd, const sockaddr_un& address, Clock::time_point deadline) {
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
    const int error = errno;
    if (error == EINTR) continue;
    if (error == EINPROGRESS) {
      pollfd writable{fd, POLLOUT, 0};
      if (::poll(&writable, 1, remaining_ms(deadline)) == 0) return ETIMEDOUT;
      int result = 0;
      socklen_t size = sizeof result;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) != 0) return errno;
      return result;
    }
    if (error != EAGAIN) return error;
    if (Clock::now() >= deadline) return ETIMEDOUT;
    std::this_thread::sleep_for(kRetryPause);
  }
}

// Why the connected socket `fd` must not be written to: its listener runs as another user (or
// cannot be asked); nothing when it runs as this one.
std::optional<WithoutChannel> refuse_other_user(int fd, const std::string& path) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    return WithoutChannel{system_error("cannot ask who listens on " + path, errno)};
  }
  if (peer.uid != ::geteuid()) return WithoutChannel{"another user listens on " + path};
  return std::nullopt;
}

sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

}  // namespace

std::variant<std::unique_ptr<Listener>, WithoutChannel> listen_at(const std::string& path, MessageHandler on_message) {
  if (path.size() >= sizeof(sockaddr_un::sun_path)) return WithoutChannel{"socket path too long: " + path};
  const sockaddr_un address = address_of(path);
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return WithoutChannel{system_error("cannot create a socket", errno)};
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return WithoutChannel{system_error("cannot bind " + path, errno)};
  }
  if (::listen(fd.get(), kBacklog) != 0) {
    int error = errno;
    ::unlink(path.c_str());
    return WithoutChannel{system_error("cannot listen on " + path, error)};
  }
  Fd stop(::eventfd(0, EFD_CLOEXEC));
  try {
    if (stop.get() < 0) throw std::system_error(errno, std::generic_category(), "cannot create an event descriptor");
    auto listener = std::make_unique<Listener>(path, fd.get(), stop.get(), std::move(on_message));
    fd.release();
    stop.release();
    return listener;
  } catch (const std::system_error& e) {
    ::unlink(path.c_str());
    return WithoutChannel{e.what()};
  }
}

Listener::Listener(std::string path, int listen_fd, int stop_fd, MessageHandler on_message)
    : path_(std::move(path)),
      listen_fd_(listen_fd),
      stop_fd_(stop_fd),
      on_message_(std::move(on_message)),
      thread_([this] { serve(); }) {}

Listener::~Listener() {
  const std::uint64_t one = 1;
  (void)!::write(stop_fd_, &one, sizeof one);
  thread_.join();
  ::close(listen_fd_);
  ::close(stop_fd_);
}

void Listener::remove_socket_file() const { ::unlink(path_.c_str()); }

void Listener::serve() {
  for (;;) {
    pollfd fds[] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    Fd connection(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.get() < 0) {
      if (errno != EINTR) std::this_thread::sleep_for(kPauseAfterFailedAccept);
      continue;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
      continue;  // another user's process: closed unread
    }
    std::string bytes;
    if (!read_to_end(connection.get(), bytes)) continue;  // a stop request stays pending for the poll above
    if (auto arguments = decode_message(bytes)) on_message_(std::move(*arguments));
  }
}

// Reads until the peer closes; false on a read error, a peer that is too slow or sends too much,
// or when the listener is being stopped.
bool Listener::read_to_end(int connection, std::string& bytes) const {
  const auto deadline = Clock::now() + kReadTimeLimit;
  char buffer[4096];
  for (;;) {
    pollfd fds[] = {{connection, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, remaining_ms(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (ready == 0 || fds[1].revents != 0) return false;
    ssize_t n = ::read(connection, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (bytes.size() + static_cast<std::size_t>(n) > kMessageSizeLimit) return false;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

Handover deliver_or_listen(const std::string& path, const std::vector<std::string>& arguments,
                           MessageHandler on_message) {
  const auto deadline = Clock::now() + kHandOverTimeLimit;
  if (path.size() >= sizeof(sockaddr_un::sun_path)) return WithoutChannel{"socket path too long: " + path};
  const sockaddr_un address = address_of(path);
  const std::string message = encode_message(arguments);
  if (message.size() > kMessageSizeLimit) return WithoutChannel{"the arguments are too long to hand over"};

  auto lock = PathLock::take(path, deadline);
  if (auto* refused = std::get_if<WithoutChannel>(&lock)) return std::move(*refused);

  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid()) {
    return WithoutChannel{path + " belongs to another user"};
  }

  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return WithoutChannel{system_error("cannot create a socket", errno)};
  const int error = connect_until(fd.get(), address, deadline);
  if (error == 0) {
    // The file's owner said nothing of who listens: the file can have been replaced since.
    if (auto refused = refuse_other_user(fd.get(), path)) return std::move(*refused);
    if (!write_all(fd.get(), message, deadline)) return WithoutChannel{system_error("cannot write to " + path, errno)};
    return Delivered{};
  }
  if (error != ENOENT && error != ECONNREFUSED) return WithoutChannel{system_error("cannot connect to " + path, error)};

  // Nobody is there: a file left behind by a copy that ended without removing it, or none at all.
  ::unlink(path.c_str());
  auto listened = listen_at(path, std::move(on_message));
  if (auto* listener = std::get_if<std::unique_ptr<Listener>>(&listened)) return std::move(*listener);
  return std::get<WithoutChannel>(std::move(listened));
}

}  // namespace single_instance
