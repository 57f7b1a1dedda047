// A program of the board for the tests: does what its arguments say
// through the seam, so a test can act from a process that the board counts
// as its own.
//   seam_tool root                      prints the board root
//   seam_tool clock-set US | clock-get  the board's wall clock
//   seam_tool node PATH TEXT...         writes each text in turn
//   seam_tool run TOOL ARG...           runs a board tool, exits with its status
//   seam_tool wait                      sleeps until killed (at most 30 s)
// After its work it waits when "--then-wait" is the last argument.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  bool wait = !a.empty() && a.back() == "--then-wait";
  if (wait) a.pop_back();
  if (a.empty()) return 2;
  int rc = 0;
  if (a[0] == "root") {
    std::printf("%s\n", bb::board::Root().c_str());
  } else if (a[0] == "clock-set" && a.size() == 2) {
    rc = bb::board::SetWallClockUs(std::strtoll(a[1].c_str(), nullptr, 10)) == 0 ? 0 : 1;
  } else if (a[0] == "clock-get") {
    std::printf("%lld\n", static_cast<long long>(bb::board::WallClockUs()));
  } else if (a[0] == "node" && a.size() >= 3) {
    for (size_t i = 2; i < a.size(); ++i) {
      if (bb::board::WriteNode(a[1], a[i]) != 0) rc = 1;
    }
  } else if (a[0] == "run" && a.size() >= 2) {
    rc = bb::board::Run({a.begin() + 1, a.end()});
  } else if (a[0] == "wait") {
    wait = true;
  } else {
    return 2;
  }
  std::fflush(stdout);
  if (wait) ::sleep(30);
  return rc;
}
