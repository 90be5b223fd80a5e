// raw_unix_client PATH TEXT: connects to the Unix-domain stream socket PATH, writes TEXT and
// closes. Exit code 0 when both the connection and the write succeeded.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PATH TEXT\n", argv[0]);
    return 2;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("connect");
    return 1;
  }
  const std::size_t length = std::strlen(argv[2]);
  if (write(fd, argv[2], length) != static_cast<ssize_t>(length)) {
    std::perror("write");
    return 1;
  }
  close(fd);
  return 0;
}
