// The driver base class and the common shape of corvad's drivers.
//
// Every device of the board is served by one driver object. CDriverBase
// holds what every driver shares: the run flag, the name block, the debug
// level, a text buffer, and the mutex and condition variable that stop a
// driver's thread. CDriverCommon adds the id and the enable flag;
// CThreadDriver the polling thread with its start, stop and interruptible
// sleep; CPlainDriver the form of a driver without a thread.
//
// A driver with a thread starts it from its constructor (through Init) and
// must stop it first thing in its destructor (Destroying()), before its own
// members go.
#pragma once
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

// Event and banner lines are printed bold red.
#define DRV_RED "\033[1m\033[31m"
#define DRV_END "\033[0m"

class CDriverBase {
 public:
  CDriverBase();
  virtual ~CDriverBase();
  CDriverBase(const CDriverBase&) = delete;
  CDriverBase& operator=(const CDriverBase&) = delete;

  virtual int GetId() = 0;
  virtual char* GetName() = 0;
  virtual void Init() = 0;
  virtual void Exit() = 0;
  virtual void Enable() = 0;
  virtual void Disable() = 0;
  virtual unsigned char IsEnable() = 0;

  // A printf-style log line of the driver, printed when level is not above
  // the driver's debug level (-1 always prints).
  void DrvDebug(int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  // The same without a level: always printed.
  void DrvDebug(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  int DebugLevel() const { return m_debugLevel; }

  // Waits ms milliseconds or until the run flag drops: 1 when the time has
  // passed (at once for ms <= 0), 0 when the driver is being stopped. The
  // wait is on the condition variable, so an idle driver costs nothing
  // between its periods, and a stop ends it at once.
  int Sleep(int ms);
  // The same for ms of the program's clock, which runs faster than real
  // time on a simulated board with a time scale (DrvSetClockScale): a
  // driver whose rules count the program's milliseconds paces itself with
  // it.
  int SleepClock(int ms);

 protected:
  // Drops the run flag under the mutex and wakes a Sleep.
  void StopRunning();
  // The same for a thread that keeps a run flag of its own: SleepWhile ends
  // as soon as StopFlag has dropped that flag.
  int SleepWhile(int ms, const std::atomic<int32_t>& flag);
  void StopFlag(std::atomic<int32_t>& flag);

  std::atomic<int32_t> m_run{0};  // nonzero while the thread is to run
  char* m_name = nullptr;         // 128-byte name block of the driver
  int32_t m_debugLevel = 0;
  char* m_textBuf = nullptr;      // kTextBufSize bytes for a driver's own lines
  static constexpr size_t kTextBufSize = 1024;
  std::mutex m_mutex;
  std::condition_variable m_cond;
};

// How many times faster than real time the program's clock runs (1 on the
// device; BB_SIM_TIME_SCALE on a simulated board, told by the application
// once it has set it up).
void DrvSetClockScale(int scale);
int DrvClockScale();

// A line of a driver's rules (plain steps kept apart from its thread, so
// tests run them alone): printed through the driver's DrvDebug, dropped
// without a driver.
class DriverLog {
 public:
  explicit DriverLog(CDriverBase* driver) : driver_(driver) {}
  void operator()(int level, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));
  // Whether a line of level prints.
  bool On(int level) const { return driver_ != nullptr && level <= driver_->DebugLevel(); }

 private:
  CDriverBase* driver_;
};

// Prints a line to standard output directly (not through a driver's level),
// in one write.
void DrvPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Posts a message without parameters to the state machine (type 100), as
// the application's AppUiCommand does. Returns 1 when queued.
int DrvUiCommand(int32_t id);

// Id, name and debug level of a driver, and its enable flag.
class CDriverCommon : public CDriverBase {
 public:
  int GetId() override { return m_id; }
  char* GetName() override { return m_name; }
  unsigned char IsEnable() override { return m_enable.load(); }

 protected:
  // Reads the debug level from debugVariable (getenv and atoi: 0 when unset
  // or not a number), stores the id and copies the name into a 128-byte
  // block from bbMemAlloc.
  CDriverCommon(int id, const char* name, const char* debugVariable);
  ~CDriverCommon() override;

  int m_id = 0;
  std::atomic<uint8_t> m_enable{0};
};

// A driver with a polling thread.
class CThreadDriver : public CDriverCommon {
 public:
  // When the thread runs: sets or clears the enable flag ("thread enable");
  // otherwise refuses ("thread enable error - already destroy").
  void Enable() override;
  void Disable() override;
  // Stops the thread: run and enable flags cleared under the mutex, the
  // sleep woken, the thread joined ("thread - destroy").
  void Exit() override;

 protected:
  CThreadDriver(int id, const char* name, const char* debugVariable);
  ~CThreadDriver() override;

  // The thread's body: "start Thread", the loop while m_run, "end Thread".
  virtual void Thread() = 0;
  // Sets the run flag and creates the thread (for Init). On failure logs
  // the error, leaves the driver stopped and returns false; a stop then
  // waits for no thread.
  bool StartThread();
  // Exit's stop, once.
  void StopThread();
  // First thing in a driver's destructor: "~name", then the thread stopped.
  void Destroying();

  int m_period = 0;          // polling period in ms, set by Init
  pthread_t m_thread{};
  int m_threadResult = -1;   // result of the thread's creation

 private:
  static void* ThreadMain(void* self);
  std::atomic<bool> m_threadStarted{false};
};

// A driver without a thread: Enable and Disable only set the flag.
class CPlainDriver : public CDriverCommon {
 public:
  void Enable() override;
  void Disable() override;
  void Exit() override {}

 protected:
  // disableLevel: the level of the "disable" line (-1 or 0).
  CPlainDriver(int id, const char* name, const char* debugVariable, int disableLevel);

 private:
  int m_disableLevel;
};

namespace bb::drv::testing {
// Makes the next thread creation of a driver fail (as when the system has
// no threads left).
void FailNextThreadCreate();

// While one lives, drivers started on any thread run without their thread:
// the run flag is set as for a started thread, and the test calls the
// driver's thread steps itself, one period at a time, so the driver's rules
// run on the test's own clock.
class StepThreadsByHand {
 public:
  StepThreadsByHand();
  ~StepThreadsByHand();
  StepThreadsByHand(const StepThreadsByHand&) = delete;
  StepThreadsByHand& operator=(const StepThreadsByHand&) = delete;
};
}  // namespace bb::drv::testing
