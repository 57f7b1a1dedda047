/*
 * Feeds the text of a GPS receiver to a parser and answers queries from the parser's state. One
 * thread polls the serial line and hands m_receiver each chunk or silent period; a replay thread
 * can take over by clearing the enable flag and reading lines from a file. The getters copy from a
 * snapshot of m_receiver, which calls back through the sink methods to log, post messages and run
 * the speed-camera alerts. Cold-start and AGPS requests wait in atomic flags for the polling
 * thread. Exit ends the replay, then the polling thread, and only then closes the alert database
 * that sentences from either can reach.
 */
#include "drivers/gps.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>

#include "board/board.h"
#include "drivers/device_drv.h"
#include "drivers/drv_post.h"
#include "drivers/log.h"
#include "log/bb_log.h"
#include "mem/bb_mem.h"
#include "timer/timer.h"

namespace {

constexpr size_t kBufSize = 4096;
// fgets keeps a byte for the terminator, so a replay line longer than 1023 characters reaches the
// parser in pieces.
constexpr int kReplayLine = 1024;
// A UBX CFG-RST cold start.
const unsigned char kColdStart[12] = {0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0xFF, 0x87, 0x02, 0x00, 0x96, 0xF9};

std::atomic<SafecamPlayer> g_player{nullptr};

void SafecamPrint(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  bb::LogLine("[SAFECAM] ", fmt, ap);
  va_end(ap);
}

int LevelOf(const char* variable) {
  const char* v = std::getenv(variable);
  return v != nullptr ? std::atoi(v) : 0;
}

}  // namespace

void DeviceDrvSetSafecamPlayer(SafecamPlayer player) { g_player = player; }

CGps::CGps(int id, const char* name) : CThreadDriver(id, name, "BB_DEBUG_GPS") {
  m_safecamLevel = LevelOf("BB_DEBUG_SAFECAM");
  DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
  m_rxBuf = static_cast<char*>(bbMemAlloc(kBufSize));
  if (m_rxBuf != nullptr) std::memset(m_rxBuf, 0, kBufSize);
  // poll cannot wait on the condition variable, so a pipe is watched beside the line to end the
  // wait. It must exist before Init starts the thread. If it cannot be made, both ends are -1 and
  // the line is polled alone.
  if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) m_wake[0] = m_wake[1] = -1;
  int64_t now = Clock_GetSystemTime();
  m_receiver.SetTimes(now, now);
  Init();
}

