// The board's touch panel: a serial line (a pseudo-terminal) at
// /dev/input/touchscreen0 that speaks the touch controller's 5-byte
// reports as tslib's touchkit raw module reads them: byte 0 is 0x80, plus 1
// while the panel is touched, then x and y, each as its high and low 7
// bits. The board's /etc/ts.conf loads that module and the linear filter.
// Coordinates are the panel's raw ones (the reader turns them into screen
// points).
#pragma once
#include <string>

#include "sim/serial_line.h"

namespace bb::sim {

class TouchPanel {
 public:
  explicit TouchPanel(const std::string& root);
  bool ok() const { return line_.ok(); }
  // Touched at (x, y): a touch down, or a move while touched (0-16383).
  int Press(int x, int y);
  // Let go at the last point.
  int Release();
  // True once a reader has set the line up: the raw module switches it to
  // raw bytes (and flushes it) at its first read, so reports sent before
  // that are lost.
  bool ReaderReady() const;

 private:
  int Report(bool touched);

  SerialLine line_;
  int x_ = 0, y_ = 0;
};

}  // namespace bb::sim
