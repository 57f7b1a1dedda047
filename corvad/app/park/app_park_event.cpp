// The park-event record: CORVAD_INFO's block (the last park period) and the
// running counts of the period under way, carried across power-offs and
// sleeps in /mnt/mmc/CONFIG/parkevent.txt. The file is always rewritten
// whole, 128 bytes at offset 0 with synchronous writes, so a power loss
// leaves the old or the new record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/park/app_park.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "board/board.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

constexpr const char* kCardMount = "/mnt/mmc";
constexpr const char* kConfigFolder = "/mnt/mmc/CONFIG";
// The longest start line kept from an earlier save.
constexpr size_t kStartLineKept = 30;

// The pointer leads to shared data, so a write through it belongs inside the AppInfoMutex lock, as
// in SetBlock. Reads in this code go through AppInfoSnapshot instead.
CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
APP_STATE& St() { return *AppGetState(); }

std::string Host() { return bb::board::Path(kParkEventFile); }

bool Exists(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0;
}

BB_TM Now() {
  std::tm t{};
  Clock_GetSystemTimeTM(&t);
  BB_TM b{};
  b.year = t.tm_year + 1900;
  // std::tm counts years from 1900 and months from 0, while the record holds calendar values:
  // tm_year 124 and tm_mon 0 become 2024 and 1.
  b.month = static_cast<uint8_t>(t.tm_mon + 1);
  b.day = static_cast<uint8_t>(t.tm_mday);
  b.hour = static_cast<uint8_t>(t.tm_hour);
  b.minute = static_cast<uint8_t>(t.tm_min);
  b.second = static_cast<uint8_t>(t.tm_sec);
  return b;
}

void DateLine(char* out, size_t size, const BB_TM& t) {
  std::snprintf(out, size, "%04d/%02d/%02d %02d:%02d:%02d\n", static_cast<int>(t.year), t.month, t.day, t.hour,
                t.minute, t.second);
}

bool WriteRecord(int fd, const char (&rec)[kParkEventBytes]) {
  return ::pwrite(fd, rec, kParkEventBytes, 0) == static_cast<ssize_t>(kParkEventBytes);
}

// The drive case of the save: 128 zero bytes over a file that is there.
void Clear() {
  std::string host = Host();
  if (!Exists(host)) return;
  int fd = ::open(host.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    AppDebug(-1, "Park Event Clear Open Error. error:%d(%s)\n", e, std::strerror(e));
    return;
  }
  // All zeros is the cleared state: KeptStartLine finds no start in it and AppParkEventLoad runs
  // out of lines, so nothing is carried over.
  char zeros[kParkEventBytes] = {};
  WriteRecord(fd, zeros);
  ::close(fd);
  AppDebug(0, "Park Event Clear\n");
}

// The first line of a record a save left (its start), when the record
// holds one: at most 30 characters, without zero bytes.
bool KeptStartLine(const std::string& host, char* out, size_t size) {
  int fd = ::open(host.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    AppDebug(-1, "Park Event File Open Error:%d(%s)\n", e, std::strerror(e));
    return false;
  }
  char buf[kParkEventBytes];
  ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  ::close(fd);
  // A file shorter than 128 bytes, or a cleared one, holds no start. out stays untouched then, and
  // the caller keeps the line it had prepared.
  if (n != static_cast<ssize_t>(sizeof buf) || buf[0] == '\0') return false;
  const char* nl = static_cast<const char*>(std::memchr(buf, '\n', sizeof buf));
  if (nl == nullptr) return false;
  // A normal date has 19 characters. The cap bounds what a damaged first line can take, so that
  // the counts and the time of the save still fit in the 128 bytes.
  size_t len = std::min(static_cast<size_t>(nl - buf), kStartLineKept);
  if (std::memchr(buf, '\0', len) != nullptr) return false;
  std::snprintf(out, size, "%.*s\n", static_cast<int>(len), buf);
  return true;
}