CGps::~CGps() {
  Exit();
  Destroying();
  // The thread uses the pipe and the buffer, so both go only after it has been joined.
  for (int& fd : m_wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  bbMemFree(m_rxBuf);
  m_rxBuf = nullptr;
}

void CGps::Init() {
  PowerControl(1, true);
  Power(true, 1, 1);
  m_period = kPeriodMs;
  m_receiver.Clear();
  StartThread();
  m_safecam.SafecamDBInit();
}

void CGps::Exit() {
  // This stands before the m_exited test so that a replay opened after an earlier Exit is still
  // joined; destroying a joinable std::thread would end the program.
  if (m_sim.joinable()) {
    StopFlag(m_simRun);
    ::usleep(1000);
    m_sim.join();
    DrvDebug(2, "simulation thread - destroy\n");
  }
  if (m_exited.exchange(true)) return;
  Wake();
  CThreadDriver::Exit();
  m_safecam.SafecamDBRelease();
  bbGpioDeinit(m_gpio);
  m_gpio = nullptr;
}

// ---- supply ----

void CGps::PowerControl(int init, bool on) {
  DrvDebug(0, "PowerControl. init: %d, power: %d\n", init, on ? 1 : 0);
  // An init above 0 takes the GPIO line anew and sets it to 1 on both sides of the direction call,
  // so even with on false it passes through 1 before going to 0.
  if (init > 0) {
    bbGpioDeinit(m_gpio);
    m_gpio = bbGpioInit(kPowerGpio);
    bbGpioSetValue(m_gpio, 1);
    bbGpioDirection(m_gpio, 1);
    bbGpioSetValue(m_gpio, 1);
  }
  bbGpioSetValue(m_gpio, on ? 1 : 0);
  if (bb::board::WriteNode(kPowerMode, on ? "1" : "0") != 0) {
    DrvDebug(-1, "PMIC GPS Power: Could not open file(%s)\n", kPowerMode);
  }
}

void CGps::Power(bool on, int, int) {
  // With always-on set, a request for off is carried out as on. SetGPSAlwaysPowerOn itself
  // switches nothing; its flag counts from the next call here.
  if (m_alwaysOn.load() != 0) on = true;
  if (on) {
    // Only a change from off to on raises the AGPS request again, while the pin and the mode node
    // are written on every call.
    if (m_power.load() == 0) {
      m_power = 1;
      m_agps = 1;
    }
    PowerControl(0, true);
    DrvDebug(0, "<<<<< GPS POWER(Enable) ON >>>>>\n");
  } else {
    m_power = 0;
    PowerControl(0, false);
    DrvDebug(0, "<<<<< GPS POWER(Enable) OFF >>>>>\n");
  }
  m_receiver.PowerSwitched(on);
}

int CGps::SetGPSAlwaysPowerOn(int on) {
  m_alwaysOn = on;
  DrvDebug(0, "GPS Always Power ON(%d)\n", on);
  return on;
}

// Only leaves a request: ServeRequests writes the command on the polling thread, the one thread
// that uses m_fd.
void CGps::SetColdStart() {
  DrvDebug(-1, "SetColdStart\n");
  m_coldStart = 1;
}

void CGps::SendAGPSCommand(int) {
  DrvDebug(-1, "On GLONASS GPS module, AGPS CMD is not suppoerted\n");
  m_agps = 0;
}

// ---- getters ----

void CGps::GetGPSInfoFloat(float* lat, float* lon, float* speed) {
  char n, e;
  GetGPSInfoFloat(lat, lon, speed, &n, &e);
}

// All values come from one snapshot, so they belong together. Position is given in any nonzero
// state but speed only in state 2, whereas GetCurrentSpeed gives it in any nonzero state. All five
// pointers are written on every call and must not be null.
int CGps::GetGPSInfoFloat(float* lat, float* lon, float* speed, char* north, char* east) {
  GpsReceiver::Snapshot s = m_receiver.Take();
  bool on = s.state != 0;
  *lat = on ? s.rmc.latitudeRaw : 0;
  *lon = on ? s.rmc.longitudeRaw : 0;
  *speed = s.state == 2 ? s.rmc.speed : 0;
  *north = on ? static_cast<char>(s.rmc.north) : 0;
  *east = on ? static_cast<char>(s.rmc.east) : 0;
  return s.state;
}

void CGps::GetGPSInfoFloatWGS84(float* lat, float* lon) {
  GpsReceiver::Snapshot s = m_receiver.Take();
  *lat = s.state != 0 ? s.rmc.latitude : 0;
  *lon = s.state != 0 ? s.rmc.longitude : 0;
}

int CGps::GetGPSInfoInt(unsigned* lat, unsigned* lon, unsigned* speed) {
  char n, e;
  return GetGPSInfoInt(lat, lon, speed, &n, &e);
}

int CGps::GetGPSInfoInt(unsigned* lat, unsigned* lon, unsigned* speed, char* north, char* east) {
  GpsReceiver::Snapshot s = m_receiver.Take();
  bool on = s.state != 0;
  *lat = on ? static_cast<unsigned>(s.rmc.latitudeDigits) : 0;
  *lon = on ? static_cast<unsigned>(s.rmc.longitudeDigits) : 0;
  *speed = s.state == 2 ? s.rmc.speedKmh : 0;
  *north = on ? static_cast<char>(s.rmc.north) : 0;
  *east = on ? static_cast<char>(s.rmc.east) : 0;
  return s.state;
}

unsigned char CGps::GetGPSIsNorth() {
  GpsReceiver::Snapshot s = m_receiver.Take();
  return s.state != 0 ? s.rmc.north : 0;
}

unsigned char CGps::GetGPSIsEast() {
  GpsReceiver::Snapshot s = m_receiver.Take();
  return s.state != 0 ? s.rmc.east : 0;
}

float CGps::GetGPSAngle() {
  GpsReceiver::Snapshot s = m_receiver.Take();
  return s.state != 0 ? s.rmc.course : 0;
}

unsigned CGps::GetCurrentSpeed() {
  GpsReceiver::Snapshot s = m_receiver.Take();
  return s.state != 0 ? s.rmc.speedKmh : 0;
}

GPS_GPRMC CGps::GetGPSRMCInfo() { return m_receiver.Take().rmc; }

// struct tm counts months from 0 and years from 1900, while the record's year counts from 2000:
// month 3 of year 24 becomes tm_mon 2 and tm_year 124. The weekday, day of the year and
// daylight-saving fields are left as the caller had them.
void CGps::ConvertRMCTime2TM(const GPS_GPRMC* r, struct tm* t) {
  t->tm_sec = r->second;
  t->tm_min = r->minute;
  t->tm_hour = r->hour;
  t->tm_mday = r->day;
  t->tm_mon = r->month - 1;
  t->tm_year = r->year + 100;
}

void CGps::GetGPSTime(struct tm* t) {
  GPS_GPRMC r = GetGPSRMCInfo();
  ConvertRMCTime2TM(&r, t);
  DrvDebug(0, "GetGPSTime - %04d/%02d/%02d-%02d:%02d:%02d\n", r.year + 2000, r.month, r.day, r.hour, r.minute,
           r.second);
}

int CGps::IsGPSValid() {
  GpsReceiver::Snapshot s = m_receiver.Take();
  return s.state != 0 ? s.rmcSeen : 0;
}

int CGps::GpsSNR() {
  GpsReceiver::Snapshot s = m_receiver.Take();
  return s.state != 0 ? s.snrAverage : 0;
}

int CGps::GpsSNRInfo(int* total, int* average, int* strongest) {
  GpsReceiver::Snapshot s = m_receiver.Take();
  bool on = s.state != 0;
  *total = on ? s.snrTotal : 0;
  *average = on ? s.snrAverage : 0;
  *strongest = on ? s.snrStrongest : 0;
  return 0;
}

// An hour at a steady 60 km/h sums to 216000, and 216000 / 3600 gives 60 km. The division drops
// any part of a kilometre.
int CGps::GetRunningDistance() {
  // The sum of one km/h value a second, as kilometres.
  uint64_t km = m_receiver.Take().distance / 3600;
  return km > INT32_MAX ? INT32_MAX : static_cast<int>(km);
}

int CGps::GetMaxSpeed() { return static_cast<int>(m_receiver.Take().maxSpeed); }

int CGps::DisonnectTme() { return static_cast<int>(m_receiver.Take().lastLoss); }
int CGps::ReceiveTme() { return static_cast<int>(m_receiver.Take().lastFix); }

// Positive only when the last fix is later than the last loss: a fix at 1000 after a loss at 940
// gives 60, the reverse order 0.
int CGps::ReceiveTmeGap() {
  GpsReceiver::Snapshot s = m_receiver.Take();
  DrvDebug(0, "ReceiveTime:%d, DisconnectTime:%d\n", static_cast<int>(s.lastFix), static_cast<int>(s.lastLoss));
  int64_t gap = s.lastFix - s.lastLoss;
  return gap > 0 ? static_cast<int>(gap) : 0;
}

double CGps::distance(double lat1, double lon1, double lat2, double lon2) {
  const double k = M_PI / 180.0;
  double c = std::cos(lat1 * k) * std::cos(lat2 * k) * std::cos((lon1 - lon2) * k) + std::sin(lat1 * k) * std::sin(lat2 * k);
  // Rounding takes the cosine past 1 for points that coincide.
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  // Without the limits above, acos would return NaN. The angle in degrees is turned into arc
  // minutes, then miles, then metres: one degree comes to 60 * 1.1515 * 1609.344, about 111190 m.
  return std::acos(c) / k * 60 * 1.1515 * 1000 * 1.609344;
}

// The state is returned as it is even when it is 0 or negative and the record comes back blank, so
// callers must look at the result before using the values.
int CGps::GetCO2SensValue(CO2_SENSOR_INFO* out) {
  GpsReceiver::Snapshot s = m_receiver.Take();
  *out = s.co2.state > 0 ? s.co2 : CO2_SENSOR_INFO{};
  return s.co2.state;
}

// ---- logs ----

void CGps::SetLogDrv(std::shared_ptr<CLog> log) {
  std::lock_guard<std::mutex> lock(m_logLock);
  // Held weakly, so this driver does not keep the log driver alive; once that is gone, PushLog
  // drops its lines.
  m_gpsLogDrv = log;
}

void CGps::SetCO2LogDrv(std::shared_ptr<CLog> log) {
  std::lock_guard<std::mutex> lock(m_logLock);
  m_co2LogDrv = log;
}

// Only the value 1 turns a log on; SetLog(2) writes nothing. The weak pointer is locked into a
// handle under m_logLock, and the push runs after the mutex is released, so a slow write does not
// hold up SetLogDrv and the log cannot be destroyed during it.
void CGps::PushLog(bool co2, const char* text) {
  if ((co2 ? m_co2Log : m_gpsLog).load() != 1) return;
  std::shared_ptr<CLog> log;
  {
    std::lock_guard<std::mutex> lock(m_logLock);
    log = (co2 ? m_co2LogDrv : m_gpsLogDrv).lock();
  }
  if (!log) return;
  if (co2) {
    log->CO2LogPush(text);
  } else {
    log->GpsLogPush(text);
  }
}

// ---- what the receiver and the alerts send out ----

void CGps::Log(int level, const char* text) { DrvDebug(level, "%s", text); }

void CGps::Post(int id, int param) { DrvPostUi(id, param); }

void CGps::PostTimeSync(const GPS_GPRMC& rmc) { DrvPostRecord(GPS_POST_TIME_SYNC, &rmc, sizeof rmc); }

uint64_t CGps::ElapsedMs() { return Clock_GetSystemElapseMSEC(); }

int64_t CGps::WallSeconds() { return static_cast<int64_t>(Clock_GetSystemTime()); }

void CGps::SafecamLog(int, const char* text) { SafecamPrint("%s", text); }

void CGps::SafecamPost(int id, const SPEEDCAM_INFO* info) {
  if (info == nullptr) {
    DrvPostUi(id);
  } else {
    DrvPostRecord(id, info, sizeof *info);
  }
}

void CGps::SafecamPlay(int prompt, int volume) {
  // The pointer is loaded once, so the one tested is the one called even if the player is replaced
  // meanwhile. Until a player is set, prompts are dropped.
  if (SafecamPlayer play = g_player.load()) play(prompt, volume, 0);
}

// ---- the receive thread ----

void CGps::Wake() {
  if (m_wake[1] < 0) return;
  char c = 1;
  // The pipe does not block: if it is full the write fails at once, which does no harm because the
  // bytes already in it wake the poll.
  ssize_t n = ::write(m_wake[1], &c, 1);
  (void)n;
}

int CGps::WaitInput(int ms) {
  // Without an open line the wait is a plain Sleep reported as a time-out, which keeps the
  // thread's loop at its usual pace instead of spinning.
  if (m_fd < 0) {
    Sleep(ms);
    return 0;
  }
  struct pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
  int n = ::poll(fds, m_wake[0] >= 0 ? 2 : 1, ms);
  if (n < 0) {
    if (errno == EINTR) return 0;
    DrvDebug(-1, "poller error.\n");
    return -1;
  }
  // A wake comes before input: the pipe is emptied, or the next poll would return at once, and 0
  // is returned. Input that arrived together with it stays in the line for the next call.
  if (n > 0 && m_wake[0] >= 0 && (fds[1].revents & POLLIN)) {
    char drain[16];
    while (::read(m_wake[0], drain, sizeof drain) > 0) {
    }
    return 0;
  }
  // Input is tested before the error bits, so data still readable on a line that has hung up is
  // taken first.
  if (fds[0].revents & POLLIN) return 1;
  if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
    DrvDebug(-1, "gps event error.\n");
    return -1;
  }
  return 0;
}

