/*
 * Feeds NMEA text to the board's GPS port, gated by the receiver's supply. Send adds the checksum
 * and line end and goes through SendRaw, which looks at the supply anew on every call, so a supply
 * switched off midway drops the sentences that follow. PlayNmea only paces a file and leaves the
 * sending to its callback.
 */
#include "sim/gps_board.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace bb::sim {

bool GpsSupplyOn(const Board& board) {
  // Only "0" counts as off: a mode node left empty, as BuildLayout writes it, lets the GPIO
  // decide.
  return board.Gpio(kGpsPowerGpio) == 1 && board.Node(kGpsPowerMode) != "0";
}

std::string NmeaWithChecksum(const std::string& sentence) {
  // The CO2 sensor's "$TPS," sentences carry no checksum.
  if (sentence.empty() || sentence.find('*') != std::string::npos || sentence.compare(0, 5, "$TPS,") == 0) {
    return sentence;
  }
  unsigned char x = 0;
  // The leading $ stays out of the sum: "$AB" gives 0x41 ^ 0x42 = 0x03 and so "$AB*03".
  for (size_t i = sentence[0] == '$' ? 1 : 0; i < sentence.size(); ++i) x ^= static_cast<unsigned char>(sentence[i]);
  char sum[4];
  std::snprintf(sum, sizeof sum, "*%02X", x);
  return sentence + sum;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    char e = text[++i];
    if (e == 'r') out += '\r';
    else if (e == 'n') out += '\n';
    else if (e == 't') out += '\t';
    else if (e == 'x' && i + 2 < text.size()) {
      // \x41 gives A. With fewer than two characters after the x, the last branch puts out a plain
      // x.
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += e;
    }
  }
  return out;
}

GpsLine::GpsLine(const Board& board) : board_(board.Root()), line_(board.Root(), "/dev/ttyS4") {}

bool GpsLine::Send(const std::string& sentence) { return SendRaw(NmeaWithChecksum(sentence) + "\r\n"); }

bool GpsLine::SendRaw(const std::string& bytes) {
  if (!GpsSupplyOn(board_)) return false;
  return line_.SendRaw(bytes) == 0;
}

int SimTimeScale() {
  const char* v = std::getenv("BB_SIM_TIME_SCALE");
  int n = v != nullptr ? std::atoi(v) : 1;
  // Text that is not a number reads as 0 and so gives 1.
  return n >= 2 && n <= 1000 ? n : 1;
}

int PlayNmea(const std::string& path, int scale, const std::function<bool(const std::string&)>& send) {
  std::ifstream in(path);
  if (!in) return -1;
  if (scale < 1) scale = 1;
  int sent = 0;
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.size() < 3) continue;
    if (send(line)) ++sent;
    // The sentence type follows "$" and two talker letters, as in "$GPRMC,". The wait comes even
    // when send refused the line; at scale 10 it is 100 ms.
    if (line.size() > 6 && line.compare(3, 3, "RMC") == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(1000000 / scale));
    } else {
      // Apart, so that each line is its own chunk however fast the reader.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return sent;
}

}  // namespace bb::sim
