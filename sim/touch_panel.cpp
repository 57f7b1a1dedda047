/*
 * Encodes touches as 5-byte reports and sends them down a serial line, keeping the last point so
 * that a release can repeat it.
 */
#include "sim/touch_panel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace bb::sim {

namespace {

// Called while line_ is being initialized, because the folder must exist before the line is set up
// in it.
std::string WithInputFolder(const std::string& root) {
  ::mkdir((root + "/dev/input").c_str(), 0755);
  return root;
}

}  // namespace

TouchPanel::TouchPanel(const std::string& root) : line_(WithInputFolder(root), "/dev/input/touchscreen0") {}

int TouchPanel::Report(bool touched) {
  // Coordinates travel as 14 bits in two halves: x = 300 gives 2 and 44, as 2 * 128 + 44 = 300.
  const char bytes[5] = {static_cast<char>(0x80 | (touched ? 1 : 0)), static_cast<char>((x_ >> 7) & 0x7f),
                         static_cast<char>(x_ & 0x7f), static_cast<char>((y_ >> 7) & 0x7f),
                         static_cast<char>(y_ & 0x7f)};
  return line_.SendRaw(std::string(bytes, sizeof bytes));
}

int TouchPanel::Press(int x, int y) {
  if (x < 0 || y < 0 || x > 16383 || y > 16383) return -1;
  x_ = x, y_ = y;
  return Report(true);
}

int TouchPanel::Release() { return Report(false); }

bool TouchPanel::ReaderReady() const {
  int fd = ::open(line_.SlaveName().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios t;
  // A reader that switched to raw bytes has cleared ICANON.
  bool raw = ::tcgetattr(fd, &t) == 0 && (t.c_lflag & ICANON) == 0;
  ::close(fd);
  return raw;
}

}  // namespace bb::sim