void CGps::Drain(const char* what) {
  int r = WaitInput(kDrainWaitMs);
  if (r == 0) {
    DrvDebug(4, "%s data is not received. timeout.\n", what);
  } else if (r > 0) {
    ssize_t n = ::read(m_fd, m_rxBuf, kBufSize - 1);
    DrvDebug(4, "%s But data is received. length:%d\n", what, static_cast<int>(n));
  } else {
    Sleep(m_period);  // a line error: not at once again
  }
}

void CGps::ServeRequests() {
  const int state = m_receiver.State();
  // The exchange takes the request, so it is served once; with no receiver connected it is dropped
  // with a log line, not kept for later. The thread does not come here while it is disabled or the
  // supply is off, so a request made then waits.
  if (m_coldStart.exchange(0) != 0) {
    if (state >= 1) {
      ssize_t n = m_fd >= 0 ? ::write(m_fd, kColdStart, sizeof kColdStart) : -1;
      if (n == static_cast<ssize_t>(sizeof kColdStart)) {
        DrvDebug(-1, "Cold Start CMD send OK:%d\n", static_cast<int>(n));
      } else {
        DrvDebug(-1, "Cold Start CMD send FAIL:%d\n", static_cast<int>(n));
      }
    } else {
      DrvDebug(-1, "Cold Start CMD Error. GPS is not connected\n");
    }
  }
  // The state is tested first, so unlike a cold start this request stays set until the receiver is
  // connected.
  if (state >= 1 && m_agps.exchange(0) != 0) {
    DrvDebug(-1, "On GLONASS GPS module, AGPS CMD is not suppoerted\n");
  }
}

