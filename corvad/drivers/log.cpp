/*
 * Keeps the text logs on the card: pushes format a stamped line and queue it, and the log thread
 * swaps the queue out and writes it. The same thread adds the voltage and temperature lines on a
 * 10-s deadline. Two locks divide the work: m_mutex guards the queue and is held briefly, while
 * m_logLock guards the descriptors and is held across card writes. Where both are needed,
 * m_logLock is taken first. Opening and closing write the queue out beforehand, so pushed lines
 * stay between their Start and End lines.
 */
#include "drivers/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "board/board.h"
#include "drivers/battery.h"
#include "drivers/device_drv.h"
#include "drivers/gsensor.h"
#include "drivers/temp.h"
#include "timer/timer.h"

namespace {

constexpr const char* kConfigDir = "/mnt/mmc/CONFIG/";

struct TextLogInfo {
  const char* file;
  const char* prefix;      // of its log lines
  const char* enableName;  // the open's name in the protect line
  bool showsPushed;        // a push while closed shows what was pushed
};

const TextLogInfo kLogInfo[CLog::kTextLogs] = {
    {"gpslog.txt", "GPS Log", "GpsEnable", true},
    {"co2log.txt", "CO2 Log", "CO2Enable", true},
    {"voltagelog.txt", "Voltage Log", "VoltageEnable", false},
    {"templog.txt", "Temperature Log", "TemperatureEnable", false},
    {"gsensorlog.txt", "GSensor Log", "GSensorEnable", false},
    {"obdlog.txt", "OBD Log", "OBDEnable", false},
};

}  // namespace

CLog::CLog(int id, const char* name, LOG_SOURCES sources)
    : CThreadDriver(id, name, "BB_DEBUG_LOG"), m_sources(std::move(sources)) {
  // The descriptors must read as closed before Init starts the thread, since WriteLine tells an
  // open log by its descriptor.
  for (int i = 0; i < kTextLogs; ++i) {
    m_fd[i] = -1;
    m_open[i] = 0;
  }
  m_image.Clear();
  DrvDebug(0, "%s, ID:%d, Dbg:%d, Kmsg:%d, LogSize:%d, LogMax:%d\n", m_name, m_id, m_debugLevel, 0, BOOT_LOG_SIZE,
           BOOT_LOG_MAX);
  Init();
}

CLog::~CLog() {
  Destroying();
  if (IsLogEnable()) LogClose();
  std::lock_guard<std::mutex> lock(m_logLock);
  for (int& fd : m_fd) {
    if (fd >= 0) ::close(fd);  // left open by the protect
    fd = -1;
  }
}

void CLog::Init() {
  m_period = kPeriodMs;
  m_protect = 0;
  StartThread();
}

// The thread goes first; lines it left in the queue are then written by LogClose, provided a log
// is still open.
void CLog::Exit() {
  CThreadDriver::Exit();
  if (IsLogEnable()) LogClose();
}

std::string CLog::Stamp() {
  std::tm t{};
  Clock_GetSystemTimeTM(&t);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as 2024/03.
  return LogPrintf("[%04d/%02d/%02d-%02d:%02d:%02d]", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                   t.tm_sec);
}

unsigned char CLog::IsLogEnable() {
  for (const auto& open : m_open) {
    if (open.load() != 0) return 1;
  }
  return 0;
}

// ---- opening and closing ----

