#include "output_without_blocking.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

namespace app {
namespace {

// Keeps SIGPIPE from this thread while alive, and takes back one that a write to an output whose
// reader is gone raised meanwhile, unless one was pending already. Ignoring SIGPIPE for the whole
// process would hand that setting on to every program it starts.
class SigpipeHeldBack {
 public:
  SigpipeHeldBack() {
    sigemptyset(&sigpipe_);
    sigaddset(&sigpipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &sigpipe_, &previous_);
  }
  ~SigpipeHeldBack() {
    if (raised_ && !was_pending_) {
      const timespec now{};
      while (sigtimedwait(&sigpipe_, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  void note(int error) { raised_ = raised_ || error == EPIPE; }

 private:
  sigset_t sigpipe_{}, previous_{};
  bool was_pending_ = false;
  bool raised_ = false;
};

// Writes once, as much as `fd` takes; true when all of it went.
bool write_once(int fd, std::string_view line, SigpipeHeldBack& sigpipe) {
  for (;;) {
    const ssize_t n = ::write(fd, line.data(), line.size());
    if (n >= 0) return static_cast<std::size_t>(n) == line.size();
    if (errno == EINTR) continue;
    sigpipe.note(errno);
    return false;
  }
}

}  // namespace

bool write_without_blocking(int fd, std::string_view line) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
    SigpipeHeldBack sigpipe;
    return write_once(fd, line, sigpipe);
  }
  if (S_ISSOCK(st.st_mode)) {
    for (;;) {
      const ssize_t n = ::send(fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n >= 0) return static_cast<std::size_t>(n) == line.size();
      if (errno != EINTR) return false;
    }
  }
  // A pipe, FIFO or terminal: the descriptor's own description is shared with whoever else
  // writes to it (and may be blocking); a description of our own can be non-blocking. Opening a
  // pipe whose reader is gone fails, so nothing is written then.
  const std::string own = "/proc/self/fd/" + std::to_string(fd);
  const int nonblocking = ::open(own.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (nonblocking < 0) return false;
  SigpipeHeldBack sigpipe;
  const bool written = write_once(nonblocking, line, sigpipe);
  ::close(nonblocking);
  return written;
}

}  // namespace app