void CGps::Thread() {
  // O_NONBLOCK keeps a read from hanging when poll's input has already gone, and O_NOCTTY keeps
  // the line from becoming the controlling terminal. If the open fails the thread still runs and
  // reports silent periods to the receiver.
  m_fd = ::open(bb::board::Path(kLine).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_fd < 0) {
    DrvDebug(-1, "device open failed. (%s)\n", kLine);
  } else {
    struct termios mode;
    ::tcgetattr(m_fd, &mode);  // as the system set the line up
  }
  DrvDebug(0, "start Thread\n");
  m_receiver.Clear();
  std::memset(m_rxBuf, 0, kBufSize);
  while (m_run.load() != 0) {
    if (m_enable.load() == 0) {
      int r = WaitInput(kDrainWaitMs);
      if (r == 0) {
        DrvDebug(4, "GPS Thread Disable. data is not received. timeout.\n");
      } else if (r > 0) {
        ssize_t n = ::read(m_fd, m_rxBuf, kBufSize - 1);
        DrvDebug(4, "GPS Thread Disable. But data is received. length:%d\n", static_cast<int>(n));
      }
      Sleep(m_period);
      continue;
    }
    if (m_power.load() == 0) {
      m_receiver.SupplyOff();
      Drain("GPS Power Off.");
      continue;
    }
    int r = WaitInput(m_period);
    // A stop also ends the wait with 0 and must not be passed on as a silent period.
    if (m_run.load() == 0) break;
    if (r < 0) {
      Sleep(m_period);  // a line error: not at once again
    } else if (r == 0) {
      m_receiver.GpsProcess(0, m_rxBuf, 0);
    } else {
      std::memset(m_rxBuf, 0, kBufSize);
      ssize_t n = ::read(m_fd, m_rxBuf, kBufSize - 1);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        // nothing after all
      } else if (n < 0) {
        DrvDebug(-1, "gps data read failed.\n");
      } else if (n == 0) {
        DrvDebug(-1, "gps data read length is 0.\n");
      } else {
        // n is at most 4095, so the terminator stays inside the 4096-byte buffer.
        m_rxBuf[n] = '\0';
        if (m_rxBuf[0] == '$') DrvDebug(4, "gps - %s\n", m_rxBuf);
        m_receiver.GpsProcess(1, m_rxBuf, static_cast<int>(n));
      }
    }
    ServeRequests();
  }
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  DrvDebug(2, "end Thread\n");
}