void CLog::Open(TextLog log) {
  const TextLogInfo& info = kLogInfo[log];
  const std::string path = std::string(kConfigDir) + info.file;
  if (m_protect.load() > 0) {
    m_open[log] = 0;
    DrvDebug(-1, "[BOOT LOG] %s protect\n", info.enableName);
    return;
  }
  std::lock_guard<std::mutex> lock(m_logLock);
  // Lines already queued for this log go to its old descriptor, ahead of the new Start line.
  WriteQueuedLocked();
  if (m_fd[log] >= 0) ::close(m_fd[log]);  // opened again: one descriptor
  // O_APPEND keeps what earlier runs wrote, and O_SYNC makes each write wait for the card, which
  // is why pushes leave writing to the thread.
  m_fd[log] = ::open(bb::board::Path(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_SYNC | O_CLOEXEC, 0666);
  if (m_fd[log] < 0) {
    // Taken at once, before a later call can change errno.
    int e = errno;
    m_open[log] = 0;
    DrvDebug(-1, "%s %s open. Disable(%d). error:%d(%s)\n", info.prefix, path.c_str(), 0, e, std::strerror(e));
    return;
  }
  // Pushes are accepted from here on, yet their lines cannot get ahead of Start: writing the queue
  // needs m_logLock, which is held until this returns.
  m_open[log] = 1;
  DrvDebug(0, "%s %s open. Enable(%d)\n", info.prefix, path.c_str(), 1);
  std::string start = Stamp() + " Start\r\n";
  DrvDebug(3, "%s start - %s", info.prefix, start.c_str());
  WriteLine(log, start);
}

void CLog::CloseLocked(TextLog log, const std::string& stamp) {
  // Cleared first so that new pushes are refused. A push that passed Accepts just before may still
  // queue its line; WriteLine drops it if the log is still closed by then.
  m_open[log] = 0;
  WriteLine(log, stamp + " End\r\n");
  ::close(m_fd[log]);
  m_fd[log] = -1;
}

void CLog::LogClose() {
  if (m_protect.load() > 0) {
    DrvDebug(-1, "[BOOT LOG] LogClose protect\n");
    return;
  }
  if (!IsLogEnable()) return;
  DrvDebug(0, "LogClose. GPS:%d, Voltage:%d, Temp:%d, Boot:%d, Gsensor:%d, OBD:%d\n", m_open[kGps].load(),
           m_open[kVoltage].load(), m_open[kTemperature].load(), m_bootOpen.load(), m_open[kGsensor].load(),
           m_open[kObd].load());
  {
    std::lock_guard<std::mutex> lock(m_logLock);
    WriteQueuedLocked();
    // One stamp is taken for the whole close, so every End line carries the same time.
    const std::string stamp = Stamp();
    for (int i = 0; i < kTextLogs; ++i) {
      if (m_open[i].load() != 0) CloseLocked(static_cast<TextLog>(i), stamp);
    }
  }
  // Runs after m_logLock is released, so a slow sync does not hold up other users of the
  // descriptors.
  bb::board::Sync();
}

void CLog::GSensorDisable() {
  if (m_protect.load() > 0) return;
  std::lock_guard<std::mutex> lock(m_logLock);
  WriteQueuedLocked();
  // Only this log is closed, and unlike LogClose no card sync follows.
  if (m_open[kGsensor].load() != 0) CloseLocked(kGsensor, Stamp());
}

void CLog::LogProtect(int protect) {
  m_protect = protect;
  DrvDebug(-1, "\n\n LogProtect(%d)\n\n", protect);
}

// ---- pushes ----

bool CLog::Accepts(TextLog log, const char* pushed) {
  // Checked before any formatting, so a push to a closed log costs no stamp and takes no lock
  // here.
  if (m_open[log].load() != 0 && m_protect.load() == 0) return true;
  const TextLogInfo& info = kLogInfo[log];
  if (info.showsPushed) {
    DrvDebug(-1, "%s is not enable. push data:%.*s\n", info.prefix, static_cast<int>(kChunkMax), pushed);
  } else {
    DrvDebug(-1, "%s is not enable\n", info.prefix);
  }
  return false;
}

void CLog::Queue(TextLog log, std::string line) {
  const TextLogInfo& info = kLogInfo[log];
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // At 512 waiting lines the new one is dropped and the older ones are kept; the caller never
    // waits for room.
    if (m_queue.size() < kQueueLines) {
      m_queue.push_back({log, std::move(line)});
      m_cond.notify_all();
      return;
    }
  }
  uint64_t dropped = ++m_dropped;
  // Reports drops 1, 1000, 2000 and so on, so a stalled card does not flood the debug output.
  if (dropped == 1 || dropped % 1000 == 0) {
    DrvDebug(-1, "%s: the log queue is full, line dropped (%llu so far)\n", info.prefix,
             static_cast<unsigned long long>(dropped));
  }
}

void CLog::PushChunk(TextLog log, const char* text) {
  // A null chunk is logged as an empty one: the line then holds just the stamp and a comma, with
  // no line end, because the chunk is expected to bring its own.
  if (text == nullptr) text = "";
  if (!Accepts(log, text)) return;
  // One bounded line, whatever the caller's buffer holds after its chunk.
  Queue(log, Stamp() + "," + std::string(text, ::strnlen(text, kChunkMax)));
}

void CLog::GSensorLogPush(float x, float y, float z) {
  if (!Accepts(kGsensor, "")) return;
  Queue(kGsensor, Stamp() + LogPrintf(",X:%1.3f,Y:%1.3f,Z:%1.3f\r\n", x, y, z));
}

void CLog::GSensorInfoLogPush(int x0, int x1, int x2, int y0, int y1, int y2, int z0, int z1, int z2) {
  if (!Accepts(kGsensor, "")) return;
  Queue(kGsensor, Stamp() + LogPrintf(",X:%d %d %d, Y:%d %d %d, Z:%d %d %d\r\n", x0, x1, x2, y0, y1, y2, z0, z1, z2));
}

void CLog::GSensorEventLogPush(const char* name, int x, int y, int z, float fx, float fy, float fz) {
  if (!Accepts(kGsensor, "")) return;
  // The name is cut to 127 bytes and a null name prints as empty, which bounds the line's length.
  Queue(kGsensor, Stamp() + LogPrintf(", %.127s : x:%d,y:%d,z:%d(x:%1.2f,y:%1.2f,z:%1.2f\r\n",
                                      name != nullptr ? name : "", x, y, z, fx, fy, fz));
}

// ---- writing ----

