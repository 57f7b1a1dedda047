// A serial line of the board opened for a driver (through the board seam):
// 8 data bits, 1 stop bit, the receiver on, modem lines and parity errors
// ignored, no output processing and no echo, both queues flushed.
#pragma once
#include <termios.h>

struct SerialSetup {
  speed_t speed;          // B9600, B115200
  bool evenParity;        // 8E1, else 8N1
  bool canonical;         // one read returns one line; else raw
  int readTimeoutTenths;  // raw only: a read waits this long for its first byte (VTIME, VMIN 0)
};

// Returns the descriptor, or -1 with errno set.
int OpenSerialLine(const char* devicePath, const SerialSetup& setup);
