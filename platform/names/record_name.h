// Reading of recording file names. A recording is named
// YYYYMMDD_HHMMSS_<prefix>_<channel>.<extension> (20230704_093015_INF_1.avi);
// the names come from the card, so they are outside input: every field is
// read with a bound, converted and checked before anything uses it.
#pragma once
#include <cstddef>

namespace bb::names {

// Prefix, channel and extension: at most 7 characters each.
constexpr size_t kRecordNameField = 8;

struct RecordName {
  int year, month, day, hour, minute, second;
  char prefix[kRecordNameField];     // up to the next '_' (no '.')
  char channel[kRecordNameField];    // up to the '.'
  char extension[kRecordNameField];  // the rest
};

// Reads name (a file name, not a path) into out. The date and time are
// digits in place (no sign, space or short field), month 1-12, day 1-31,
// hour 0-23, minute 0-59, second 0-60; prefix, channel and extension are
// not empty and not longer than their fields, and nothing follows the
// extension. Returns false, leaving out undefined, when the name does not
// read.
bool ReadRecordName(const char* name, RecordName* out);

}  // namespace bb::names