// ---- replay ----

int CGps::OpenGpsSimulationLog() {
  // The result is 1 on every path, even without a replay file; SimulationRunning tells whether a
  // replay is going.
  if (m_simRun.load() != 0) {
    DrvDebug(-1, "OpenGpsSimulationLog error. thread is not terminated.\n");
    return 1;
  }
  if (::access(bb::board::Path(kReplayFile).c_str(), F_OK) != 0) return 1;
  // A thread that has finished stays joinable until joined, and assigning a new one over it would
  // end the program.
  if (m_sim.joinable()) m_sim.join();  // a replay that ended by itself
  DrvDebug(0, "-------------------\n");
  DrvDebug(0, "Run Simulation Mode\n");
  DrvDebug(0, "-------------------\n");
  // Raised before the thread exists, because ReplayThread's loop ends as soon as it finds the flag
  // down.
  m_simRun = 1;
  try {
    m_sim = std::thread([this] { ReplayThread(); });
    DrvDebug(0, "simulation thread - create ok : pid - %d, tid - %ld\n", 0, 0L);
  } catch (const std::system_error& e) {
    m_simRun = 0;
    DrvDebug(-1, "simulation thread - create error:%d(%s)\n", e.code().value(), e.what());
  }
  return 1;
}

int CGps::CloseGpsSimulationLog() {
  if (!m_sim.joinable()) return 0;
  // Read before StopFlag clears it, so the result is 1 for a replay cut short and 0 for one that
  // had already dropped its flag on a file error.
  bool running = m_simRun.load() != 0;
  StopFlag(m_simRun);
  m_sim.join();
  DrvDebug(0, "simulation thread - destroy\n");
  return running ? 1 : 0;
}

