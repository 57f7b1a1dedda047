/*
 * Gives drivers named log lines, sleeps that a stop cuts short, and the start and stop of a worker
 * thread. m_run ties these together: StartThread raises it before the thread exists, Sleep waits
 * on it, and StopThread clears it under m_mutex, wakes the sleepers and then joins. Enable and
 * Disable of a thread driver change m_enable only while m_run is set, so StartThread has to come
 * first; a plain driver has no thread and no such condition.
 */
#include "drivers/driver_base.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "ipc/ipc.h"
#include "log/bb_log.h"
#include "mem/bb_mem.h"

namespace {

constexpr size_t kNameSize = 128;
constexpr int32_t kUiMessageType = 100;  // the state machine's in-process messages
std::atomic<int> g_failThreadCreates{0};
std::atomic<int> g_clockScale{1};
std::atomic<int> g_stepByHand{0};

void DriverLine(const char* name, const char* fmt, va_list ap) {
  char prefix[kNameSize + 4];
  std::snprintf(prefix, sizeof prefix, "[%s] ", name != nullptr ? name : "driver");
  bb::LogLine(prefix, fmt, ap);
}

}  // namespace

namespace bb::drv::testing {
// Calls add up: after two of them the next two thread creations fail with EAGAIN. Starts made
// while stepping by hand use none up.
void FailNextThreadCreate() { g_failThreadCreates.fetch_add(1); }
StepThreadsByHand::StepThreadsByHand() { g_stepByHand.fetch_add(1); }
StepThreadsByHand::~StepThreadsByHand() { g_stepByHand.fetch_sub(1); }
}  // namespace bb::drv::testing

// --- CDriverBase --------------------------------------------------------------

CDriverBase::CDriverBase() { m_textBuf = static_cast<char*>(bbMemAlloc(kTextBufSize)); }

CDriverBase::~CDriverBase() {
  bbMemFree(m_textBuf);
  m_textBuf = nullptr;
}

// Higher levels are chattier: at the default m_debugLevel of 0, levels 0 and -1 print and level 2
// is dropped.
void CDriverBase::DrvDebug(int level, const char* fmt, ...) {
  if (level > m_debugLevel) return;
  va_list ap;
  va_start(ap, fmt);
  DriverLine(m_name, fmt, ap);
  va_end(ap);
}

void CDriverBase::DrvDebug(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  DriverLine(m_name, fmt, ap);
  va_end(ap);
}

int CDriverBase::Sleep(int ms) { return SleepWhile(ms, m_run); }

// Returns 1 when the time ran out with flag still set, 0 when flag was cleared, at once if it
// already was. Zero or negative ms returns 1 without a look at flag.
int CDriverBase::SleepWhile(int ms, const std::atomic<int32_t>& flag) {
  if (ms <= 0) return 1;
  std::unique_lock<std::mutex> lock(m_mutex);
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  m_cond.wait_until(lock, until, [&flag] { return flag.load() == 0; });
  return flag.load() != 0 ? 1 : 0;
}

// At scale 60, 1000 ms become 16. 30 ms would become 0, which returns without waiting, so the wait
// is at least 1 ms.
int CDriverBase::SleepClock(int ms) {
  if (ms <= 0) return Sleep(ms);
  int real = ms / DrvClockScale();
  return Sleep(real > 0 ? real : 1);
}

void DriverLog::operator()(int level, const char* fmt, ...) const {
  if (!On(level)) return;
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // Passed through "%s" so that a percent sign in the finished text is not read as a format.
  driver_->DrvDebug(level, "%s", buf);
}

// Never below 1, because SleepClock divides by it.
void DrvSetClockScale(int scale) { g_clockScale = scale > 1 ? scale : 1; }
int DrvClockScale() { return g_clockScale.load(); }

void CDriverBase::StopRunning() { StopFlag(m_run); }

// Clearing under m_mutex keeps the change from falling between a sleeper's test and its wait,
// where the wake-up would be lost. Sleepers on different flags share m_cond, so all are woken.
void CDriverBase::StopFlag(std::atomic<int32_t>& flag) {
  std::lock_guard<std::mutex> lock(m_mutex);
  flag = 0;
  m_cond.notify_all();
}

void DrvPrint(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  bb::LogLine("", fmt, ap);
  va_end(ap);
}

int DrvUiCommand(int32_t id) {
  SYSTEM_MESSAGE msg = {kUiMessageType, id, 0, 0, nullptr};
  return SystemMessageSend(msg);
}

