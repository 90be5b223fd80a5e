// raw_unix_client PATH TEXT: connects to the Unix-domain stream socket PATH, writes TEXT and
// closes. Exit code 0 when the connection was made; the write may meet a server that already
// closed the connection unread, which is not the client's failure.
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
  (void)!send(fd, argv[2], std::strlen(argv[2]), MSG_NOSIGNAL);
  close(fd);
  return 0;
}