// Plays the file in a loop until stopped. The enable flag it clears is not raised again at the
// end, so Enable must be called before the receiver's line is parsed again.
void CGps::ReplayThread() {
  const std::string path = bb::board::Path(kReplayFile);
  FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) {
    m_simRun = 0;
    DrvDebug(-1, "Simulation File(%s) Open Error:%d(%s)\n", kReplayFile, errno, std::strerror(errno));
    return;
  }
  DrvDebug(0, "Simulation File(%s) Open. Simulation Start.\n", kReplayFile);
  // From now on the receive thread only drains the receiver's line.
  m_enable = 0;
  char line[kReplayLine];
  bool handled = false;  // a line handled since the file was (re)opened
  while (m_simRun.load() != 0 && m_run.load() != 0) {
    int waitMs;
    if (m_power.load() != 0) {
      if (std::fgets(line, sizeof line, f) == nullptr) {
        std::fclose(f);
        f = std::fopen(path.c_str(), "re");
        if (f == nullptr) {
          m_simRun = 0;
          DrvDebug(-1, "Simulation File(%s) Re-Open Error:%d(%s)\n", kReplayFile, errno, std::strerror(errno));
          break;
        }
        DrvDebug(0, "Simulation File(%s) Re-Open. Simulation Start.\n", kReplayFile);
        // A file without a usable line is not read round and round at once.
        waitMs = handled ? 0 : kPeriodMs;
        handled = false;
        if (waitMs == 0) continue;
      } else {
        size_t n = std::strlen(line);
        // Skips blank lines; one holding just CR and LF has length 2. They do not count as
        // handled, so a file of nothing else waits a period before each new pass.
        if (n < 3) continue;
        handled = true;
        // Lines for which GpsProcess returns 1 set the pace: one of them followed by five others
        // takes about 1000 + 5 * 10 = 1050 ms.
        waitMs = m_receiver.GpsProcess(1, line, static_cast<int>(n)) == 1 ? kPeriodMs : 10;
      }
    } else {
      // With the supply off the receiver is told of silence once a period. The file keeps its
      // position, so the replay goes on from the same line when power returns.
      m_receiver.GpsProcess(0, line, 0);
      waitMs = kPeriodMs;
    }
    if (SleepWhile(waitMs, m_simRun) == 0) break;
  }
  if (f != nullptr) std::fclose(f);
  DrvDebug(2, "end ongps debug Thread\n");
}

std::shared_ptr<CDriverBase> CreateGpsDriver() {
  auto d = std::make_shared<CGps>(3, "GPS Driver");
  // Enable refuses unless the thread is running, which the constructor has seen to by now.
  d->Enable();
  gpsDrv.Set(d);
  // The logs are attached only if the log driver is already in place, so it has to be created
  // first or be set later through SetLogDrv and SetCO2LogDrv.
  if (auto log = logDrv.Get()) {
    d->SetLogDrv(log);
    d->SetCO2LogDrv(log);
  }
  return d;
}
