// Target back end: the board's own devices through the plain system calls.
// Built only for the device; a development machine builds the simulated
// back end instead, so none of these calls can reach the host.
#if !(defined(__arm__) || defined(__aarch64__)) && !defined(BB_BOARD_TARGET_CHECK)
#error "the target back end of the board seam is built only for the device (ARM)"
#endif

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <linux/netlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/board.h"

// Carries out the board's calls on the real system. Paths are used as given, and device nodes are
// opened, used and closed within one call, except for serial lines and uevent sockets, whose
// descriptors go to the caller. Where close could overwrite the errno of a failed step, it is
// saved and put back. Run and RunOutput start a program through StartArgv and wait for it with
// WaitExit, while Spawn returns the process id at once.
extern char** environ;

namespace bb::board {

// The empty root makes Root() + "/x" the plain path. The string is static because a reference to
// it is returned.
const std::string& Root() {
  static const std::string root;
  return root;
}

std::string Path(const std::string& devicePath) { return devicePath; }

std::string RuntimeDir() {
  static const char kDir[] = "/tmp/bb-run";
  ::mkdir(kDir, 0700);
  return kDir;
}

int64_t WallClockUs() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // The seconds are widened to 64 bits before the multiplication, which would overflow a 32-bit
  // time_t.
  return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

int SetWallClockUs(int64_t us) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(us / 1000000);
  // 1500000 us become 1 s and 500000000 ns.
  ts.tv_nsec = static_cast<long>(us % 1000000) * 1000;
  return clock_settime(CLOCK_REALTIME, &ts) == 0 ? 0 : -1;
}

int WriteNode(const std::string& devicePath, const std::string& text) {
  int fd = ::open(devicePath.c_str(), O_WRONLY | O_SYNC | O_CLOEXEC);
  if (fd < 0) return -1;
  // The text goes out in a single write, since sysfs attributes take each write as a complete
  // value. A short write counts as a failure.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  int saved = errno;
  ::close(fd);
  errno = saved;
  return ok ? 0 : -1;
}

int WriteNode(const std::string& devicePath, int value) { return WriteNode(devicePath, std::to_string(value)); }

