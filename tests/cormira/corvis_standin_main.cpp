// corvis_standin: corvis's side of cormira on a board, for people and
// scripts. Each run sends one request or control to queue 3000, or waits
// for a report; every report that came on queue 2000 meanwhile is appended
// to <board root>/corvis-standin.log, one line each with its status.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "corvis_standin.h"

namespace {

const char kUsage[] =
    "usage: corvis_standin COMMAND (on the board of BB_SIM_ROOT)\n"
    "  play PATH[,PATH...] [-s N] [-c N]   a play request (3005): speed, picture-in-picture type\n"
    "  pause | resume | stop               3006, 3007, 3008\n"
    "  ff N | rew N                        3009, 3012 with the speed\n"
    "  seek MS                             3015\n"
    "  zoom STEP [X Y [W H]]               3016: step, offset, view (480 x 320)\n"
    "  zoom-exit                           3017\n"
    "  pip N                               3018\n"
    "  capture PATH                        3024\n"
    "  wait ID [MS]                        waits for a report ID that no earlier run took (10000 ms)\n"
    "  status                              prints the newest report\n"
    "Reports are journaled in <board root>/corvis-standin.log.\n";

bool Int(const std::string& s, int* out) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  // An empty string and trailing characters are refused ("12x" stops at the x), and out then keeps
  // the caller's default.
  if (s.empty() || *end != '\0' || v < -2147483647L || v > 2147483647L) return false;
  *out = static_cast<int>(v);
  return true;
}

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> out;
  size_t pos = 0;
  // The <= lets a trailing comma yield a last empty piece: for "a," the second round starts at 2,
  // the list's size, and adds "". An empty list likewise gives one empty piece.
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string::npos) comma = list.size();
    out.push_back(list.substr(pos, comma - pos));
    pos = comma + 1;
  }
  return out;
}

class Journal {
 public:
  explicit Journal(cormira_test::CorvisStandin* s) : s_(s) {}
  // Appends the reports not yet journaled.
  void Flush() {
    s_->Drain();
    std::ofstream f(bb::board::Root() + "/corvis-standin.log", std::ios::app);
    for (; written_ < s_->All().size(); ++written_) f << cormira_test::Describe(s_->All()[written_]) << "\n";
  }
  std::string LastLine() {
    // Reads the file and not the list in memory, so the line may come from an earlier run.
    std::ifstream f(bb::board::Root() + "/corvis-standin.log");
    std::string line, last;
    while (std::getline(f, line)) last = line;
    return last;
  }

 private:
  cormira_test::CorvisStandin* s_;
  size_t written_ = 0;
};

// Returns 0 when done, 1 when sending or waiting failed, and 2 for a malformed command, on which
// main prints the usage.
int Command(cormira_test::CorvisStandin& s, Journal& j, const std::vector<std::string>& a) {
  const std::string& c = a[0];
  int v = 0;
  if (c == "play" && a.size() >= 2) {
    int speed = 1, pip = 2;
    for (size_t i = 2; i + 1 < a.size(); i += 2) {
      if (a[i] == "-s" && Int(a[i + 1], &speed)) continue;
      if (a[i] == "-c" && Int(a[i + 1], &pip)) continue;
      return 2;
    }
    // Options come in pairs after the path, so a valid size is even: "play P -s 2" has 4. "play P
    // -s" has 3, and the loop above ends without looking at the lone option.
    if (a.size() % 2 != 0) return 2;
    return s.Play(cormira_test::PlayRequest(Split(a[1]), speed, pip)) ? 0 : 1;
  }
  if (a.size() == 1 && (c == "pause" || c == "resume" || c == "stop" || c == "zoom-exit")) {
    if (c == "zoom-exit") return s.Zoom(3017, CORMIRA_ZOOM{0, 2, 0, 0, 480, 320, 480, 320, 480, 320}) ? 0 : 1;
    return s.Send(c == "pause" ? 3006 : c == "resume" ? 3007 : 3008) ? 0 : 1;
  }
  // Other two-word commands such as "zoom 1" or "wait 3027" also enter here, match none of the
  // four and go on to their own branches below. A value that is no number ends at the final return
  // 2.
  if (a.size() == 2 && Int(a[1], &v)) {
    if (c == "ff") return s.SendWord(3009, v) ? 0 : 1;
    if (c == "rew") return s.SendWord(3012, v) ? 0 : 1;
    if (c == "seek") return s.SendWord(3015, v) ? 0 : 1;
    if (c == "pip") return s.SendWord(3018, v) ? 0 : 1;
  }
  if (c == "zoom" && (a.size() == 2 || a.size() == 4 || a.size() == 6)) {
    // Step, x, y, width and height, with defaults for what is left out: "zoom 1 10 20" gives 1,
    // 10, 20, 480, 320. An offset needs both numbers, hence the sizes 2, 4 and 6.
    int w[5] = {0, 0, 0, 480, 320};
    for (size_t i = 1; i < a.size(); ++i) {
      if (!Int(a[i], &w[i - 1])) return 2;
    }
    return s.Zoom(3016, CORMIRA_ZOOM{w[0], 2, w[1], w[2], 480, 320, 480, 320, w[3], w[4]}) ? 0 : 1;
  }
  if (c == "capture" && a.size() == 2) return s.Capture(a[1]) ? 0 : 1;
  if (c == "wait" && (a.size() == 2 || a.size() == 3)) {
    int id = 0, ms = 10000;
    if (!Int(a[1], &id) || (a.size() == 3 && !Int(a[2], &ms))) return 2;
    cormira_test::Report r;
    // The search starts at the first report of this run, so it also finds one that main's first
    // flush took from the queue.
    bool got = s.Wait(static_cast<uint32_t>(id), ms, &r);
    j.Flush();
    if (!got) {
      std::fprintf(stderr, "corvis_standin: no report %d within %d ms\n", id, ms);
      return 1;
    }
    std::printf("%s\n", cormira_test::Describe(r).c_str());
    return 0;
  }
  if (c == "status" && a.size() == 1) {
    // Flushing first puts reports just received into the file, whose last line is then the newest.
    j.Flush();
    std::string last = j.LastLine();
    std::printf("%s\n", last.empty() ? "no report yet" : last.c_str());
    return 0;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  bb::board::Root();
  cormira_test::CorvisStandin s;
  Journal j(&s);
  j.Flush();
  int rc = Command(s, j, args);
  if (rc == 2) std::fputs(kUsage, stderr);
  // Catches reports that came while the command ran; those not taken by now stay for the next run.
  j.Flush();
  return rc;
}
