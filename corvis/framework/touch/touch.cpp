/*
 * Reads samples from tslib on its own thread and turns them into mouse down, mouse up and
 * calibration messages on the corvis queue. Thread polls the device and hands each sample to Step,
 * a small state machine: m_status is 0 with no touch, 1 while pressed and 3 after a long press
 * until the release. m_enable and m_wait gate the samples before they reach it. StopThread must
 * join the thread before the device is closed.
 */
#include "touch/touch.h"

#include <poll.h>
#include <time.h>
#include <tslib.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ipc/ids_corvis.h"
#include "ipc/ipc.h"
#include "log/bb_log.h"
#include "mem/bb_mem.h"
#include "shell/gui_log.h"
#include "timer/timer.h"

#define TOUCH_RED "\033[1m\033[31m"
#define TOUCH_END "\033[0m"

namespace {

// Pixels along the panel's border where a new touch is ignored.
constexpr int kEdge = 14;
constexpr int kPollMs = 100;
constexpr uint64_t kWaitMs = 5000;
// Compared in whole seconds and with >, so the difference must reach 10: a press at 100.9 counts
// as long at 110.0, after 9.1 s.
constexpr long kLongPressSeconds = 9;

}  // namespace

// Counts from an arbitrary start and is not moved by setting the wall clock, so only differences
// mean something.
uint64_t TouchGetSystemTick() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

CTouch::CTouch(int id, const char* name, int w, int h, int areaW, int areaH)
    : m_id(id), m_w(w), m_h(h), m_areaW(areaW), m_areaH(areaH) {
  m_debugLevel = bb::LogLevelFromEnv("TOUCH");
  m_name = static_cast<char*>(bbMemAlloc(128));
  std::snprintf(m_name, 128, "%s", name != nullptr ? name : "");
  DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
  m_waitStart = Clock_GetSystemElapseMSEC();
  Init();
}

CTouch::~CTouch() {
  DrvDebug(2, "~%s\n", m_name);
  // The thread reads from m_ts, so it has to be gone before ts_close.
  if (m_run.load() != 0 || m_threadMade) StopThread();
  if (m_ts != nullptr) ts_close(m_ts);
  bbMemFree(m_name);
}

void CTouch::DrvDebug(int level, const char* fmt, ...) {
  if (level > m_debugLevel) return;
  // Room for the longest name: 127 characters, the brackets, the space and the terminator make
  // 131.
  char prefix[140];
  std::snprintf(prefix, sizeof prefix, "(%s) ", m_name);
  va_list ap;
  va_start(ap, fmt);
  GuiLogLineV(prefix, fmt, ap);
  va_end(ap);
}

void CTouch::Init() {
  const char* device = std::getenv("TSLIB_TSDEVICE");
  if (device == nullptr || *device == '\0') {
    DrvDebug(-1, "device error.\n");
    return;
  }
  // The 1 opens the device non-blocking, which lets the read loop in Thread end when no sample is
  // left.
  m_ts = ts_open(device, 1);
  if (m_ts == nullptr) {
    DrvDebug(-1, "ts_open error\n");
    return;
  }
  DrvDebug(0, "%s device open.\n", device);
  if (ts_config(m_ts) != 0) {
    DrvDebug(-1, "ts_config error \n");
    return;
  }
  // The raw module sets the line up (and flushes it) at its first read:
  // done now, so no touch that comes before the thread's first read is lost.
  ts_sample first;
  ts_read(m_ts, &first, 1);
  // Set before the thread exists, because its loop tests m_run at once and would end on 0.
  m_run = 1;
  int rc = pthread_create(&m_thread, nullptr, ThreadMain, this);
  if (rc != 0) {
    // Taken back, so that Enable and Disable refuse and Exit has nothing to stop.
    m_run = 0;
    DrvDebug(-1, "thread - create error:%d(%s)\n", rc, std::strerror(rc));
    return;
  }
  m_threadMade = true;
  DrvDebug(0, "thread - create ok : pid - %d, tid - %ld\n", 0, static_cast<long>(m_thread));
}

void CTouch::Exit() {
  if (m_run.load() != 0) StopThread();
}

void CTouch::Enable() {
  if (m_run.load() == 0) {
    DrvDebug(-1, "thread enable error - already destroy\n");
    return;
  }
  // Also ends a wait that is still pending, so samples count again at once.
  m_enable = 1;
  m_wait = false;
  DrvDebug(0, "thread enable\n");
}

void CTouch::Disable() {
  if (m_run.load() == 0) {
    DrvDebug(-1, "thread disable error - already destroy\n");
    return;
  }
  m_enable = 0;
  m_wait = false;
  DrvDebug(0, "thread disable\n");
}

