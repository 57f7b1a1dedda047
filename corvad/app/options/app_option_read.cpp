/*
 * Turns the text of card files into bounded values. ReadLines maps a device path through the board
 * layer and yields trimmed lines; LineValue passes one through ParseNumber and applies the rule of
 * its Value kind, and PeriodMs makes a timer's milliseconds of such seconds. The offset, date and
 * pair texts have parsers of their own, and TempsetUsable checks thresholds that were already
 * read. No state is kept between calls.
 */
#include "app/options/app_option_read.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/shell/app_debug.h"
#include "board/board.h"
#include "drivers/clock_window.h"
#include "drivers/temp_rules.h"

namespace app_options {

namespace {

// What the SoC's thermal sensor reports, in °C; a threshold of 0 or below
// would switch its rule off.
constexpr int32_t kTempsetMinC = 1;
constexpr int32_t kTempsetMaxC = 125;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int year, int month0) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month0 counts from 0 as tm_mon does, so 1 is February: 29 days in 2000 and 2024, 28 in 1900.
  return month0 == 1 && LeapYear(year) ? 29 : kDays[month0];
}

int32_t AtMostADay(int32_t seconds) { return seconds > kPeriodMaxSeconds ? kPeriodMaxSeconds : seconds; }

}  // namespace

std::string ConfigPath(const char* name) { return std::string("/mnt/mmc/CONFIG/") + name; }
std::string RootPath(const char* name) { return std::string("/mnt/mmc/") + name; }

bool Exists(const std::string& devicePath) { return ::access(bb::board::Path(devicePath).c_str(), F_OK) == 0; }

std::vector<std::string> ReadLines(const std::string& devicePath, size_t max) {
  std::vector<std::string> lines;
  FILE* f = std::fopen(bb::board::Path(devicePath).c_str(), "re");
  if (f == nullptr) return lines;
  std::string line;
  bool any = false;  // something of the current line was read
  int c;
  while (lines.size() < max && (c = std::getc(f)) != EOF) {
    any = true;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
      any = false;
    } else if (line.size() < kLineBytes - 1) {
      line.push_back(static_cast<char>(c));
    }
  }
  // A last line without a newline still counts: "5" with or without one gives one line. After a
  // read error the partial line is dropped, since its digits may be incomplete.
  if (any && lines.size() < max && !std::ferror(f)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::fclose(f);
  return lines;
}

Number ParseNumber(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  constexpr int64_t kMax = 2147483647;
  int64_t v = 0;
  bool digits = false;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    digits = true;
    // Growth stops once v has passed kMax, so int64_t cannot overflow however many digits follow:
    // "30000000005" stops at 3000000000 and is then held to 2147483647.
    if (v <= kMax) v = v * 10 + (line[i] - '0');
  }
  if (v > kMax) v = kMax;
  return Number{digits, static_cast<int32_t>(negative ? -v : v)};
}

int32_t LineValue(Value kind, const std::string* line, int32_t def) {
  if (kind == Value::kNone || line == nullptr) return def;
  Number n = ParseNumber(*line);
  // A line that is present but has no digits arrives here with value 0: kPeriod keeps def, the
  // other kinds give 0. With kPeriod and a def of 30, "abc" gives 30 and "100000" gives 86400.
  switch (kind) {
    case Value::kPeriod: return n.digits && n.value > 0 ? AtMostADay(n.value) : def;
    case Value::kPeriodOrOff: return n.digits && n.value > 0 ? AtMostADay(n.value) : 0;
    case Value::kLevel: return n.value < 0 ? 0 : n.value > 100 ? 100 : n.value;
    default: return n.value;
  }
}

int PeriodMs(int32_t seconds) {
  int64_t s = seconds < 1 ? 1 : AtMostADay(seconds);
  return static_cast<int>(s * 1000);
}

bool RemoveFile(const std::string& devicePath) {
  // unlink: a folder of the name stays, and a link goes itself, never what
  // it names.
  if (::unlink(bb::board::Path(devicePath).c_str()) == 0) {
    AppDebug(0, "%s is removed.\n", devicePath.c_str());
    return true;
  }
  // errno is copied before the logging calls, which may overwrite it.
  int e = errno;
  if (e == ENOENT) {
    AppDebug(1, "%s is not there.\n", devicePath.c_str());
  } else {
    AppDebug(-1, "%s is not removed. error:%d(%s)\n", devicePath.c_str(), e, std::strerror(e));
  }
  return false;
}