// One line of at most 127 characters, as the file is read line by line;
// false at the end of the file.
bool ReadLine(FILE* f, char (&line)[kParkEventBytes]) {
  if (std::fgets(line, sizeof line, f) == nullptr) return false;
  line[std::strcspn(line, "\n")] = '\0';
  return true;
}

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

void SetBlock(const PARK_EVENT_RECORD& r) {
  // The four fields change under one hold of the mutex, so others that take it never see the dates
  // of one period with the counts of another.
  std::lock_guard<std::mutex> lock(AppInfoMutex());
  CORVAD_INFO& info = Info();
  info.parkStartTime = r.start;
  info.parkEndTime = r.end;
  info.parkGsensorEventNum = r.gsensor;
  info.parkMotionEventNum = r.motion;
}

const char* DateText(const BB_TM& t, char (&buf)[40]) {
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", static_cast<int>(t.year), t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

}  // namespace

size_t AppParkEventFormat(char (&out)[kParkEventBytes], const char* startLine, int gsensor, int motion,
                          const BB_TM& saved) {
  // The zeros reach the file too: WriteRecord writes the full 128 bytes, so the tail of a longer
  // earlier record is overwritten.
  std::memset(out, 0, sizeof out);
  int n = std::snprintf(out, sizeof out, "%s%d\n%d\n%04d/%02d/%02d %02d:%02d:%02d\n", startLine, gsensor, motion,
                        static_cast<int>(saved.year), saved.month, saved.day, saved.hour, saved.minute,
                        saved.second);
  if (n < 0) return 0;
  // snprintf returns the length the whole text would have had, and 127 is the most that fits
  // before the terminating zero. With counts 3 and 0 and a normal start line the text is 20 + 2 +
  // 2 + 20 = 44.
  return std::min(static_cast<size_t>(n), sizeof out - 1);
}

BB_TM AppParkEventParseDate(const char* line) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  BB_TM t{};
  // A partly readable line is refused as a whole: "2024/05" yields two numbers instead of six and
  // so gives the zero date.
  if (std::sscanf(line, "%04d/%02d/%02d %02d:%02d:%02d", &y, &mo, &d, &h, &mi, &s) != 6) return t;
  // Fields that do not fit a date would wrap in the record's bytes.
  if (!InRange(y, 1900, 9999) || !InRange(mo, 1, 12) || !InRange(d, 1, 31) || !InRange(h, 0, 23) ||
      !InRange(mi, 0, 59) || !InRange(s, 0, 60)) {
    return t;
  }
  t.year = y;
  t.month = static_cast<uint8_t>(mo);
  t.day = static_cast<uint8_t>(d);
  t.hour = static_cast<uint8_t>(h);
  t.minute = static_cast<uint8_t>(mi);
  t.second = static_cast<uint8_t>(s);
  return t;
}