// While the wait is on, Step drops samples. Each call restarts the time from which the timeout is
// measured, switching off included.
void CTouch::Wait(bool on) {
  m_wait = on;
  uint64_t now = Clock_GetSystemElapseMSEC();
  m_waitStart = now;
  DrvDebug(0, "touch wait:%d,timeout:%d.%03dsec\n", on ? 1 : 0, static_cast<int>(now / 1000),
           static_cast<int>(now % 1000));
}

// Returns 0 when the thread is being stopped and 1 when the time has passed or ms is below 1. The
// predicate keeps a spurious wake-up from ending it early.
int CTouch::Sleep(int ms) {
  if (ms < 1) return 1;
  std::unique_lock<std::mutex> lock(m_mutex);
  bool stopped = m_cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_run.load() == 0; });
  return stopped ? 0 : 1;
}

void CTouch::StopThread() {
  {
    // m_run changes under the mutex, so a Sleep that has just tested it cannot miss the
    // notification that follows.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_run = 0;
    m_enable = 0;
  }
  m_cond.notify_all();
  // May take about one poll interval, 100 ms, when the thread sits in poll. The flag keeps a
  // second call from joining again.
  if (m_threadMade) pthread_join(m_thread, nullptr);
  m_threadMade = false;
  DrvDebug(2, "thread - destroy\n");
}

void* CTouch::ThreadMain(void* self) {
  static_cast<CTouch*>(self)->Thread();
  return nullptr;
}

void CTouch::Thread() {
  DrvDebug(0, "start Thread\n");
  m_status = 0;
  while (m_run.load() != 0) {
    pollfd p = {ts_fd(m_ts), POLLIN, 0};
    // A timeout and an error both lead back to the test of m_run, which is how a stop gets noticed
    // while nobody touches the panel.
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    ts_sample s;
    while (m_run.load() != 0 && ts_read(m_ts, &s, 1) == 1) Step(s);
  }
  DrvDebug(1, "end Thread!\n");
}

int CTouch::PressMs() const {
  long sec = m_release.tv_sec - m_press.tv_sec;
  long usec = m_release.tv_usec - m_press.tv_usec;
  // Borrows a second: press 10.900000 and release 12.100000 give 2 s and -800000 us, then 1 s and
  // 200000 us, so 1200 ms.
  if (usec < 0) {
    sec -= 1;
    usec += 1000000;
  }
  return static_cast<int>(sec * 1000 + usec / 1000);
}

void CTouch::Send(uint32_t id, int x, int y, int pressMs) {
  const int32_t w[] = {x, y, pressMs};
  // The calibration message goes out without a payload; the others carry three 32-bit values.
  size_t length = id == IPC_MSG_ID_CORVIS_RE_CALIBRATION ? 0 : sizeof w;
  IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVIS, id, w, length));
}