// --- CDriverCommon ------------------------------------------------------------

CDriverCommon::CDriverCommon(int id, const char* name, const char* debugVariable) {
  const char* level = debugVariable != nullptr ? std::getenv(debugVariable) : nullptr;
  m_debugLevel = level != nullptr ? std::atoi(level) : 0;
  m_id = id;
  m_name = static_cast<char*>(bbMemAlloc(kNameSize));
  if (m_name != nullptr) {
    std::memset(m_name, 0, kNameSize);
    std::strncpy(m_name, name != nullptr ? name : "", kNameSize - 1);
  }
}

CDriverCommon::~CDriverCommon() {
  bbMemFree(m_name);
  m_name = nullptr;
}

// --- CThreadDriver ------------------------------------------------------------

CThreadDriver::CThreadDriver(int id, const char* name, const char* debugVariable)
    : CDriverCommon(id, name, debugVariable) {}

// Derived members are already gone here; a derived class whose thread uses them has to stop it
// earlier, as Destroying does. The second stop then finds nothing to join.
CThreadDriver::~CThreadDriver() { StopThread(); }

void CThreadDriver::Enable() {
  if (m_run.load() != 0) {
    m_enable = 1;
    DrvDebug(0, "thread enable\n");
  } else {
    DrvDebug(-1, "thread enable error - already destroy\n");
  }
}

void CThreadDriver::Disable() {
  if (m_run.load() != 0) {
    m_enable = 0;
    DrvDebug(0, "thread disable\n");
  } else {
    DrvDebug(-1, "thread disable error - already destroy\n");
  }
}

void CThreadDriver::Exit() { StopThread(); }

void* CThreadDriver::ThreadMain(void* self) {
  static_cast<CThreadDriver*>(self)->Thread();
  return nullptr;
}

bool CThreadDriver::StartThread() {
  // Set before pthread_create, since the new thread may test it at once.
  m_run = 1;
  // The driver counts as running, but m_threadStarted stays false, so StopThread clears the flags
  // and joins nothing.
  if (g_stepByHand.load() > 0) {
    m_threadResult = 0;
    DrvDebug(0, "thread - create ok : pid - %d, tid - %ld\n", 0, 0L);
    return true;
  }
  int rc;
  if (g_failThreadCreates.load() > 0 && g_failThreadCreates.fetch_sub(1) > 0) {
    rc = EAGAIN;
  } else {
    rc = pthread_create(&m_thread, nullptr, &CThreadDriver::ThreadMain, this);
  }
  m_threadResult = rc;
  if (rc != 0) {
    // No thread: the driver is stopped, and no stop may wait for a thread.
    m_run = 0;
    DrvDebug(-1, "thread - create error:%d(%s)\n", rc, std::strerror(rc));
    return false;
  }
  m_threadStarted = true;
  DrvDebug(0, "thread - create ok : pid - %d, tid - %ld\n", 0, static_cast<long>(m_thread));
  return true;
}

void CThreadDriver::StopThread() {
  // Read before the flag is cleared: a thread whose run had already ended is joined without the
  // destroy line.
  bool wasRunning = m_run.load() != 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_run = 0;
    m_enable = 0;
    m_cond.notify_all();
  }
  // A thread that left its loop by itself is joined too, so it leaves
  // nothing behind.
  if (!m_threadStarted.exchange(false)) return;
  if (pthread_equal(pthread_self(), m_thread)) {
    pthread_detach(m_thread);  // stopped from its own thread: it ends by itself
    return;
  }
  ::usleep(1000);
  // Joined with m_mutex released, because a thread waking from SleepWhile must take it again
  // before it can end.
  pthread_join(m_thread, nullptr);
  if (wasRunning) DrvDebug(2, "thread - destroy\n");
}

void CThreadDriver::Destroying() {
  DrvDebug(2, "~%s\n", m_name != nullptr ? m_name : "");
  StopThread();
}

// --- CPlainDriver -------------------------------------------------------------

CPlainDriver::CPlainDriver(int id, const char* name, const char* debugVariable, int disableLevel)
    : CDriverCommon(id, name, debugVariable), m_disableLevel(disableLevel) {}

void CPlainDriver::Enable() {
  m_enable = 1;
  DrvDebug(0, "enable\n");
}

void CPlainDriver::Disable() {
  m_enable = 0;
  DrvDebug(m_disableLevel, "disable\n");
}
