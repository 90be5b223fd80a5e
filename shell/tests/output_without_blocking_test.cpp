#include "output_without_blocking.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include <gtest/gtest.h>

namespace app {
namespace {

const std::string kLine = "a new app instance was opened with [\"jotspark\"]\n";

// Both ends of a pipe, or of a connected stream socket pair.
struct Ends {
  int read = -1, write = -1;
  static Ends pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    return {fds[0], fds[1]};
  }
  static Ends socket_pair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    return {fds[0], fds[1]};
  }
  Ends(int r, int w) : read(r), write(w) {}
  Ends(const Ends&) = delete;
  Ends& operator=(const Ends&) = delete;
  ~Ends() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  void close_reader() {
    ::close(read);
    read = -1;
  }
  // Fills the output up as a reader that never reads would leave it, and makes its end blocking
  // again, as an inherited standard output is.
  void fill() {
    const int flags = ::fcntl(write, F_GETFL);
    ::fcntl(write, F_SETFL, flags | O_NONBLOCK);
    const std::string chunk(4096, 'x');
    while (::write(write, chunk.data(), chunk.size()) > 0 || errno == EINTR) {
    }
    while (::write(write, "x", 1) > 0 || errno == EINTR) {
    }
    ::fcntl(write, F_SETFL, flags);
  }
  std::string drain() {
    ::fcntl(read, F_SETFL, ::fcntl(read, F_GETFL) | O_NONBLOCK);
    std::string bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(read, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
  }
};

// Each kind of output a reader can leave full or leave behind.
using MakeEnds = Ends (*)();
constexpr MakeEnds kOutputKinds[] = {&Ends::pipe, &Ends::socket_pair};

// The write, on a thread of its own so that a write that blocks fails the test instead of
// holding it; `unblock` frees such a write before the thread is waited for.
template <class Unblock>
bool write_within_limit(int fd, Unblock unblock) {
  auto written = std::async(std::launch::async, [fd] { return write_without_blocking(fd, kLine); });
  if (written.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
    unblock();
    written.get();
    ADD_FAILURE() << "the write waited for the output";
    return false;
  }
  return written.get();
}

bool sigpipe_pending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

TEST(WriteWithoutBlocking, AnOutputThatTakesTheLineGetsItWhole) {
  for (auto make : kOutputKinds) {
    Ends ends = make();
    EXPECT_TRUE(write_without_blocking(ends.write, kLine));
    EXPECT_EQ(ends.drain(), kLine);
  }
}

TEST(WriteWithoutBlocking, AFullOutputNobodyReadsLosesTheLineAtOnce) {
  for (auto make : kOutputKinds) {
    Ends ends = make();
    ends.fill();
    EXPECT_FALSE(write_within_limit(ends.write, [&] { ends.drain(); }));
    // The next line goes once the reader has made room.
    const std::string before = ends.drain();
    EXPECT_EQ(before.find("instance"), std::string::npos);
    EXPECT_TRUE(write_without_blocking(ends.write, kLine));
    EXPECT_EQ(ends.drain(), kLine);
  }
}

TEST(WriteWithoutBlocking, AnOutputWhoseReaderIsGoneLosesTheLineAndEndsNothing) {
  // SIGPIPE's default action would end this test program.
  for (auto make : kOutputKinds) {
    Ends ends = make();
    ends.close_reader();
    EXPECT_FALSE(write_within_limit(ends.write, [] {}));
    EXPECT_FALSE(sigpipe_pending());
  }
}

TEST(WriteWithoutBlocking, AFileGetsTheLineWhereItsOutputStands) {
  char path[] = "/tmp/output-without-blocking-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "before\n", 7), 7);
  EXPECT_TRUE(write_without_blocking(fd, kLine));
  ::close(fd);
  FILE* in = std::fopen(path, "r");
  char buffer[256] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, in);
  std::fclose(in);
  ::unlink(path);
  EXPECT_EQ(std::string(buffer, n), "before\n" + kLine);
}

TEST(WriteWithoutBlocking, AClosedDescriptorIsNoOutput) {
  Ends ends = Ends::pipe();
  const int closed = ends.write;
  ::close(ends.write);
  ends.write = -1;
  EXPECT_FALSE(write_without_blocking(closed, kLine));
}

}  // namespace
}  // namespace app
