/*
 * Runs the command-line commands for the simulated accelerometer and clock chip: ChipCommand picks
 * a handler by the command word, the handler checks and converts the text arguments, and the board
 * functions do the work. The exit status carries the outcome: 0 for success, 1 after a message on
 * stderr, and 2, without a message, when the arguments fit no known form. Clock times are seconds
 * of the chip's own calendar, with no time zone applied when they are parsed or printed.
 */
#include "sim/boardsim_chips.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "chips/accel_chip.h"
#include "chips/accel_input.h"
#include "chips/rtc_chip.h"
#include "sim/chip_board.h"

namespace bb::sim {

const char kChipCommandsUsage[] =
    "  accel fit MODEL|none          fit an accelerometer (da280s, bma253, mc3416p, da280, bma250e, adxl345)\n"
    "  accel X Y Z                   resting acceleration in g along the x, y and z axes\n"
    "  shake x|y|z G MS              shake the board by G g along an axis for MS ms\n"
    "  rtc fit [MODEL|none]          fit a clock chip (s35390a by default; ds1337, em3027)\n"
    "  rtc set now|'YYYY-MM-DD HH:MM:SS'   set the clock chip's time\n"
    "  rtc lose                      the clock chip loses its supply (power-loss flag, 2000-01-01)\n"
    "  rtc show                      the clock chip's time\n";

namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "boardsim: %s\n", what.c_str());
  return 1;
}

// Turns a board call's return value into an exit status. The reason printed is taken from errno,
// so errno must still be the one the failed call left.
int Result(int rc, const char* what) {
  if (rc == 0) return 0;
  return Fail(std::string(what) + ": " + std::strerror(errno));
}

bool ParseDouble(const std::string& s, double* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  *out = std::strtod(s.c_str(), &end);
  return *end == '\0';
}

// "now" or "YYYY-MM-DD HH:MM:SS" (also with 'T') as seconds of the chip's
// calendar.
bool ParseTime(const std::string& s, int64_t* out) {
  if (s == "now") {
    *out = HostRealtimeUs() / 1000000;
    return true;
  }
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  char sep = 0;
  int n = 0;
  // The %n stores how many characters were consumed and does not count towards the 7 conversions.
  // Comparing it with the length refuses trailing text, as in "12:00:00x".
  if (std::sscanf(s.c_str(), "%d-%d-%d%c%d:%d:%d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &sep, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec, &n) != 7 ||
      static_cast<size_t>(n) != s.size() || (sep != ' ' && sep != 'T')) {
    return false;
  }
  if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      tm.tm_sec > 59 || tm.tm_year < 2000 || tm.tm_year > 2099) {
    return false;
  }
  // struct tm counts years from 1900 and months from 0. timegm reads the fields as UTC, so
  // 2000-01-01 00:00:00 gives 946684800 whatever the host's zone.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  *out = static_cast<int64_t>(timegm(&tm));
  return true;
}

// An unquoted date and time arrive from the shell as two arguments; joined with a space they parse
// like the quoted form.
std::string Joined(const std::vector<std::string>& a, size_t from) {
  std::string s;
  for (size_t i = from; i < a.size(); ++i) s += (i > from ? " " : "") + a[i];
  return s;
}

int Accel(Board& b, const std::vector<std::string>& a) {
  if (a.size() == 2 && a[0] == "fit") {
    // Looked up before fitting so that a mistyped model gets its own message instead of an errno
    // text.
    if (a[1] != "none" && FindAccelChip(a[1]) == nullptr) return Fail("unknown accelerometer " + a[1]);
    return Result(FitAccelerometer(b, a[1]), "accel fit");
  }
  double v[3];
  if (a.size() == 3 && ParseDouble(a[0], &v[0]) && ParseDouble(a[1], &v[1]) && ParseDouble(a[2], &v[2])) {
    return Result(SetAccel(b, v[0], v[1], v[2]), "accel");
  }
  return 2;
}

int ShakeCommand(Board& b, const std::vector<std::string>& a) {
  double g = 0, ms = 0;
  // MS is parsed as a double and cut to whole milliseconds only after the range check: 0.9 is
  // refused, 1.9 becomes 1.
  if (a.size() != 3 || AccelAxis(a[0]) < 0 || !ParseDouble(a[1], &g) || !ParseDouble(a[2], &ms) || ms < 1 ||
      ms > 3600000) {
    return 2;
  }
  return Result(Shake(b, AccelAxis(a[0]), g, static_cast<int>(ms)), "shake");
}

int Rtc(Board& b, const std::vector<std::string>& a) {
  if (a.empty()) return 2;
  if (a[0] == "fit" && a.size() <= 2) {
    std::string model = a.size() == 2 ? a[1] : "s35390a";
    if (model != "none" && FindRtcChip(model) == nullptr) return Fail("unknown clock chip " + model);
    return Result(FitRtc(b, model, HostRealtimeUs() / 1000000), "rtc fit");
  }
  if (a[0] == "set" && a.size() >= 2) {
    int64_t t = 0;
    if (!ParseTime(Joined(a, 1), &t)) return Fail("not a time (now or YYYY-MM-DD HH:MM:SS): " + Joined(a, 1));
    return Result(SetRtcTime(b, t), "rtc set");
  }
  if (a[0] == "lose" && a.size() == 1) return Result(LoseRtcPower(b), "rtc lose");
  if (a[0] == "show" && a.size() == 1) {
    std::string model = RtcModel(b);
    if (model.empty()) {
      std::printf("no clock chip\n");
      return 0;
    }
    time_t t = static_cast<time_t>(RtcTime(b));
    struct tm tm;
    // The counterpart of timegm in ParseTime: a time that was set is shown with the same digits.
    gmtime_r(&t, &tm);
    std::printf("%s: %04d-%02d-%02d %02d:%02d:%02d\n", model.c_str(), tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
    return 0;
  }
  return 2;
}

}  // namespace

int ChipCommand(Board& board, const std::string& command, const std::vector<std::string>& args) {
  if (command == "accel") return Accel(board, args);
  if (command == "shake") return ShakeCommand(board, args);
  if (command == "rtc") return Rtc(board, args);
  return kNotAChipCommand;
}

}  // namespace bb::sim
