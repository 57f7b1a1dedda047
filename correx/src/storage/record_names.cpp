/*
 * Builds, parses and compares recording names whose text carries the start time. The name maker
 * steps forward one second at a time until the card holds no file of that name. The readers turn
 * the digits back into struct tm, and the comparisons go through mktime, so order follows local
 * time. A constant table ties each kind to its folder, prefix and extension; no other state is
 * kept.
 */
#include "storage/record_names.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board.h"
#include "names/record_name.h"
#include "record_log.h"

// Both photo kinds share the folder JPEG and are told apart by the prefixes EVT and USR, which the
// event and manual videos use too. The last row has no prefix, so test it before using it as text.
const RECORD_KIND_INFO kRecordKinds[7] = {
    {RECORD_KIND_DRIVE, "INF", "INF", "avi", 1},
    {RECORD_KIND_EVENT, "EVENT", "EVT", "avi", 1},
    {RECORD_KIND_PARK, "PARK", "PRK", "avi", 1},
    {RECORD_KIND_MANUAL, "USER", "USR", "avi", 2},
    {RECORD_KIND_EVENT_JPEG, "JPEG", "EVT", "jpg", 2},
    {RECORD_KIND_USER_JPEG, "JPEG", "USR", "jpg", 2},
    {RECORD_KIND_PARK_EVENT, "PEVENT", nullptr, "avi", 0},
};

const RECORD_KIND_INFO* RecordKindFind(int kind) {
  for (const auto& k : kRecordKinds) {
    if (k.kind == kind) return &k;
  }
  return nullptr;
}

namespace {

bool DeviceFileExists(const std::string& devicePath) {
  struct stat st;
  return ::stat(bb::board::Path(devicePath).c_str(), &st) == 0;
}

void LocalNow(struct tm* out) {
  time_t now = static_cast<time_t>(bb::board::WallClockUs() / 1000000);
  localtime_r(&now, out);
}

// base moved on by seconds: raised in place while the seconds stay below 60,
// otherwise normalised as local time.
void AddSeconds(const struct tm& base, int seconds, struct tm* out) {
  *out = base;
  // With base 09:30:15, 44 seconds give 59 and stay here; 45 give 60 and take the mktime path,
  // which carries to 09:31:00 and works out summer time afresh.
  if (out->tm_sec + seconds < 60) {
    out->tm_sec += seconds;
    return;
  }
  struct tm t = base;
  t.tm_sec += seconds;
  t.tm_isdst = -1;
  time_t v = mktime(&t);
  localtime_r(&v, out);
}

bool AllDigits(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(p[i]))) return false;
  }
  return true;
}

const char* BaseOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

time_t FileTimeOf(const char* path) {
  struct tm tm;
  if (RECORD_VVR_GetFileTime(path, &tm) != 0) return 0;
  return mktime(&tm);
}

}  // namespace

int RECORD_VVR_FileMan_MakeFileName(char* out, size_t outSize, const char* folder,
                                    const struct tm* time, const char* prefix, int channel,
                                    const char* extension) {
  if (out == nullptr || outSize == 0) return -1;
  out[0] = '\0';
  if (folder == nullptr || prefix == nullptr || extension == nullptr) return -1;
  if (channel < 1 || channel > 9) {
    VVR_LOG(0, "MAKE NAME: channel %d out of range\n", channel);
    return -1;
  }
  struct tm base;
  if (time != nullptr) {
    base = *time;
  } else {
    LocalNow(&base);
  }
  // The extension picks the files that block a name. A photo looks for .jpg alone, so it may share
  // its stem with a video of the same second.
  const bool jpeg = std::strcmp(extension, "jpg") == 0;
  // One hour of tries is far more than any card can hold in one second.
  for (int tries = 0; tries < 3600; ++tries) {
    struct tm t;
    AddSeconds(base, tries, &t);
    char stem[kRecordPathMax];
    int n = std::snprintf(stem, sizeof stem, "%s/%04d%02d%02d_%02d%02d%02d_%s_%c", folder,
                          t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                          t.tm_sec, prefix, '0' + channel);
    if (n < 0 || static_cast<size_t>(n) >= sizeof stem) return -1;
    std::string s(stem);
    // An open video file is still X.tmp: the name is taken by either file.
    bool taken = jpeg ? DeviceFileExists(s + ".jpg")
                      : DeviceFileExists(s + ".avi") || DeviceFileExists(s + ".tmp") ||
                            DeviceFileExists(s + ".TMP");
    if (taken) continue;
    // A name that does not fit is wiped, so the caller never sees a cut path.
    n = std::snprintf(out, outSize, "%s.%s", stem, extension);
    if (n < 0 || static_cast<size_t>(n) >= outSize) {
      out[0] = '\0';
      return -1;
    }
    VVR_LOG(1, "\033[32mMAKE NAME: %s\033[0m\n", out);
    return 0;
  }
  VVR_LOG(0, "MAKE NAME: no free name in %s for %s_%c\n", folder, prefix, '0' + channel);
  return -1;
}

