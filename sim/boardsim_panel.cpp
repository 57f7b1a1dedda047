/*
 * Turns the "key" and "rear" commands into calls on the simulated board. PanelCommand picks the
 * handler, which checks all its words before it touches the board and returns 2 for a malformed
 * command. Failures of the board calls pass through Result, which prints errno and gives status 1.
 */
#include "sim/boardsim_panel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/panel_board.h"
#include "sim/rear_board.h"

namespace bb::sim {

const char kPanelCommandsUsage[] =
    "  key NAME[+NAME...] [MS|down|up]  press keys (event, mic, wifi or a line), together with +;\n"
    "                                300 ms by default, or hold (down) and release (up)\n"
    "  rear CH CODE|none             the rear camera's code on receiver channel CH (07: 1920 wide)\n";

namespace {

int Result(int rc, const char* what) {
  if (rc == 0) return 0;
  std::fprintf(stderr, "boardsim: %s: %s\n", what, std::strerror(errno));
  return 1;
}

// Accepts digits only, so no sign and no hex. At most nine digits keep the value below 1000000000,
// which fits the int that the callers cast it to.
bool Number(const std::string& s, long* out) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 9) return false;
  *out = std::atol(s.c_str());
  return true;
}

int Key(Board& board, const std::vector<std::string>& a) {
  if (a.empty() || a.size() > 2) return 2;
  std::vector<int> lines;
  size_t from = 0;
  // For "event+mic" the names start at 0 and 6, and from ends at 10, past the size of 9. The <=
  // lets a trailing "+" yield an empty last name, which is passed to KeyLine too.
  while (from <= a[0].size()) {
    size_t plus = a[0].find('+', from);
    if (plus == std::string::npos) plus = a[0].size();
    int line = KeyLine(a[0].substr(from, plus - from));
    if (line < 0) return 2;
    lines.push_back(line);
    from = plus + 1;
  }
  if (a.size() == 2 && (a[1] == "down" || a[1] == "up")) {
    for (int line : lines) {
      if (board.SetKey(line, a[1] == "down") != 0) return Result(-1, "key");
    }
    return 0;
  }
  long ms = 300;
  if (a.size() == 2 && !Number(a[1], &ms)) return 2;
  return Result(PressKeys(board, lines, static_cast<int>(ms)), "key");
}

int Rear(Board& board, const std::vector<std::string>& a) {
  long ch = 0;
  if (a.size() != 2 || !Number(a[0], &ch) || a[1].empty() || a[1].size() > 16) return 2;
  return Result(SetRearCamera(board, static_cast<int>(ch), a[1]), "rear");
}

}  // namespace

int PanelCommand(Board& board, const std::string& command, const std::vector<std::string>& a) {
  if (command == "key") return Key(board, a);
  if (command == "rear") return Rear(board, a);
  return kNotAPanelCommand;
}

}  // namespace bb::sim
