// The board's GPS receiver on /dev/ttyS4 (a SerialLine): it sends what it
// is given only while its supply is on (GPIO 196 high and the PMIC's
// kx_gpspwr mode not "0"); a sentence without a checksum gets its "*XX";
// a recorded NMEA file plays one line a chunk, one fix group (up to its
// RMC sentence) per board second. What corvad writes to the receiver (the
// cold start) is the line's Received() and <root>/sim/ttyS4.tx.
#pragma once
#include <functional>
#include <string>

#include "sim/serial_line.h"
#include "sim/sim_board.h"

namespace bb::sim {

constexpr int kGpsPowerGpio = 196;
constexpr const char* kGpsPowerMode = "/sys/devices/platform/kx_gpspwr/mode";

bool GpsSupplyOn(const Board& board);

// "$BODY" becomes "$BODY*XX" (the XOR of BODY) when it holds no "*" (the
// CO2 sensor's "$TPS," sentences stay as they are).
std::string NmeaWithChecksum(const std::string& sentence);

// Bytes from a text with C escapes: \r \n \t \\ and \xHH.
std::string Unescape(const std::string& text);

class GpsLine {
 public:
  explicit GpsLine(const Board& board);
  bool ok() const { return line_.ok(); }
  const std::string& SlaveName() const { return line_.SlaveName(); }
  // One sentence ended with CR LF. False (nothing sent) while the
  // receiver's supply is off.
  bool Send(const std::string& sentence);
  // Bytes as they are (several sentences, noise), under the same rule.
  bool SendRaw(const std::string& bytes);
  std::string Received() const { return line_.Received(); }

 private:
  Board board_;
  SerialLine line_;
};

// The lines of an NMEA file, each handed to send; after every RMC line
// the play waits one board second (1000 ms / scale). Lines shorter than 3
// characters are skipped. Returns the lines sent, or -1 when the file
// cannot be read.
int PlayNmea(const std::string& path, int scale, const std::function<bool(const std::string&)>& send);

// BB_SIM_TIME_SCALE (2 to 1000), else 1.
int SimTimeScale();

}  // namespace bb::sim
