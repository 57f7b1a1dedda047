// A driver that posts an application event when a timed item comes due:
// one item, with an interval, a repeat flag and the id of the message it
// posts to the state machine. This edition never creates it.
#pragma once
#include <cstdint>
#include <mutex>

#include "drivers/driver_base.h"

struct SCHEDULER_ITEM {
  int64_t interval;  // ms
  int64_t target;    // ms of the monotonic clock when it comes due next; 0 unset
  uint8_t start;     // 1 while active
  uint8_t repeat;    // 1 every interval, 0 once
  uint8_t expire;    // 1 once a one-shot item has fired
  uint8_t runWhileDisabled;  // 1: fires while the driver is disabled
  int32_t eventId;   // the message to post; 0 posts nothing
};

class CScheduler : public CThreadDriver {
 public:
  CScheduler(int id, const char* name);
  ~CScheduler() override;

  void Init() override;

  // Item ids other than 0 are refused (logged, result 0).
  // Stores the item due an interval from now. 1 or 0.
  int SetScheduler(int id, SCHEDULER_ITEM item);
  int GetScheduler(int id, SCHEDULER_ITEM* out);
  uint8_t GetSchedulerExpire(int id);
  int ClearScheduler(int id);
  // The time left until the item comes due, in ms (0 once due, or when it
  // is unset or no longer active).
  int64_t GetSchedulerRemainTime(int id);
  int StopScheduler(int id);

  // One pass of the thread: fires the item when it is due.
  void PollOnce();

 protected:
  void Thread() override;

 private:
  bool CheckId(int id, const char* what);
  void LogItem(const char* what, int id);

  std::mutex m_itemMutex;  // the item, for the thread and every call
  SCHEDULER_ITEM m_item = {};
};
