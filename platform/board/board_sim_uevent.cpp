// Simulated back end: the kernel's uevent socket is a datagram socket in
// the board's runtime folder, to which the board's harness sends
// kernel-format messages ("add@/devices/...\0ACTION=add\0...").
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/board.h"

namespace bb::board {

int OpenUeventSocket(uint32_t groups) {
  (void)groups;  // one board, one listener: every message reaches it
  std::string path = RuntimeDir() + "/uevent.sock";
  struct sockaddr_un addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

ssize_t ReceiveUevent(int fd, char* buf, size_t size) {
  if (buf == nullptr || size < 2) {
    errno = EINVAL;
    return -1;
  }
  // The runtime folder is owner-only, so every sender is of this board.
  ssize_t n;
  do {
    n = ::recv(fd, buf, size - 1, MSG_TRUNC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  if (static_cast<size_t>(n) > size - 1) {
    buf[0] = '\0';
    errno = EMSGSIZE;
    return -1;
  }
  buf[n] = '\0';
  return n;
}

}  // namespace bb::board
