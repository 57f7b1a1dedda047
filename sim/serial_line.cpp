/*
 * Runs a pseudo-terminal as a device of the board. The constructor links the slave into the board
 * root and starts a thread running Drain, which collects what the program writes, while Send
 * writes to the master from the caller's thread. The mutex guards the received text and the peer,
 * which both sides use.
 */
#include "sim/serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "board/sim_state.h"

namespace bb::sim {

SerialLine::SerialLine(std::string root, std::string device)
    : root_(std::move(root)), device_(std::move(device)) {
  // "/dev/ttyS4" gives "ttyS4.tx"; a device without a slash is used whole, since npos + 1 is 0.
  tx_ = bb::board::sim::SimDir(root_) + "/" + device_.substr(device_.rfind('/') + 1) + ".tx";
  int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0) return;
  char name[PATH_MAX];
  if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, name, sizeof name) != 0) {
    ::close(m);
    return;
  }
  // An open slave keeps the line up while the program closes and reopens
  // it (no hang-up on the master).
  int s = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s < 0) {
    ::close(m);
    return;
  }
  struct termios tio;
  if (::tcgetattr(s, &tio) == 0) {
    tio.c_iflag = 0;        // no CR-to-NL, no flow control
    tio.c_oflag = 0;        // the program's bytes pass unchanged
    tio.c_lflag = ICANON;   // one read, one line; no echo
    tio.c_cflag |= CREAD | CLOCAL;
    ::tcsetattr(s, TCSANOW, &tio);
  }
  std::string link = root_ + device_;
  ::unlink(link.c_str());
  if (::symlink(name, link.c_str()) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    ::close(s);
    ::close(m);
    return;
  }
  // The members are set only once every step has succeeded. After an earlier return master_ stays
  // -1, so ok() is false, sending returns -1 and the destructor has nothing to undo.
  master_ = m;
  slaveFd_ = s;
  slave_ = name;
  drain_ = std::thread([this] { Drain(); });
}

SerialLine::~SerialLine() {
  if (master_ < 0) return;
  stop_ = true;
  // The byte wakes Drain from its poll at once. The join must come before the closes, or the
  // thread could poll descriptors that are already closed.
  char c = 1;
  ssize_t n = ::write(wake_[1], &c, 1);
  (void)n;
  drain_.join();
  ::unlink((root_ + device_).c_str());
  ::close(wake_[0]);
  ::close(wake_[1]);
  ::close(slaveFd_);
  ::close(master_);
}

int SerialLine::Send(const std::string& line) { return SendRaw(line + "\r\n"); }

int SerialLine::SendRaw(const std::string& bytes) {
  if (master_ < 0) return -1;
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes, so the loop goes on from where it stopped.
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

std::string SerialLine::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void SerialLine::SetPeer(Peer peer) {
  std::lock_guard<std::mutex> lock(mutex_);
  peer_ = std::move(peer);
}

void SerialLine::Drain() {
  while (!stop_) {
    struct pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, 500) <= 0) continue;
    if (fds[1].revents) break;
    if (!(fds[0].revents & POLLIN)) continue;
    char buf[1024];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) continue;
    Peer peer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buf, static_cast<size_t>(n));
      // The peer is copied under the lock and called after its release, so it can call Received or
      // SetPeer without a deadlock.
      peer = peer_;
    }
    int fd = ::open(tx_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ssize_t w = ::write(fd, buf, static_cast<size_t>(n));
      (void)w;
      ::close(fd);
    }
    // The peer runs last, when the piece is already in the received text and its append to the
    // file has been tried. A piece is whatever one read returned, up to 1024 bytes, and need not
    // be a whole line.
    if (peer) peer(std::string(buf, static_cast<size_t>(n)));
  }
}

}  // namespace bb::sim