int AppParkEventParseCount(const char* line) {
  // strtoll reads the leading digits and saturates on overflow: "12abc" gives 12, and 3000000000
  // is cut to INT_MAX below.
  long long v = std::strtoll(line, nullptr, 10);
  if (v < 0) return 0;
  return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

int AppCreateParkEvent(const char* path) {
  std::string host = bb::board::Path(path);
  // Only a mounted card gets the file, never the bare mount point.
  FILE* f = nullptr;
  if (bb::board::IsMounted(kCardMount)) {
    ::mkdir(bb::board::Path(kConfigFolder).c_str(), 0755);
    // Append mode creates a missing file without emptying one that is there. The ftruncate below
    // then brings it to 128 bytes, by adding zeros or by cutting.
    f = std::fopen(host.c_str(), "ab");
  }
  if (f == nullptr) {
    AppDebug(-1, "[Park Event] %s create failed errno(%d)\n", path, errno);
    return 0;
  }
  if (::ftruncate(fileno(f), static_cast<off_t>(kParkEventBytes)) != 0) {
    AppDebug(-1, "[Park Event] %s truncate error (%d)\n", path, errno);
  } else {
    AppDebug(0, "[Park Event] %s create\n", path);
  }
  std::fclose(f);
  return 1;
}

void AppParkEventSave() {
  CORVAD_INFO info = AppInfoSnapshot();
  const APP_STATE& st = St();
  // Driving has no period to carry over, so the record is cleared before the counts are looked at.
  if (info.recordMode == 0) {
    Clear();
    return;
  }
  char start[kParkEventBytes];
  DateLine(start, sizeof start, info.parkStartTime);
  // This returns before the file is touched, so a record already there stays as it is.
  if (st.parkGsensorCount <= 0 && st.parkMotionCount <= 0) {
    AppDebug(3, "Park Event is none. skip save.\n");
    return;
  }
  std::string host = Host();
  // start holds the block's date at this point. KeptStartLine replaces it only when it succeeds,
  // so a cleared file is filled with the block's date.
  if (Exists(host)) {
    // The period's start survives every save of the period.
    KeptStartLine(host, start, sizeof start);
    AppDebug(3, "Park Event File is exist. power on:%s", start);
  } else {
    AppCreateParkEvent(kParkEventFile);
    AppDebug(3, "Park Event File is not exist.\n");
  }
  char rec[kParkEventBytes];
  AppParkEventFormat(rec, start, st.parkGsensorCount, st.parkMotionCount, Now());
  int fd = -1;
  bool written = false;
  int e = ENODEV;  // no card mounted
  // The mount is tested here as well because a file that exists does not pass through
  // AppCreateParkEvent. The open has no O_CREAT and relies on the file being there by now.
  if (bb::board::IsMounted(kCardMount)) {
    fd = ::open(host.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    written = fd >= 0 && WriteRecord(fd, rec);
    e = errno;
    if (fd >= 0) ::close(fd);
  }
  if (written) {
    AppDebug(0, "Park Event Save. G:%d, M:%d, %s", st.parkGsensorCount, st.parkMotionCount, rec);
  } else {
    AppDebug(-1, "Park Event Create Error. error:%d(%s)\n", e, std::strerror(e));
  }
}

void AppParkEventLoad(int keep) {
  APP_STATE& st = St();
  PARK_EVENT_RECORD r{};
  // The fresh period is stored before the file is looked at, so each early return below leaves a
  // start of now and zero counts.
  r.start = Now();
  SetBlock(r);
  st.parkGsensorCount = 0;
  st.parkMotionCount = 0;
  std::string host = Host();
  if (!Exists(host)) {
    AppDebug(3, "Park Event File is not exist.\n");
    return;
  }
  FILE* f = std::fopen(host.c_str(), "rb");
  if (f == nullptr) {
    int e = errno;
    AppDebug(-1, "Park Event File Open(%s) Error:%d(%s)\n", kParkEventFile, e, std::strerror(e));
  } else {
    char lines[4][kParkEventBytes];
    static constexpr const char* kMissing[4] = {
        "Park Event File On Time Rear Error:%d(%s)\n", "Park Event File Gsensor Num Rear Error:%d(%s)\n",
        "Park Event File Motion Num Rear Error:%d(%s)\n", "Park Event File Off Time Rear Error:%d(%s)\n"};
    for (int i = 0; i < 4; ++i) {
      if (!ReadLine(f, lines[i])) {
        // A cut or cleared record: nothing of it is taken over.
        int e = errno;
        AppDebug(i == 3 ? -1 : 3, kMissing[i], e, std::strerror(e));
        std::fclose(f);
        return;
      }
    }
    std::fclose(f);
    r.start = AppParkEventParseDate(lines[0]);
    r.gsensor = AppParkEventParseCount(lines[1]);
    r.motion = AppParkEventParseCount(lines[2]);
    r.end = AppParkEventParseDate(lines[3]);
    SetBlock(r);
    char a[40], b[40];
    AppDebug(0, "Park Event Load. G:%d, M:%d, %s ~ %s\n", r.gsensor, r.motion, DateText(r.start, a),
             DateText(r.end, b));
  }
  // With keep 0 the block holds the saved counts while the running counters stay 0. After a failed
  // open, r is still the fresh period.
  if (keep == 0) {
    Clear();
    return;
  }
  // Counting goes on where the saved period left off.
  st.parkGsensorCount = r.gsensor;
  st.parkMotionCount = r.motion;
  AppDebug(0, "Park Event Start Number G:%d, M:%d\n", r.gsensor, r.motion);
}

void AppParkEventUpdate() {
  APP_STATE& st = St();
  PARK_EVENT_RECORD r{};
  // SetBlock replaces the whole block, so the start has to be read back first or it would become
  // the zero date.
  r.start = AppInfoSnapshot().parkStartTime;
  r.end = Now();
  r.gsensor = st.parkGsensorCount;
  r.motion = st.parkMotionCount;
  SetBlock(r);
  // From here the counts live in the block alone, where AppParkEventNotiWithoutGUI reads them.
  st.parkGsensorCount = 0;
  st.parkMotionCount = 0;
  char a[40], b[40];
  AppDebug(0, "Park Event:%d, Motion:%d, ON:%s ~ OFF:%s\n", r.gsensor, r.motion, DateText(r.start, a),
           DateText(r.end, b));
  std::string host = Host();
  // With the file gone, the next period's first save takes its start from the block and not from
  // this period's first line.
  if (Exists(host)) {
    if (::unlink(host.c_str()) == 0) {
      AppDebug(3, "Park Event File Delete Success. - %s\n", kParkEventFile);
    } else {
      int e = errno;
      AppDebug(-1, "Park Event File Delete(%s) Error:%d(%s)\n", kParkEventFile, e, std::strerror(e));
    }
  }
  bb::board::Sync();
}

int AppParkEventNotiWithoutGUI() {
  CORVAD_INFO info = AppInfoSnapshot();
  // The block is read because the running counters are already 0 once AppParkEventUpdate has
  // closed the period.
  int g = info.parkGsensorEventNum;
  int m = info.parkMotionEventNum;
  AppDebug(0, "AppParkEventNotiWithoutGUI gsensor:%d, motion:%d\n", g, m);
  int posted = 0;
  if (GetParkEventNotiTypeValue() > 0 && (g > 0 || m > 0)) {
    AppUi2ParamCommand(APP_MSG_ID_UI_PARK_EVENT_NOTIFICATION, g, m);
    posted = 1;
  }
  // Clearing makes the notice a single one: a second call finds both counts 0 and returns 0.
  SetBlock(PARK_EVENT_RECORD{});
  St().parkGsensorCount = 0;
  St().parkMotionCount = 0;
  return posted;
}

int AppGetParkDuration() {
  CORVAD_INFO info = AppInfoSnapshot();
  auto toTime = [](const BB_TM& b) {
    std::tm t{};
    t.tm_year = b.year - 1900;
    t.tm_mon = b.month - 1;
    t.tm_mday = b.day;
    t.tm_hour = b.hour;
    t.tm_min = b.minute;
    t.tm_sec = b.second;
    t.tm_isdst = -1;
    return std::mktime(&t);
  };
  char a[40], b[40];
  AppDebug(0, "Park Duration ON:%s ~ OFF:%s\n", DateText(info.parkStartTime, a), DateText(info.parkEndTime, b));
  time_t on = toTime(info.parkStartTime);
  time_t off = toTime(info.parkEndTime);
  // A cleared block has two equal dates and so gives 0. From 10:00:00 to 10:05:30 on one day the
  // result is 330.
  if (off <= on) {
    AppDebug(0, "AppGetParkDuration Error\n");
    return 0;
  }
  int seconds = static_cast<int>(off - on);
  AppDebug(0, "Park Duration : %d\n", seconds);
  return seconds;
}
