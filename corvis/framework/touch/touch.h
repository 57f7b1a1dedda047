// CTouch: the touch panel through tslib, read on a thread of its own and
// turned into messages to corvis's own queue 2000: touch down (2007, x, y,
// 0), touch up (2008, x, y, press time in ms) and, after a press held still
// for more than nine seconds, a request for calibration (2012). The receive
// thread turns these into the screens' mouse and user events.
//
// The panel is mounted a quarter turn round: a raw sample (x, y) is the
// screen point (y, W - x). A new press within 14 pixels of an edge is
// dropped (one that slides there keeps reporting). After an ordinary
// release the next touches are held back until the GUI clears the wait or
// 5 s of the elapsed clock pass. Samples are dropped until Enable().
//
// The reader has the interface of the system's drivers (id, name, Init,
// Exit, Enable, Disable, DrvDebug) but stands alone: the driver base class
// lives in corvad's tree, which corvis does not link. This edition never
// creates one (GuiAppInitTouchDrviver is empty).
#pragma once
#include <pthread.h>
#include <sys/time.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

struct tsdev;
struct ts_sample;

class CTouch {
 public:
  // w, h: the ranges of the panel's raw x and y; areaW, areaH: the area in
  // which a press counts towards a long press. Runs Init.
  CTouch(int id, const char* name, int w, int h, int areaW, int areaH);
  ~CTouch();
  CTouch(const CTouch&) = delete;
  CTouch& operator=(const CTouch&) = delete;

  int GetId() { return m_id; }
  char* GetName() { return m_name; }
  // Opens TSLIB_TSDEVICE with tslib (non-blocking: the thread waits in poll
  // with a time-out, so a stop never has to cancel it) and starts the
  // thread.
  void Init();
  // Stops the thread when it runs.
  void Exit();
  void Enable();
  void Disable();
  unsigned char IsEnable() { return m_enable.load(); }
  bool IsWait() { return m_wait.load(); }
  // Holds touches back (on) or lets them through, from now.
  void Wait(bool on);
  // ms in 1-ms steps: 0 as soon as the thread is being stopped, else 1.
  int Sleep(int ms);
  void DrvDebug(int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

 private:
  friend struct TouchTestAccess;  // the reader's tests drive Step
  static void* ThreadMain(void* self);
  void Thread();
  void StopThread();
  // Acts on one sample.
  void Step(const ts_sample& s);
  void Send(uint32_t id, int x, int y, int pressMs);
  int PressMs() const;

  int m_id;
  char* m_name = nullptr;
  int m_debugLevel = 0;
  std::atomic<int32_t> m_run{0};
  std::atomic<uint8_t> m_enable{0};
  std::atomic<bool> m_wait{false};
  std::atomic<uint64_t> m_waitStart{0};
  int m_w, m_h, m_areaW, m_areaH;
  timeval m_press{}, m_release{};
  int m_status = 0;  // 0 idle, 1 pressed, 3 long press reported
  tsdev* m_ts = nullptr;
  bool m_threadMade = false;
  pthread_t m_thread{};
  std::mutex m_mutex;
  std::condition_variable m_cond;
};

// The monotonic clock in milliseconds.
uint64_t TouchGetSystemTick();