int RECORD_VVR_GetTimeFromFilename(const char* name, struct tm* out) {
  if (out == nullptr) return -1;
  bb::names::RecordName r;
  if (!bb::names::ReadRecordName(name, &r)) return -1;
  // struct tm counts years from 1900 and months from 0: July 2023 is stored as 123 and 6.
  std::memset(out, 0, sizeof *out);
  out->tm_year = r.year - 1900;
  out->tm_mon = r.month - 1;
  out->tm_mday = r.day;
  out->tm_hour = r.hour;
  out->tm_min = r.minute;
  out->tm_sec = r.second;
  out->tm_isdst = -1;
  VVR_LOG(3, "GetTimeFromFilename %04d-%02d-%02d %02d:%02d:%02d, prefix:%s, channel:%s, extension:%s\n",
          r.year, r.month, r.day, r.hour, r.minute, r.second, r.prefix, r.channel, r.extension);
  return 0;
}

int RECORD_VVR_GetFileTime(const char* path, struct tm* tm) {
  if (path == nullptr || tm == nullptr) return -1;
  const char* base = BaseOf(path);
  // Eight digits, an underscore and six digits make 15 characters. They are checked first because
  // strptime also takes shorter numbers; what follows them is ignored.
  if (std::strlen(base) < 15 || !AllDigits(base, 8) || base[8] != '_' || !AllDigits(base + 9, 6)) {
    return -1;
  }
  std::memset(tm, 0, sizeof *tm);
  if (strptime(base, "%Y%m%d_%H%M%S", tm) == nullptr) return -1;
  // The name holds local time: let mktime decide summer time.
  tm->tm_isdst = -1;
  VVR_LOG(4, "RECORD_VVR_GetFileTime() %s %d-%d-%d %d:%d:%d\n", base, tm->tm_year + 1900,
          tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec);
  return 0;
}

int RECORD_VVR_file_compare_func(const char* a, const char* b) {
  // A null path gets time 0 just like an unreadable name, so two such names compare equal.
  time_t ta = a ? FileTimeOf(a) : 0;
  time_t tb = b ? FileTimeOf(b) : 0;
  VVR_LOG(4, "%s: %s (%u) vs %s (%u)\n", __func__, a ? a : "", static_cast<unsigned>(ta),
          b ? b : "", static_cast<unsigned>(tb));
  if (ta == tb) return 0;
  return tb < ta ? 1 : -1;
}

int RECORD_VVR_FileMan_TMCompare(const struct tm* a, const struct tm* b) {
  // mktime rewrites its argument, so it works on copies and the caller's times stay as they were.
  // Equal times give 1.
  struct tm ca = *a;
  struct tm cb = *b;
  ca.tm_isdst = -1;
  cb.tm_isdst = -1;
  return difftime(mktime(&ca), mktime(&cb)) <= 0 ? 1 : 0;
}

size_t RecordBaseName(const char* path, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return 0;
  out[0] = '\0';
  if (path == nullptr) return 0;
  const char* base = BaseOf(path);
  // The search starts at the base name, so a dot in a folder name does not count, and just the
  // last extension goes: "a.b.avi" gives "a.b".
  const char* dot = std::strrchr(base, '.');
  size_t len = dot ? static_cast<size_t>(dot - base) : std::strlen(base);
  if (len > outSize - 1) len = outSize - 1;
  std::memcpy(out, base, len);
  out[len] = '\0';
  return len;
}
