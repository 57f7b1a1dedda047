/*
 * Runs a single timer that posts a UI event when its time comes. SetScheduler stores the item and
 * its target, and the thread calls PollOnce once per period to compare that target with the
 * current time. A repeating item moves on to its next target, while a one-shot item stops and is
 * marked expired. m_itemMutex guards the item between callers and the thread.
 */
#include "drivers/scheduler.h"

#include "timer/timer.h"

namespace {

constexpr const char kDashes[] = "-------------------------------------------------------------";

int64_t NowMs() { return static_cast<int64_t>(Clock_GetSystemElapseMSEC()); }

}  // namespace

CScheduler::CScheduler(int id, const char* name) : CThreadDriver(id, name, "BB_DEBUG_SCHEDULER") {
  DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
  {
    // The item is cleared before Init starts the thread that reads it.
    std::lock_guard<std::mutex> lock(m_itemMutex);
    m_item = SCHEDULER_ITEM{};
  }
  Init();
}

CScheduler::~CScheduler() {
  Destroying();
  std::lock_guard<std::mutex> lock(m_itemMutex);
  m_item = SCHEDULER_ITEM{};
}

void CScheduler::Init() {
  // Set before the thread starts, as its loop sleeps for this time. An event can come about a
  // second after its target.
  m_period = 1000;
  StartThread();
}

// There is one slot, so 0 is the only valid id.
bool CScheduler::CheckId(int id, const char* what) {
  if (id == 0) return true;
  DrvDebug(-1, "%s - ID error:%d\n", what, id);
  return false;
}

// Under the item lock.
void CScheduler::LogItem(const char* what, int id) {
  DrvDebug(0, "%s. ID:%d, Current:%ld, Interval:%ld, Start:%d, Repeat:%d, Expire:%d, Event ID:%d\n", what, id,
           static_cast<long>(NowMs()), static_cast<long>(m_item.interval), m_item.start, m_item.repeat,
           m_item.expire, m_item.eventId);
}

int CScheduler::SetScheduler(int id, SCHEDULER_ITEM item) {
  if (!CheckId(id, "SetScheduler")) return 0;
  std::lock_guard<std::mutex> lock(m_itemMutex);
  m_item = item;
  // Replaces whatever target the caller passed: at 20000 with interval 5000 it becomes 25000.
  // start is taken from the item, and with 0 there the item does not fire.
  m_item.target = NowMs() + item.interval;
  LogItem("Add", id);
  return 1;
}

int CScheduler::GetScheduler(int id, SCHEDULER_ITEM* out) {
  if (!CheckId(id, "GetScheduler")) return 0;
  std::lock_guard<std::mutex> lock(m_itemMutex);
  *out = m_item;
  LogItem("Get", id);
  return 1;
}

uint8_t CScheduler::GetSchedulerExpire(int id) {
  if (id != 0) {
    DrvDebug(-1, "GetSchedulerExpire - ID error : %d\n", id);
    return 0;
  }
  std::lock_guard<std::mutex> lock(m_itemMutex);
  // Stays set after a one-shot item has fired until SetScheduler or ClearScheduler replaces the
  // item.
  return m_item.expire;
}

int CScheduler::ClearScheduler(int id) {
  if (!CheckId(id, "ClearScheduler")) return 0;
  std::lock_guard<std::mutex> lock(m_itemMutex);
  m_item = SCHEDULER_ITEM{};
  LogItem("Clear", id);
  return 1;
}

int64_t CScheduler::GetSchedulerRemainTime(int id) {
  if (!CheckId(id, "GetSchedulerRemainTime")) return 0;
  std::lock_guard<std::mutex> lock(m_itemMutex);
  if (m_item.target == 0 || m_item.start == 0) return 0;  // unset, stopped or spent
  int64_t left = m_item.target - NowMs();
  // 0 also covers an item that is due but not yet polled.
  return left > 0 ? left : 0;
}

int CScheduler::StopScheduler(int id) {
  if (!CheckId(id, "StopScheduler")) return 0;
  std::lock_guard<std::mutex> lock(m_itemMutex);
  m_item.start = 0;
  return 1;
}

void CScheduler::PollOnce() {
  const int64_t now = NowMs();
  std::lock_guard<std::mutex> lock(m_itemMutex);
  SCHEDULER_ITEM& it = m_item;
  // A disabled driver skips the item unless runWhileDisabled is set; the target stays, so an
  // overdue item fires on the first poll after enabling.
  if (it.start == 0 || (m_enable.load() == 0 && it.runWhileDisabled == 0)) return;
  DrvDebug(3, "%d th schedule - cur:0x%x, target:0x%x\n", 0, static_cast<unsigned>(now),
           static_cast<unsigned>(it.target));
  // With target 25000 and interval 5000, a poll at 25800 fires and sets 30000. Each poll posts at
  // most one event, so missed intervals are made up on the following polls.
  if (now < it.target) return;
  // The next target counts from this one, not from now, so late polls do
  // not add up.
  it.target += it.interval;
  if (it.repeat == 0) {
    it.start = 0;
    it.expire = 1;
  }
  DrvDebug(1, "%s\n", kDashes);
  DrvDebug(1, DRV_RED "[EVENT] ID - %d, Event ID - %d\n" DRV_END, 0, it.eventId);
  DrvDebug(1, "%s\n", kDashes);
  // Posting only queues the message, so it may be done under the lock.
  if (it.eventId != 0) DrvUiCommand(it.eventId);
}

void CScheduler::Thread() {
  DrvDebug(0, "start Thread(%llu)\n", static_cast<unsigned long long>(NowMs()));
  while (m_run.load() != 0) {
    if (Sleep(m_period) == 0) break;
    PollOnce();
  }
  DrvDebug(2, "end Thread\n");
}
