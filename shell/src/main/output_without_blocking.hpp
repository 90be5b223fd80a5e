#pragma once
// Writing a line to one of the process's outputs from a thread that must never wait on it: an
// output that nobody reads (a full pipe) or whose reader is gone (a closed pipe or socket) loses
// the line and ends nothing.

#include <string_view>

namespace app {

// Writes `line` to `fd` without waiting: a pipe, FIFO or terminal is written through a
// non-blocking description of its own, a socket with MSG_DONTWAIT, a file as usual. Whatever the
// output cannot take at once is dropped. A reader that is gone raises no SIGPIPE. True when all
// of `line` was written.
bool write_without_blocking(int fd, std::string_view line);

}  // namespace app
