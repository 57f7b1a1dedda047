/*
 * Builds the termios block from zero for a driver's setup and hands it to the board seam, which
 * opens the line.
 */
#include "drivers/serial_port.h"

#include "board/board.h"

int OpenSerialLine(const char* devicePath, const SerialSetup& setup) {
  struct termios tio = {};
  // The speeds are set after this assignment because Linux keeps speed bits in c_cflag too.
  tio.c_cflag = CS8 | CLOCAL | CREAD | (setup.evenParity ? PARENB : 0);
  tio.c_iflag = IGNPAR;
  tio.c_oflag = 0;
  tio.c_lflag = setup.canonical ? ICANON : 0;
  if (!setup.canonical) {
    // With VMIN 0 a read that times out returns 0 bytes; 10 tenths wait one second.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = static_cast<cc_t>(setup.readTimeoutTenths);
  }
  ::cfsetispeed(&tio, setup.speed);
  ::cfsetospeed(&tio, setup.speed);
  return bb::board::OpenSerialLine(devicePath, tio);
}
