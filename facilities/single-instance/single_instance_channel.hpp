#pragma once
// Both ends of the single-instance channel on a Unix-domain stream socket. A starting copy either
// hands its arguments to the copy that listens at the path, or becomes that copy itself.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace single_instance {

// How long a starting copy may spend on the lock, the connection and the write together before it
// starts on its own, so that a stuck or slow running copy never holds a launch up for long.
inline constexpr std::chrono::milliseconds kHandOverTimeLimit{1500};
// How long the listener waits for one connection to be closed; a slower peer is dropped unread.
inline constexpr std::chrono::milliseconds kReadTimeLimit{1000};
// The largest message either end accepts (far above any argument list a launch has in practice).
inline constexpr std::size_t kMessageSizeLimit = 1 << 20;

// Called on the listener's thread with the argument list of each accepted message.
using MessageHandler = std::function<void(std::vector<std::string> arguments)>;

// The running copy's end: accepts one connection after another on its own thread until destroyed.
class Listener {
 public:
  // Takes over both descriptors; `stop_fd` is an event descriptor that ends the thread once written.
  Listener(std::string path, int listen_fd, int stop_fd, MessageHandler on_message);
  ~Listener();  // stops accepting and joins the thread
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  const std::string& path() const { return path_; }
  // Removes the socket file; failures are ignored.
  void remove_socket_file() const;

 private:
  void serve();
  bool read_to_end(int connection, std::string& bytes) const;

  std::string path_;
  int listen_fd_;
  int stop_fd_;
  MessageHandler on_message_;
  std::thread thread_;
};

// The arguments went to the running copy; this copy should end.
struct Delivered {};
// Neither end could be taken; the copy starts on its own. `reason` is for diagnostics only.
struct WithoutChannel {
  std::string reason;
};
using Handover = std::variant<Delivered, std::unique_ptr<Listener>, WithoutChannel>;

// Connects to `path` and sends `arguments`; when nobody is there (no file, or a file nobody accepts
// on) removes the file and listens instead. A lock file beside the socket serialises copies that
// start at the same instant, so two of them never both listen. Socket and lock files of another
// user are neither used nor removed, and nothing is written to a listener that runs as another
// user (asked of the connection itself). Returns within kHandOverTimeLimit (plus the work itself):
// a lock held too long, a running copy that does not take the connection or the bytes in time,
// and an argument list above kMessageSizeLimit all mean WithoutChannel.
Handover deliver_or_listen(const std::string& path, const std::vector<std::string>& arguments,
                           MessageHandler on_message);

// Listens at `path`, where nothing may be yet (a copy that gave its channel up and takes it again).
std::variant<std::unique_ptr<Listener>, WithoutChannel> listen_at(const std::string& path, MessageHandler on_message);

}  // namespace single_instance
