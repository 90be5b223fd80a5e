// Stamps every write into the files of the given folders, as it happens: one line per write,
// "<CLOCK_MONOTONIC ns> <folder index> <file name>", on standard output. The capture road
// (capture_road.js) watches the web engine's IndexedDB folders with it to see, from outside the
// page and on the same clock as the key presses, when a transaction reached its write-ahead log.
//   file_write_watch FOLDER...
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>

namespace {

long long monotonic_ns() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: file_write_watch FOLDER...\n");
    return 2;
  }
  const int watcher = inotify_init1(IN_CLOEXEC);
  if (watcher < 0) {
    std::perror("inotify_init1");
    return 1;
  }
  std::map<int, int> folder_of_watch;
  for (int i = 1; i < argc; ++i) {
    const int watch = inotify_add_watch(watcher, argv[i], IN_MODIFY);
    if (watch < 0) {
      std::perror(argv[i]);
      return 1;
    }
    folder_of_watch[watch] = i - 1;
  }
  std::printf("watching\n");
  std::fflush(stdout);
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t length = read(watcher, buffer, sizeof buffer);
    const long long now = monotonic_ns();
    if (length <= 0) return 0;
    for (char* at = buffer; at < buffer + length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0) std::printf("%lld %d %s\n", now, folder_of_watch[event->wd], event->name);
      at += sizeof(inotify_event) + event->len;
    }
    std::fflush(stdout);
  }
}