bool ParseGmtOffset(const std::string& line, int* seconds, int* hours, int* minutes, char* bad) {
  int sign = 1;
  int part[2] = {0, 0};
  int digits[2] = {0, 0};
  int at = 0;  // 0 hours, 1 minutes
  *bad = 0;
  for (char c : line) {
    if (c == '+' || c == '-') {
      sign = c == '-' ? -1 : 1;
    } else if (c == ':') {
      at = 1;
    } else if (c >= '0' && c <= '9') {
      // "+09:30" gives the parts 9 and 30 and so 34200 seconds; "+0900" fails at its third hour
      // digit with *bad still 0.
      if (++digits[at] > 2) return false;
      part[at] = part[at] * 10 + (c - '0');
    } else {
      *bad = c;
      return false;
    }
  }
  if (part[0] > 14 || part[1] > 59) return false;
  *hours = part[0];
  *minutes = part[1];
  *seconds = sign * (part[0] * 60 + part[1]) * 60;
  return true;
}

Timeset ParseTimeset(const std::string& line, std::tm* out) {
  std::tm t{};
  const char* rest = ::strptime(line.c_str(), "%Y-%m-%d %H:%M:%S", &t);
  if (rest == nullptr) return Timeset::kParseError;
  while (IsBlank(*rest)) ++rest;
  if (*rest != '\0') return Timeset::kParseError;
  int year = t.tm_year + 1900;
  // strptime accepts a day up to 31 whatever the month, and a leap second, so both are checked
  // here: 2023-02-29 is refused, 2024-02-29 passes.
  if (t.tm_mday > DaysInMonth(year, t.tm_mon) || t.tm_sec > 59) return Timeset::kParseError;
  // -1 leaves it to mktime to work out whether summer time applies.
  t.tm_isdst = -1;
  *out = t;
  return ClockYearBelievable(year) ? Timeset::kOk : Timeset::kOutOfWindow;
}

int ParseAutoRecChange(const std::vector<std::string>& lines, AUTO_REC_CHANGE_INFO* out) {
  std::memset(out, 0, sizeof *out);
  uint32_t n = 0;
  // A name with no seconds line after it is not counted: five lines give two pairs.
  for (size_t i = 0; i + 1 < lines.size() && n < AUTO_REC_CHANGE_MAX_ENTRIES; i += 2, ++n) {
    AUTO_REC_CHANGE_ENTRY& e = out->entries[n];
    // At most sizeof e.name - 1 bytes are copied, so the memset above provides the terminating
    // zero.
    size_t len = strnlen(lines[i].c_str(), sizeof e.name - 1);
    std::memcpy(e.name, lines[i].data(), len);
    e.duration = static_cast<uint32_t>(LineValue(Value::kPeriodOrOff, &lines[i + 1], 0));
  }
  out->count = n;
  return static_cast<int>(n);
}

bool TempsetUsable(const TEMP_INFO& t, std::string* why) {
  const int32_t values[] = {t.powerOn, t.powerOff, t.lcdOn, t.lcdOff, t.clockDown, t.clockUp};
  for (int32_t v : values) {
    if (v < kTempsetMinC || v > kTempsetMaxC) {
      *why = "a threshold of " + std::to_string(v) + " is outside " + std::to_string(kTempsetMinC) + " to " +
             std::to_string(kTempsetMaxC) + " C";
      return false;
    }
  }
  // Equal values fail as well, so a pair that passes has at least 1 degree between its thresholds.
  if (t.powerOff <= t.powerOn) {
    *why = "powerOff is not above powerOn";
  } else if (t.lcdOff <= t.lcdOn) {
    *why = "lcdOff is not above lcdOn";
  } else if (t.clockDown <= t.clockUp) {
    *why = "clockDown is not above clockUp";
  } else {
    return true;
  }
  return false;
}

}  // namespace app_options
