#include "names/record_name.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace bb::names {

namespace {

bool AllDigits(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(p[i]))) return false;
  }
  return true;
}

}  // namespace

bool ReadRecordName(const char* name, RecordName* out) {
  if (name == nullptr || out == nullptr) return false;
  // The fixed part "YYYYMMDD_HHMMSS_" is checked character by character so
  // that a sign, a space or a short field never passes as a number.
  if (::strnlen(name, 16) < 16 || !AllDigits(name, 8) || name[8] != '_' || !AllDigits(name + 9, 6) ||
      name[15] != '_') {
    return false;
  }
  RecordName r;
  int used = -1;
  int n = std::sscanf(name, "%4d%2d%2d_%2d%2d%2d_%7[^_.]_%7[^.].%7s%n", &r.year, &r.month, &r.day, &r.hour,
                      &r.minute, &r.second, r.prefix, r.channel, r.extension, &used);
  if (n != 9 || used < 0 || name[used] != '\0') return false;
  if (r.month < 1 || r.month > 12 || r.day < 1 || r.day > 31 || r.hour > 23 || r.minute > 59 || r.second > 60) {
    return false;
  }
  *out = r;
  return true;
}

}  // namespace bb::names
