/*
 * Presses the panel's keys and describes its lights through the Board's GPIO calls. KeyLine turns
 * a name into the line number that PressKeys takes.
 */
#include "sim/panel_board.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "sim/layout.h"

namespace bb::sim {

int KeyLine(const std::string& name) {
  if (name == "event") return kKeyEvent;
  if (name == "mic") return kKeyMic;
  if (name == "wifi") return kKeyWifi;
  // Four digits at most keep atoi within range: "199" gives 199, while "-5" and "12345" give -1.
  if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 4) return -1;
  return std::atoi(name.c_str());
}

int PressKeys(Board& board, const std::vector<int>& lines, int ms) {
  for (int line : lines) {
    if (board.SetKey(line, true) != 0) return -1;
  }
  // All keys are down before the wait starts, so they are held together for the full ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  for (int line : lines) {
    if (board.SetKey(line, false) != 0) return -1;
  }
  return 0;
}

std::string DescribeLights(const Board& board) {
  auto light = [&board](int line) {
    int v = board.Gpio(line);
    // A line not set as an output shows "-", whatever its level.
    return board.GpioDirection(line) != "out" ? std::string("-") : v == 1 ? std::string("on") : std::string("off");
  };
  auto tokens = board.DimmingTokens();
  return "lights: mic(204)=" + light(204) + " rec(205)=" + light(205) + " wifi(203)=" + light(203) +
         ", parking dimming " + (tokens.empty() ? std::string("-") : tokens.back()) + "\n";
}

}  // namespace bb::sim