int ReadNode(const std::string& devicePath, std::string* text) {
  int fd = ::open(devicePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[4096];
  // One read of at most 4095 bytes; longer content is cut, and a closing newline stays in the
  // text. On failure the caller's string is left unchanged.
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  int saved = errno;
  ::close(fd);
  if (n < 0) {
    errno = saved;
    return -1;
  }
  text->assign(buf, static_cast<size_t>(n));
  return 0;
}

int I2cTransfer(int bus, struct i2c_msg* msgs, int count) {
  std::string dev = "/dev/i2c-" + std::to_string(bus);
  int fd = ::open(dev.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  struct i2c_rdwr_ioctl_data data;
  data.msgs = msgs;
  data.nmsgs = static_cast<__u32>(count);
  // All messages go into one ioctl, so the adapter runs them as one combined transfer. On success
  // the result is the number of messages carried out.
  int rc = ::ioctl(fd, I2C_RDWR, &data);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return rc;
}

int OpenSerialLine(const std::string& devicePath, const struct termios& mode) {
  // O_NOCTTY keeps the line from becoming the controlling terminal of the process.
  int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  ::tcflush(fd, TCIOFLUSH);
  // The new mode applies at once, after the flush has dropped bytes still queued in either
  // direction.
  if (::tcsetattr(fd, TCSANOW, &mode) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

int Mount(const std::string& source, const std::string& target, const std::string& fsType,
          unsigned long flags, const std::string& data) {
  return ::mount(source.c_str(), target.c_str(), fsType.c_str(), flags, data.c_str());
}

int Umount(const std::string& target) { return ::umount(target.c_str()); }

int Statfs(const std::string& devicePath, struct statfs* out) { return ::statfs(devicePath.c_str(), out); }

int Sync() {
  ::sync();
  return 0;
}

// -1 means that the node could not be opened, -2 that the driver reported an error, so a caller
// can tell whether the request got as far as the driver.
int WriteBootArea(BootArea area, const void* data, size_t size) {
  int fd = ::open("/dev/nanda", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  // The driver's argument: the buffer's address and its length, a word each.
  unsigned long arg[2] = {reinterpret_cast<unsigned long>(data), static_cast<unsigned long>(size)};
  int rc = ::ioctl(fd, area == BootArea::kBoot0 ? 0x767F : 0x7680, arg);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return rc < 0 ? -2 : 0;
}

int OpenUeventSocket(uint32_t groups) {
  int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
  if (fd < 0) return -1;
  struct sockaddr_nl addr;
  std::memset(&addr, 0, sizeof addr);
  addr.nl_family = AF_NETLINK;
  // A bit mask of multicast groups. nl_pid stays 0 from the memset, which lets the kernel assign
  // the socket's address.
  addr.nl_groups = groups;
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
  struct sockaddr_nl from;
  // One byte is kept back for the terminator.
  struct iovec iov = {buf, size - 1};
  struct msghdr msg;
  std::memset(&msg, 0, sizeof msg);
  msg.msg_name = &from;
  msg.msg_namelen = sizeof from;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  ssize_t n;
  do {
    // With MSG_TRUNC the result is the full length of the datagram even when it did not fit: a
    // message of 3000 bytes for a 2048-byte buffer returns 3000 and is refused below.
    n = ::recvmsg(fd, &msg, MSG_TRUNC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  // A message that does not fit leaves an empty string instead of a cut one.
  buf[0 < n && static_cast<size_t>(n) <= size - 1 ? n : 0] = '\0';
  if (static_cast<size_t>(n) > size - 1 || (msg.msg_flags & MSG_TRUNC)) {
    errno = EMSGSIZE;
    return -1;
  }
  // nl_pid is the sender's port, and 0 stands for the kernel. The buffer already holds the text
  // here, so a caller must go by the result before using it.
  if (from.nl_pid != 0) {  // only the kernel announces devices
    errno = EPERM;
    return -1;
  }
  return n;
}

int System(const std::string& command) { return ::system(command.c_str()); }

FILE* Popen(const std::string& command, const char* mode) { return ::popen(command.c_str(), mode); }

int Pclose(FILE* stream) { return ::pclose(stream); }

namespace {
// outFd, when not -1, becomes the child's standard output.
pid_t StartArgv(const std::vector<std::string>& argv, int outFd = -1) {
  if (argv.empty()) {
    errno = EINVAL;
    return -1;
  }
  std::vector<char*> args;
  // The spawn interface wants char* but does not change the strings, which belong to argv and
  // outlive the call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&fa, outFd, 1);
  pid_t pid = -1;
  // Looks the name up in PATH when it has no slash, and returns the error number instead of
  // setting errno.
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

// Returns the exit code, or 128 plus the signal number for a killed child, so SIGTERM gives 143.
int WaitExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}
}  // namespace

int Run(const std::vector<std::string>& argv) {
  pid_t pid = StartArgv(argv);
  if (pid < 0) return -1;
  return WaitExit(pid);
}

int RunOutput(const std::vector<std::string>& argv, std::string* output, size_t max) {
  output->clear();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  // The child gets the write end as its output. The parent's own copy is closed right after, or
  // the read loop would never see the end of file.
  pid_t pid = StartArgv(argv, fds[1]);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return -1;
  }
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // When max is reached the room is 0, but reading goes on so that the child can finish writing.
    size_t room = output->size() < max ? max - output->size() : 0;
    output->append(buf, static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
  }
  ::close(fds[0]);
  return WaitExit(pid);
}

int InterfaceAddress(const std::string& interfaceName, std::string* address) {
  struct ifreq ifr;
  std::memset(&ifr, 0, sizeof ifr);
  // The name must leave room for the terminating zero that the memset put there, so with 16 bytes
  // 15 characters are the limit.
  if (interfaceName.empty() || interfaceName.size() >= sizeof ifr.ifr_name) {
    errno = EINVAL;
    return -1;
  }
  std::memcpy(ifr.ifr_name, interfaceName.c_str(), interfaceName.size());
  // The socket only serves as a handle for the ioctl; nothing is sent through it.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int rc = ::ioctl(fd, SIOCGIFADDR, &ifr);
  int saved = errno;
  ::close(fd);
  if (rc != 0) {
    errno = saved;
    return -1;
  }
  char text[INET_ADDRSTRLEN];
  // For an AF_INET socket the kernel fills ifr_addr with an IPv4 sockaddr_in.
  const auto* in = reinterpret_cast<const struct sockaddr_in*>(&ifr.ifr_addr);
  if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) return -1;
  *address = text;
  return 0;
}

pid_t Spawn(const std::vector<std::string>& argv) { return StartArgv(argv); }

}  // namespace bb::board