void CTouch::Step(const ts_sample& s) {
  const long sec = static_cast<long>(s.tv.tv_sec), usec = static_cast<long>(s.tv.tv_usec);
  // Samples are still read while disabled, so they do not pile up and arrive late after Enable.
  if (m_enable.load() == 0) {
    DrvDebug(3, "Touch Disable!!! : %ld.%06ld: %6d %6d %6d\n", sec, usec, s.x, s.y, s.pressure);
    return;
  }
  if (m_wait.load()) {
    uint64_t now = Clock_GetSystemElapseMSEC();
    uint64_t start = m_waitStart.load();
    // The clock has gone back, so the elapsed time cannot be known; the wait is dropped and this
    // sample is handled.
    if (now < start) {
      DrvDebug(-1, "Touch Wait!!! : timeout error.\n");
      Wait(false);
    } else {
      uint64_t since = now - start;
      DrvDebug(3, "Touch Wait!!! : %ld.%06ld: %6d %6d %6d (waitTimeout:%d.%03dsec)\n", sec, usec, s.x, s.y,
               s.pressure, static_cast<int>(since / 1000), static_cast<int>(since % 1000));
      // At exactly 5000 ms the sample is still dropped. The first later one clears the wait and is
      // then handled itself.
      if (since <= kWaitMs) return;
      DrvDebug(-1, TOUCH_RED "+++++++++++++++++++++++++++++++++" TOUCH_END "\n");
      DrvDebug(-1, TOUCH_RED " Touch Wait Timeout. wait clear. " TOUCH_END "\n");
      DrvDebug(-1, TOUCH_RED "+++++++++++++++++++++++++++++++++" TOUCH_END "\n");
      Wait(false);
    }
  }
  // The quarter turn of the panel.
  const int x = s.y, y = m_w - s.x;
  DrvDebug(4, "origianl x:%d, original y:%d. change x:%d, change y:%d\n", s.x, s.y, x, y);
  // After the turn x runs along m_h and y along m_w. With m_w 320 and m_h 480, raw (100, 200)
  // becomes (200, 220), and x from 15 to 465 and y from 15 to 305 are inside.
  const bool edge = !(x > kEdge && x < m_h - kEdge && y > kEdge && y < m_w - kEdge);
  // Only a new touch is tested: one that began inside may slide to the edge and must still get its
  // release.
  if (m_status == 0 && edge) {
    DrvDebug(-1, "Touched LCD Edge. Skip(%d x %d) \n", x, y);
    return;
  }
  DrvDebug(3, "CTouch tslib(status:%d) : %ld.%06ld: %6d %6d %6d(Down:%ld)\n", m_status, sec, usec, x, y, s.pressure,
           static_cast<long>(m_press.tv_sec));

  // Calibration was already asked for, so held samples are ignored and only the release is
  // reported.
  if (m_status == 3) {
    if (s.pressure != 0) return;
    m_release = s.tv;
    int ms = PressMs();
    DrvDebug(1, TOUCH_RED "Touch Up(Wait Clear) x:%d, y:%d, interval:%d" TOUCH_END "\n", x, y, ms);
    Send(IPC_MSG_ID_CORVIS_MOUSE_UP, x, y, ms);
    m_press = {}, m_release = {};
    m_status = 0;
    return;
  }
  if (s.pressure != 0 && m_status == 0) {
    m_press = s.tv;
    DrvDebug(1, TOUCH_RED "Touch Down x:%d, y:%d" TOUCH_END "\n", x, y);
    Send(IPC_MSG_ID_CORVIS_MOUSE_DOWN, x, y, 0);
    m_status = 1;
    return;
  }
  if (s.pressure != 0 && m_status == 1) {
    // Held samples within the second of the press are skipped; the long press is counted in whole
    // seconds anyway.
    if (m_press.tv_sec == 0 || sec <= m_press.tv_sec) return;
    // A tenth of the area on each side does not count for a long press: for a width of 480, x
    // below 48 or above 432.
    const int mx = m_areaW / 10, my = m_areaH / 10;
    if (x < mx || x > m_areaW - mx || y < my || y > m_areaH - my) {
      DrvDebug(3, "touch out ==> samp x:%d, samp y:%d. samp pressure:%d\n", x, y, s.pressure);
      // The count starts over, and the interval sent at the release is then measured from here
      // too.
      m_press = s.tv;
    } else if (sec - m_press.tv_sec > kLongPressSeconds) {
      DrvDebug(1, TOUCH_RED "Touch down - Long touch. Enter calibration function." TOUCH_END "\n");
      Send(IPC_MSG_ID_CORVIS_RE_CALIBRATION, 0, 0, 0);
      // Keeps the request from being repeated with each further held sample.
      m_status = 3;
    }
    return;
  }
  if (s.pressure == 0 && m_status == 1) {
    m_release = s.tv;
    // Switched on before the message leaves, so a receiver that ends the wait quickly is not
    // overruled by a late start.
    Wait(true);
    int ms = PressMs();
    DrvDebug(1, TOUCH_RED "Touch Up x:%d, y:%d, interval:%d" TOUCH_END "\n", x, y, ms);
    Send(IPC_MSG_ID_CORVIS_MOUSE_UP, x, y, ms);
    // Equal times pass; a zero second in either time counts as not ordered.
    const bool ordered = m_press.tv_sec > 0 && m_release.tv_sec > 0 && !timercmp(&m_press, &m_release, >);
    if (ordered) {
      // Catches a long press during which no held sample came to trigger it above. Here the
      // request follows the mouse up.
      if (m_release.tv_sec - m_press.tv_sec > kLongPressSeconds) {
        DrvDebug(1, TOUCH_RED "Touch up - Long touch. Enter calibration function." TOUCH_END "\n");
        Send(IPC_MSG_ID_CORVIS_RE_CALIBRATION, 0, 0, 0);
      }
    } else {
      DrvDebug(-1, "Touch Down/Up time is reversed.(Down:%ld, Up:%ld)\n", static_cast<long>(m_press.tv_sec),
               static_cast<long>(m_release.tv_sec));
    }
    // A press time of zero seconds marks that no press is being timed.
    m_press = {}, m_release = {};
    m_status = 0;
  }
}
