// DEBUG_MODE, the debug switches as CORVAD_INFO carries them to corvis,
// and the way back: the record written to the card as switch files.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "app/devices/app_devices.h"
#include "app/ipc/app_records.h"
#include "app/options/app_option_read.h"
#include "app/options/app_options.h"
#include "app/shell/app_debug.h"
#include "app/state/app_state.h"
#include "board/board.h"
#include "drivers/log.h"

namespace {

using app_options::ConfigPath;
using app_options::RemoveFile;

// Callers pass a copy taken under the lock, so the logging itself holds no lock.
void LogRecord(const char* what, const DEBUG_MODE& m) {
  AppDebug(0,
           "%s. enable(%d),bootlog(%d),bootcount(%d),bootclear(%d),autoevent(%d),autoduration(%d),tempon(%d),"
           "ispdebug(%d),lcdon(%d),temolog(%d),tempclear(%d),voltlog(%d),voltclear(%d),gpslog(%d),gpsclear(%d)\n",
           what, m.enable, m.bootlog, m.bootcount, m.bootclear, m.autoevent, m.autoduration, m.tempon, m.ispdebug,
           m.lcdon, m.templog, m.tempclear, m.voltlog, m.voltclear, m.gpslog, m.gpsclear);
}

// Made when on, deleted when off.
void Switch(const char* name, bool on) {
  // An existing file keeps its contents when switched on, since AppTouchFile leaves it alone.
  std::string path = ConfigPath(name);
  if (on) {
    AppTouchFile(path.c_str());
  } else {
    RemoveFile(path);
  }
}

void WriteAutoEvent(const std::string& path, int duration) {
  int fd = ::open(bb::board::Path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    AppDebug(-1, "autoevent. %s file open error:%d(%s)\n", path.c_str(), errno, std::strerror(errno));
    return;
  }
  char text[16];
  // An int needs at most 11 characters and the terminator, so the text is never cut and n is its
  // true length: 50 gives "50" and n = 2.
  int n = std::snprintf(text, sizeof text, "%d", duration);
  // A short write counts as a failure too.
  if (::write(fd, text, static_cast<size_t>(n)) != n) {
    AppDebug(-1, "autoevent. %s file write error:%d(%s)\n", path.c_str(), errno, std::strerror(errno));
  } else {
    AppDebug(0, "autoevent. %s file is created. duration:%d\n", path.c_str(), duration);
  }
  ::close(fd);
}

}  // namespace

// Returns 1 when the file was already there, 0 when it was made and -1 when it could not be made.
int AppTouchFile(const char* path) {
  std::string host = bb::board::Path(path);
  if (::access(host.c_str(), F_OK) == 0) {
    AppDebug(0, "AppTouchFile. %s file is exist.\n", path);
    return 1;
  }
  // With O_EXCL, a file that appears after the check above makes the open fail instead of being
  // opened.
  int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    int e = errno;
    AppDebug(-1, "AppTouchFile. %s file open error:%d(%s)\n", path, e, std::strerror(e));
    return -1;
  }
  ::close(fd);
  AppDebug(0, "AppTouchFile. %s file is created.\n", path);
  return 0;
}

// Rebuilds the record from the state, the log drivers and the card, all but enable, which it
// leaves as it is. The caller must not hold AppInfoMutex, as it is taken here.
void AppDebugModeFill() {
  APP_DEVICES dev = AppDevices();
  // The card and the drivers are asked before the lock is taken, so that other users of the record
  // do not wait for them.
  const int period = AppGetState()->autoEventDuration;
  const uint8_t isp = app_options::Exists(ConfigPath("isp_debug.txt")) ? 1 : 0;
  const uint8_t bootLog = dev.logBootIsEnable() != 0 ? 1 : 0;
  const uint8_t tempLog = dev.logTextIsEnable(CLog::kTemperature) != 0 ? 1 : 0;
  const uint8_t voltLog = dev.logTextIsEnable(CLog::kVoltage) != 0 ? 1 : 0;
  const uint8_t gpsLog = dev.logTextIsEnable(CLog::kGps) != 0 ? 1 : 0;
  DEBUG_MODE m;
  {
    std::lock_guard<std::mutex> lock(AppInfoMutex());
    CORVAD_INFO& info = *GetBlackBoxAppInfo();
    DEBUG_MODE& d = info.debugMode;
    d.bootlog = bootLog;
    d.autoduration = period;
    // Derived from the period: 50 gives autoevent 1 with autoduration 50, and 0 gives autoevent 0.
    d.autoevent = period > 0 ? 1 : 0;
    d.bootcount = info.bootCountOn;
    d.tempon = info.tempDisplay;
    d.ispdebug = isp;
    d.lcdon = info.lcdAlwaysOn;
    d.templog = tempLog;
    d.voltlog = voltLog;
    d.gpslog = gpsLog;
    // The clear bytes are one-time requests to AppDebugSet, not states, so a filled record carries
    // none.
    d.bootclear = d.tempclear = d.voltclear = d.gpsclear = 0;
    m = d;
  }
  LogRecord("AppDebugModeUpdate", m);
}

void AppDebugModeUpdate() {
  if (GetBlackBoxAppInfo()->debugMode.enable != 0) AppDebugModeFill();
}

// Turns the record into files: the text log, boot log and other switches are read back from these
// at a later start.
void AppDebugSet() {
  DEBUG_MODE m;
  {
    std::lock_guard<std::mutex> lock(AppInfoMutex());
    DEBUG_MODE& d = GetBlackBoxAppInfo()->debugMode;
    // With debugging off the other switches go back to their defaults, so that bytes left from an
    // earlier record do not keep their files on the card.
    if (d.enable == 0) d = DEBUG_MODE{};
    m = d;
  }
  // The record in memory is already changed here. An unmounted card skips just the files.
  LogRecord("AppDebugSet", m);
  // Files are only ever created on a mounted card.
  if (!bb::board::IsMounted("/mnt/mmc")) {
    AppDebug(-1, "AppDebugSet. The card is not mounted; no switch file is written.\n");
    return;
  }
  Switch("debug.txt", m.enable != 0);
  Switch("bootlog.txt", m.bootlog != 0);
  Switch("qvbootcount.txt", m.bootcount != 0);
  // Removes the log itself; bootlog.txt, its switch, is handled above.
  if (m.bootclear != 0) RemoveFile(ConfigPath("boot.log"));
  const std::string autoEvent = ConfigPath("autoevent.txt");
  // Removed in either case, so autoevent 0 leaves no file behind and autoevent 1 writes a new one
  // with the current period.
  RemoveFile(autoEvent);
  if (m.autoevent != 0) WriteAutoEvent(autoEvent, m.autoduration);
  // A clear empties the log and keeps it on; a log byte of 0 switches it off.
  const struct {
    const char* file;
    uint8_t on, clear;
  } logs[] = {{"templog.txt", m.templog, m.tempclear},
              {"gpslog.txt", m.gpslog, m.gpsclear},
              {"voltagelog.txt", m.voltlog, m.voltclear}};
  // The removal must come before the touch. On 1 with clear 1 deletes the file and makes it again
  // empty; on 1 with clear 0 keeps its lines; on 0 deletes it.
  for (const auto& l : logs) {
    if (l.clear != 0 || l.on == 0) RemoveFile(ConfigPath(l.file));
    if (l.on != 0) AppTouchFile(ConfigPath(l.file).c_str());
  }
  Switch("lcdon.txt", m.lcdon != 0);
  Switch("isp_debug.txt", m.ispdebug != 0);
  Switch("tempon.txt", m.tempon != 0);
}
