// How the option files are read: their paths, their lines, the numbers on
// them and the rules that turn a number into a period, a level or an
// off-switch; and the three texts with formats of their own (gmt.txt,
// timeset.txt, autorecchange.txt) and the temperature thresholds of
// tempset.txt. The files come from a card anyone can write, so every value
// is bounded before it reaches a timer, a driver or a record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "records/autorec.h"

struct TEMP_INFO;

namespace app_options {

// A line is read into a terminated buffer of this size: a longer line is
// cut and the rest of it skipped, so it never becomes the next line.
constexpr size_t kLineBytes = 128;
// A period in seconds is 1 s to a day.
constexpr int32_t kPeriodMaxSeconds = 86400;

// "/mnt/mmc/CONFIG/<name>", "/mnt/mmc/<name>" (device paths).
std::string ConfigPath(const char* name);
std::string RootPath(const char* name);
bool Exists(const std::string& devicePath);

// Up to max lines, each without its CR LF. A file that cannot be opened or
// read (a folder of that name) gives no lines.
std::vector<std::string> ReadLines(const std::string& devicePath, size_t max);

// A decimal number: leading blanks, a sign, then digits up to the first
// other character. Saturates at +-(2^31 - 1). digits is false (value 0)
// for a line without digits.
struct Number {
  bool digits;
  int32_t value;
};
Number ParseNumber(const std::string& line);

// How a value line is taken.
enum class Value {
  kNone,        // no more lines
  kNumber,      // as it reads
  kPeriod,      // seconds; 0 or below, or no digits, keeps the default; at most a day
  kPeriodOrOff, // seconds; 0 or below, or no digits, is 0 (off); at most a day
  kLevel,       // 0 to 100 (a volume, a brightness)
};
// The value of a line (null: the line is missing, which keeps def).
int32_t LineValue(Value kind, const std::string* line, int32_t def);
// A period's milliseconds for a timer: seconds held to 1 s - a day.
int PeriodMs(int32_t seconds);

// Removes a file (never a folder), logging "%s is removed.\n", or "%s is not removed.
// error:%d(%s)\n" at -1 when it is there but stays. true when removed.
bool RemoveFile(const std::string& devicePath);

// gmt.txt's first line: "+", "-", ":" and at most two digits each for the
// hours (0-14) and the minutes (0-59). *seconds = sign * (hours * 60 +
// minutes) * 60; an empty line is 0. false, with the offending character
// (0 for a bound) in *bad, when the line is not such an offset.
bool ParseGmtOffset(const std::string& line, int* seconds, int* hours, int* minutes, char* bad);

// timeset.txt's line, whole: "YYYY-MM-DD hh:mm:ss" naming a real moment.
enum class Timeset { kOk, kParseError, kOutOfWindow };
Timeset ParseTimeset(const std::string& line, std::tm* out);

// autorecchange.txt's lines as pairs (a recording kind's name, cut to 7
// characters, and its seconds as a period that may be off), at most ten.
// Returns the complete pairs; out holds them, zeros beyond.
int ParseAutoRecChange(const std::vector<std::string>& lines, AUTO_REC_CHANGE_INFO* out);

// Temperature thresholds the card may set: each within what the sensor can
// report, and each pair the way round the rules need it (power off above
// power on, display off above display on, clock down above clock up).
// false with the reason in *why.
bool TempsetUsable(const TEMP_INFO& t, std::string* why);

}  // namespace app_options