void CLog::WriteLine(TextLog log, const std::string& line) {
  // The caller holds m_logLock. A line for a log that is closed by now is dropped here without a
  // message.
  if (m_fd[log] < 0) return;
  const TextLogInfo& info = kLogInfo[log];
  ssize_t n = ::write(m_fd[log], line.data(), line.size());
  DrvDebug(3, "%s push data:%s", info.prefix, line.c_str());
  if (n < static_cast<ssize_t>(line.size())) {
    // A short write does not set errno, so it is reported as EIO; the rest of the line is not
    // retried.
    int e = n < 0 ? errno : EIO;
    DrvDebug(-1, "%s write error. error:%d(%s)\n", info.prefix, e, std::strerror(e));
  }
}

void CLog::WriteQueuedLocked() {
  std::deque<Line> lines;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Taking the whole queue in one swap frees m_mutex before the card is touched, so pushing
    // threads wait for the swap and not for the writes.
    lines.swap(m_queue);
  }
  for (const Line& l : lines) WriteLine(l.log, l.text);
}

void CLog::WriteQueued() {
  std::lock_guard<std::mutex> lock(m_logLock);
  WriteQueuedLocked();
}

void CLog::Step() {
  if (m_enable.load() == 0 || m_protect.load() > 0) return;
  // Needs both an open log and a reader; calling an empty std::function would throw.
  bool volts = m_open[kVoltage].load() != 0 && m_sources.volts;
  bool temp = m_open[kTemperature].load() != 0 && m_sources.temperature;
  if (!volts && !temp) return;
  const std::string stamp = Stamp();
  // These lines bypass the queue. If a log was closed since the test above, WriteLine finds no
  // descriptor and skips it.
  std::lock_guard<std::mutex> lock(m_logLock);
  if (volts) {
    std::string adc = m_sources.adcText ? m_sources.adcText() : std::string();
    // 12.34 prints as "12.3 V".
    WriteLine(kVoltage, stamp + LogPrintf(",%02.1f V, ADC:%.127s\r\n", m_sources.volts(), adc.c_str()));
  }
  if (temp) {
    auto value = [](const std::function<int()>& f) { return f ? f() : 0; };
    // Temperatures are padded to three digits, so 45 prints as 045; a missing CPU, ISP or display
    // reader gives 0.
    WriteLine(kTemperature, stamp + LogPrintf(",TEMP:%03d'C, CPU:%03d'C, ISP:%03d'C LCD OFF:%d\r\n",
                                              m_sources.temperature(), value(m_sources.cpuTemperature),
                                              value(m_sources.ispTemperature), value(m_sources.lcdOffForHeat)));
  }
}

void CLog::Thread() {
  DrvDebug(0, "start Thread\n");
  using Clock = std::chrono::steady_clock;
  auto next = Clock::now() + std::chrono::milliseconds(m_period);
  while (m_run.load() != 0) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      // Wakes for a queued line, a stop or the 10-s deadline. The deadline is absolute, so
      // frequent pushes do not postpone the periodic lines.
      m_cond.wait_until(lock, next, [this] { return m_run.load() == 0 || !m_queue.empty(); });
    }
    // Lines still queued at a stop are left for LogClose.
    if (m_run.load() == 0) break;
    WriteQueued();
    auto now = Clock::now();
    if (now >= next) {
      next += std::chrono::milliseconds(m_period);
      // With the deadline at 10 s, waking at 10.2 s sets the next to 20 s. Waking at 25 s would
      // give 20 s, already past, so it becomes 35 s and missed periods are not made up.
      if (next <= now) next = now + std::chrono::milliseconds(m_period);
      Step();
    }
  }
  DrvDebug(2, "end Thread\n");
}

std::shared_ptr<CDriverBase> CreateLogDriver() {
  // The supply and temperature drivers are created before this one; a
  // board without one of them gets no voltage or temperature line, and its
  // boot records show 0 for it.
  LOG_SOURCES sources;
  if (batteryDrv) {
    sources.volts = DrvReading(batteryDrv, &CBattery::GetVoltage);
    sources.adcText = DrvReading(batteryDrv, &CBattery::GetV3ADCStr);
  }
  if (tempDrv) {
    sources.temperature = DrvReading(tempDrv, &CTemp::GetTemp);
    sources.cpuTemperature = DrvReading(tempDrv, &CTemp::GetV5_CPUTemp);
    sources.ispTemperature = DrvReading(tempDrv, &CTemp::GetV5_ISPTemp);
    sources.lcdOffForHeat = DrvReading(tempDrv, &CTemp::GetHighTempLcdStatus);
  }
  sources.rearCameras = [] { return DeviceDrvRearsConnect(); };
  auto d = std::make_shared<CLog>(20, "Log Driver", std::move(sources));
  // Starts disabled, which holds back only the periodic lines in Step; opening logs and pushing to
  // them does not look at this flag.
  d->Disable();
  logDrv.Set(d);
  // The G-sensor's samples go to its text log.
  if (auto g = gsensorDrv.Get()) g->SetLogDrv(d);
  return d;
}
