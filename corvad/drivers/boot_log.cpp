// The boot log: its file format, its record texts, and the log driver's
// boot-log operations.
#include "drivers/boot_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "board/board.h"
#include "drivers/log.h"
#include "timer/timer.h"

namespace {

constexpr const char* kBootLogFile = "/mnt/mmc/CONFIG/boot.log";
constexpr const char* kBootLogSwitch = "/mnt/mmc/CONFIG/bootlog.txt";
// The prefix "[YYYY/MM/DD-hh:mm:ss] " takes 22 characters; CountKinds relies on PushLocked writing
// exactly that.
constexpr int kTextOffset = 22;  // of a record's type text

bool Exists(const char* devicePath) {
  struct stat st;
  return ::stat(bb::board::Path(devicePath).c_str(), &st) == 0;
}

}  // namespace

std::string LogPrintf(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // vsnprintf returns the length the full text would need, so it is limited to the 511 characters
  // that fit; a formatting error gives an empty string.
  return n < 0 ? std::string() : std::string(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

namespace {

// What a record's text takes: nothing, the supply's volts and the
// temperature, those and the cameras, or a code shown when it is above 0 /
// 0 or more (else the plain text).
enum BootArgs { kPlain, kVoltTemp, kBoot, kCodeAbove0, kCodeFrom0 };

// args must match the placeholders in the text, because they pass through a variadic call that
// cannot check them. The texts are padded to about 26 characters so that records line up.
struct BootText {
  const char* text;      // null: no text (the type is refused)
  const char* withCode;  // the text with its code
  BootArgs args;
};

// By type, 0 to 30. 16 and 17 (the reboots after a rear-camera change)
// have no text.
const BootText kBootTexts[] = {
    {"BOOT %02.1fV %03d`C %dCH      ", nullptr, kBoot},
    {"DRIVE ON                  ", nullptr, kPlain},
    {"PARK ON                   ", nullptr, kPlain},
    {"DRIVE TO PARK %02.1fV %03d`C ", nullptr, kVoltTemp},
    {"PARK TO DRIVE %02.1fV %03d`C ", nullptr, kVoltTemp},
    {"REAR IN                   ", nullptr, kPlain},
    {"REAR OUT                  ", nullptr, kPlain},
    {"OFF-DC OUT                ", nullptr, kPlain},
    {"OFF-KEY                   ", nullptr, kPlain},
    {"OFF-ACC OUT               ", nullptr, kPlain},
    {"OFF-LOW VOLT %02.1fV %03d`C  ", nullptr, kVoltTemp},
    {"OFF-TIME OUT %02.1fV %03d`C  ", nullptr, kVoltTemp},
    {"OFF-HIGH TEMP %02.1fV %03d`C ", nullptr, kVoltTemp},
    {"RESET-PARK %02.1fV %03d`C    ", nullptr, kVoltTemp},
    {"RESET-DRIVE %02.1fV %03d`C   ", nullptr, kVoltTemp},
    {"RESET                     ", nullptr, kPlain},
    {nullptr, nullptr, kPlain},
    {nullptr, nullptr, kPlain},
    {"START-ERROR               ", "START-ERROR:%04x          ", kCodeAbove0},
    {"STOP-ERROR                ", nullptr, kPlain},
    {"ENC-ERROR                 ", "ENC-ERROR(%04x)           ", kCodeFrom0},
    {"SIG-ERROR                 ", "SIG-ERROR(%04x)           ", kCodeFrom0},
    {"ENC-DEAD                  ", nullptr, kPlain},
    {"BB-ERROR                  ", "BB-ERROR(%04x)            ", kCodeFrom0},
    {"GUI-ERROR                 ", "GUI-ERROR(%04x)           ", kCodeFrom0},
    {"FORMAT                    ", nullptr, kPlain},
    {"PARK GSENSOR EVT          ", nullptr, kPlain},
    {"WIFI IN                   ", nullptr, kPlain},
    {"WIFI OUT                  ", nullptr, kPlain},
    {"WIFI DETECT               ", nullptr, kPlain},
    {"NO WIFI                   ", nullptr, kPlain},
};

}  // namespace

bool BootLogText(int type, int code, float v, int t, int cameras, std::string* text) {
  constexpr int kTypes = sizeof kBootTexts / sizeof kBootTexts[0];
  // A refused type still fills the text, which the caller prints in its error line.
  if (type < 0 || type >= kTypes || kBootTexts[type].text == nullptr) {
    *text = "UNKNOWN                   ";
    return false;
  }
  const BootText& b = kBootTexts[type];
  switch (b.args) {
    case kPlain:
      *text = b.text;
      break;
    case kVoltTemp:
      *text = LogPrintf(b.text, v, t);
      break;
    case kBoot:
      *text = LogPrintf(b.text, v, t, cameras);
      break;
    // Code 0 separates the two code kinds: type 18 then shows the plain text, while type 20 shows
    // "ENC-ERROR(0000)". Codes print in hexadecimal, so 26 appears as 001a.
    case kCodeAbove0:
      *text = code > 0 ? LogPrintf(b.withCode, code) : b.text;
      break;
    case kCodeFrom0:
      *text = code >= 0 ? LogPrintf(b.withCode, code) : b.text;
      break;
  }
  return true;
}

// ---- the image ----

void BootLogImage::Clear() {
  std::fill(m_bytes.begin(), m_bytes.end(), '\0');
  m_count = 0;
  WriteHeader();
}

void BootLogImage::WriteHeader() {
  char header[BOOT_LOG_RECORD + 1];
  // Four digits, 44 blanks and the line end make 50 characters; the terminator lands in the extra
  // byte and is not copied into the image.
  std::snprintf(header, sizeof header, "%04d%44s\r\n", m_count, "");
  std::memcpy(&m_bytes[0], header, BOOT_LOG_RECORD);
}

bool BootLogImage::Load(const std::string& bytes) {
  // Only a file of the right size with a count of four digits up to 800 is
  // taken: any other count would place records before the first one or
  // past the end.
  bool digits =
      bytes.size() >= 4 && std::all_of(bytes.begin(), bytes.begin() + 4, [](char c) { return c >= '0' && c <= '9'; });
  int count = digits ? std::atoi(bytes.substr(0, 4).c_str()) : -1;
  // A refused file leaves an empty but valid image, which the caller can write back at once.
  if (bytes.size() != static_cast<size_t>(BOOT_LOG_SIZE) || !digits || count > BOOT_LOG_MAX) {
    Clear();
    return false;
  }
  m_bytes = bytes;
  m_count = count;
  return true;
}

// The header occupies slot 0, so record n starts at n times the record size and the newest one
// sits at slot m_count.
void BootLogImage::Add(const std::string& line) {
  if (m_count < BOOT_LOG_MAX) {
    ++m_count;
  } else {
    // When full, records 2 to the last move down one slot, dropping the oldest, and the new line
    // takes the last slot while the count stays. The ranges overlap, hence memmove.
    std::memmove(&m_bytes[BOOT_LOG_RECORD], &m_bytes[2 * BOOT_LOG_RECORD], (BOOT_LOG_MAX - 1) * BOOT_LOG_RECORD);
  }
  WriteHeader();
  char record[BOOT_LOG_RECORD] = {};
  // A longer line is cut at the record size and a shorter one is filled up with zero bytes, so
  // later records keep their places.
  std::memcpy(record, line.data(), std::min(line.size(), sizeof record));
  std::memcpy(&m_bytes[static_cast<size_t>(m_count) * BOOT_LOG_RECORD], record, sizeof record);
}

void BootLogImage::CountKinds(int* boots, int* offs) const {
  int b = 0, o = 0;
  for (int n = 1; n <= m_count; ++n) {
    const char* text = &m_bytes[static_cast<size_t>(n) * BOOT_LOG_RECORD + kTextOffset];
    if (std::strncmp(text, "BOOT", 4) == 0) ++b;
    // "OFF-" covers types 7 to 12; texts such as "REAR OUT" or "RESET" count for neither total.
    if (std::strncmp(text, "OFF-", 4) == 0) ++o;
  }
  if (boots != nullptr) *boots = b;
  if (offs != nullptr) *offs = o;
}

// ---- the driver's boot log ----

namespace {

// Creates the file at its full size; false when it cannot be created.
bool MakeBootLog(CLog* log, const char* path) {
  int fd = ::open(bb::board::Path(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    log->DrvDebug(-1, "[BOOT LOG] %s create failed errno(%d)\n", path, errno);
    return false;
  }
  // ftruncate extends the new file with zero bytes. A failure here still returns true, since the
  // file exists and WriteImage sets its length again.
  if (::ftruncate(fd, BOOT_LOG_SIZE) == 0) {
    log->DrvDebug(0, "[BOOT LOG] %s create\n", path);
  } else {
    log->DrvDebug(-1, "[BOOT LOG] %s truncate error (%d)\n", path, errno);
  }
  ::close(fd);
  return true;
}

}  // namespace

bool CLog::WriteImage() {
  // Checked on every write, so a log deleted while running is created again with all the records
  // held in memory.
  if (!Exists(kBootLogFile) && !MakeBootLog(this, kBootLogFile)) return false;
  int fd = ::open(bb::board::Path(kBootLogFile).c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
  if (fd < 0) return false;
  const std::string& bytes = m_image.Bytes();
  // The whole image is written each time, because adding to a full log moves every record. O_SYNC
  // makes the call wait until the data has been handed to the storage.
  bool ok = ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  // ftruncate stands before the && so that it also runs after a short write.
  ok = ::ftruncate(fd, BOOT_LOG_SIZE) == 0 && ok;  // a longer file is cut back
  ::close(fd);
  return ok;
}

int CLog::BootEnable(int countOn, int, int* bootCount, int* offCount) {
  if (m_protect.load() > 0) {
    m_bootOpen = 0;
    DrvDebug(-1, "[BOOT LOG] BootEnable protect\n");
    return 0;
  }
  if (!Exists(kBootLogSwitch)) {
    // errno is copied at once, as later calls may overwrite it.
    int e = errno;
    m_bootOpen = 0;
    DrvDebug(-1, "Boot Log %s open. Disable(%d). error:%d(%s)\n", kBootLogSwitch, 0, e, std::strerror(e));
    return 0;
  }
  // Must be set before CreatBootLog, whose first record would otherwise be printed but not saved.
  m_bootOpen = 1;
  DrvDebug(0, "Boot Log %s open. Enable(%d)\n", kBootLogSwitch, 1);
  return CreatBootLog(countOn, 0, bootCount, offCount);
}

int CLog::CreatBootLog(int countOn, int, int* bootCount, int* offCount) {
  // CreateLocked and PushLocked expect this lock to be held. Calling BootLogPush from within them
  // would lock the same mutex twice.
  std::lock_guard<std::mutex> lock(m_bootLock);
  return CreateLocked(countOn, bootCount, offCount);
}

int CLog::CreateLocked(int countOn, int* bootCount, int* offCount) {
  // Stays 0 on each early return below, so later pushes are refused until a creation succeeds.
  m_bootReady = 0;
  m_image.Clear();
  if (m_protect.load() > 0) {
    DrvDebug(-1, "[BOOT LOG] CreatBootLog protect\n");
    return 0;
  }
  if (!Exists(kBootLogFile)) {
    if (!MakeBootLog(this, kBootLogFile)) {
      DrvDebug(-1, "[BOOT LOG] create failed\n");
      return 0;
    }
    WriteImage();
  } else {
    DrvDebug(0, "[BOOT LOG] %s exist\n", kBootLogFile);
    std::string bytes;
    int fd = ::open(bb::board::Path(kBootLogFile).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      char buf[8192];
      ssize_t n;
      // Stops once more than the expected size has been read: that is enough for Load to refuse
      // the file, however long it is.
      while (bytes.size() <= static_cast<size_t>(BOOT_LOG_SIZE) && (n = ::read(fd, buf, sizeof buf)) > 0) {
        bytes.append(buf, static_cast<size_t>(n));
      }
      ::close(fd);
    }
    if (!m_image.Load(bytes)) {
      DrvDebug(-1, "[BOOT LOG] %s is not a boot log (%zu bytes, header \"%.4s\"): made anew\n", kBootLogFile,
               bytes.size(), bytes.c_str());
      WriteImage();
    }
    // Counted before this start's own BOOT record is added. With a new file, or countOn below 1,
    // the outputs are not written, yet the log line below prints them, so the caller must
    // initialise them.
    if (countOn >= 1) m_image.CountKinds(bootCount, offCount);
  }
  m_offLatch = 0;
  m_bootReady = 1;
  DrvDebug(0, "[BOOT LOG] total count:%d, bootCount:%d, offCount:%d\n", m_image.Count(),
           bootCount != nullptr ? *bootCount : 0, offCount != nullptr ? *offCount : 0);
  // Type 0 is the BOOT record. It comes after the latch is cleared and ready is set, since
  // PushLocked tests both.
  PushLocked(0, 0, 0);
  return 1;
}

void CLog::BootLogPush(int final, int type, int code) {
  std::lock_guard<std::mutex> lock(m_bootLock);
  PushLocked(final, type, code);
}

void CLog::PushLocked(int final, int type, int code) {
  if (m_bootReady.load() == 0) {
    DrvDebug(0, "BootLogPush Error. Boot Log is not ready\n");
    return;
  }
  // A source that is not set yields the fallback value. Since 1 is added to the rear cameras, none
  // of them shows as "1CH".
  auto value = [](const auto& f, auto none) { return f ? f() : none; };
  std::string text;
  if (!BootLogText(type, code, value(m_sources.volts, 0.0f), value(m_sources.temperature, 0),
                   value(m_sources.rearCameras, 0) + 1, &text)) {
    DrvDebug(-1, "Boot Log Type is invalid(%d):%s\n", type, text.c_str());
    return;
  }
  std::tm t{};
  Clock_GetSystemTimeTM(&t);
  std::string line = LogPrintf("[%04d/%02d/%02d-%02d:%02d:%02d] ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                               t.tm_min, t.tm_sec) +
                     text + "\r\n";
  DrvDebug(0, "\n\n[BOOT LOG(%d)] %s\n", m_protect.load(), line.c_str());
  // The line has already gone to the debug output by now; only saving depends on protection and
  // the switch file.
  if (m_protect.load() > 0 || m_bootOpen.load() == 0) return;
  if (m_offLatch == 0) SaveBootLog(line);
  // The final record itself is saved first; those after it are dropped until CreateLocked clears
  // the latch.
  if (final == 1) m_offLatch = 1;
}

void CLog::SaveBootLog(const std::string& line) {
  // The record enters the image before the write, so after a failed save it is still in memory and
  // goes out with the next successful one.
  m_image.Add(line);
  if (!WriteImage()) {
    DrvDebug(-1, "[BOOT LOG] save failed\n");
    return;
  }
  DrvDebug(0, "[BOOT LOG] save:%s", line.c_str());
}
