/*
 * Keeps the waiting prompts packed at the front of a fixed array, with m_top as their count and
 * the slots from m_top on set to kFree. Adding at the head, popping and deleting shift the
 * entries, so slot 0 stays the next to play. Each public method takes m_mutex itself, so none may
 * call another while holding it. Pop also numbers what it hands out, and HighPriorityPush predicts
 * that number so the player can wait for one prompt.
 */
#include "drivers/audio_queue.h"

#include "drivers/driver_base.h"

namespace {
// The id of -1 and the volume of 0 each make the player's thread skip such an entry.
constexpr WAV_FILE kFree = {-1, -1, -1, 0};
}  // namespace

// The log is kept by reference and used again in the destructor, so it must outlive the queue.
CAudioQueue::CAudioQueue(CDriverBase& log) : m_log(log) {
  m_log.DrvDebug(3, "[QUEUE] Init Start\n");
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (WAV_FILE& s : m_slots) s = kFree;
    m_top = 0;
  }
  m_log.DrvDebug(3, "[QUEUE] Init End\n");
}

CAudioQueue::~CAudioQueue() {
  m_log.DrvDebug(3, "[QUEUE] Deinit Start\n");
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (WAV_FILE& s : m_slots) s = kFree;
    m_top = 0;
  }
  m_log.DrvDebug(3, "[QUEUE] Deinit End\n");
}

int CAudioQueue::Push(const WAV_FILE& request) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_log.DrvDebug(3, "[QUEUE] Push Start\n");
  // A request is split into single prompts that share its volume: {5, -1, 7, 60} becomes 5 and
  // then 7, each at 60.
  for (int32_t id : {request.id1, request.id2, request.id3}) {
    if (id == -1) continue;
    // Checked for each prompt, as one request can overflow midway. With 20 queued, the head is
    // dropped, the rest move down, m_top becomes 19 and the new prompt takes slot 19.
    if (m_top >= kSlots) {
      for (int i = 1; i < kSlots; ++i) m_slots[i - 1] = m_slots[i];
      m_slots[kSlots - 1] = kFree;
      --m_top;
      m_log.DrvDebug(-1, "[QUEUE] Queue Overflow - top:%d, id:%d, volume:%d\n", m_top, request.id1, request.volume);
    }
    m_slots[m_top++] = {id, -1, -1, request.volume};
    m_log.DrvDebug(3, "[QUEUE] Push - top:%d, id:%d, volume:%d\n", m_top, id, request.volume);
  }
  return m_top;
}

int CAudioQueue::HighPriorityPush(const WAV_FILE& request) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_log.DrvDebug(3, "[QUEUE] HighPriorityPush Start\n");
  // Walked backwards because each insertion goes to slot 0: for 5, 6, 7 the inserts are 7, 6, 5,
  // which leaves 5 at the head.
  for (int32_t id : {request.id3, request.id2, request.id1}) {
    if (id == -1) continue;
    // Runs from the tail so that each slot is copied before it is overwritten. In a full queue the
    // entry in slot 19 is lost, and m_top stays at 20.
    for (int i = kSlots - 1; i > 0; --i) m_slots[i] = m_slots[i - 1];
    m_slots[0] = {id, -1, -1, request.volume};
    if (m_top < kSlots) ++m_top;
    m_log.DrvDebug(3, "[QUEUE] HighPriorityPush - top:%d, id:%d, volume:%d\n", m_top, id, request.volume);
    // The head is the next prompt popped: after 4 pops it will be number 5. A request with no
    // prompt in it leaves the earlier ticket standing.
    m_headTicket = m_pops + 1;
  }
  return m_top;
}

uint64_t CAudioQueue::HeadTicket() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_headTicket;
}

int CAudioQueue::Pop(WAV_FILE* out, uint64_t* number) {
  m_log.DrvDebug(4, "[QUEUE] Pop Start\n");
  std::lock_guard<std::mutex> lock(m_mutex);
  if (number != nullptr) *number = 0;
  if (m_top <= 0) {
    *out = kFree;
    m_log.DrvDebug(4, "[QUEUE] Pop End\n");
    return m_top;
  }
  *out = m_slots[0];
  // Counts only prompts really taken; those deleted or pushed out by an overflow use up no number.
  ++m_pops;
  if (number != nullptr) *number = m_pops;
  for (int i = 1; i < kSlots; ++i) m_slots[i - 1] = m_slots[i];
  m_slots[kSlots - 1] = kFree;
  --m_top;
  m_log.DrvDebug(4, "[QUEUE] Pop - top:%d, id:%d, volume:%d\n", m_top, out->id1, out->volume);
  return m_top;
}

// Removes the matching prompts, keeping the order of the rest.
template <class Match>
int CAudioQueue::RemoveIf(Match match, bool firstOnly) {
  // The caller holds m_mutex. Entries are compacted in place, as kept never runs ahead of i.
  // Removing 5 from 5, 8, 5, 9 leaves 8, 5, 9 with firstOnly and 8, 9 without.
  int kept = 0;
  bool removed = false;
  for (int i = 0; i < m_top; ++i) {
    if (!(firstOnly && removed) && match(m_slots[i].id1)) {
      removed = true;
      continue;
    }
    m_slots[kept++] = m_slots[i];
  }
  // Resets the slots behind the last kept entry, which still hold old copies.
  for (int i = kept; i < kSlots; ++i) m_slots[i] = kFree;
  m_top = kept;
  return m_top;
}

int CAudioQueue::Delete(const WAV_FILE& request) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_log.DrvDebug(3, "[QUEUE] Delete Start. top:%d\n", m_top);
  if (m_top <= 0) {
    m_log.DrvDebug(3, "[QUEUE] Delete End\n");
    return -1;
  }
  // Only id1 is compared; the other ids and the volume play no part. The method returns 1 even
  // when nothing matched.
  RemoveIf([&](int32_t id) { return id == request.id1; }, true);
  m_log.DrvDebug(3, "[QUEUE] Delete - top:%d, id:%d, volume:%d\n", m_top, request.id1, request.volume);
  return 1;
}

int CAudioQueue::DeleteAll(const WAV_FILE& request) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_log.DrvDebug(3, "[QUEUE] Delete All Start. top:%d\n", m_top);
  if (m_top <= 0) {
    m_log.DrvDebug(3, "[QUEUE] Delete All End\n");
    return -1;
  }
  RemoveIf([&](int32_t id) { return id == request.id1; }, false);
  m_log.DrvDebug(3, "[QUEUE] Delete All - top:%d, id:%d, volume:%d\n", m_top, request.id1, request.volume);
  return 1;
}

int CAudioQueue::DeleteRange(const WAV_FILE& first, const WAV_FILE& last) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_log.DrvDebug(3, "[QUEUE] DeleteRange Start. top:%d\n", m_top);
  if (m_top <= 0) {
    m_log.DrvDebug(3, "[QUEUE] DeleteRange End\n");
    return -1;
  }
  // Both ends are included: 10 to 12 removes 10, 11 and 12. A first id above the last matches
  // nothing.
  RemoveIf([&](int32_t id) { return id >= first.id1 && id <= last.id1; }, false);
  m_log.DrvDebug(3, "[QUEUE] DeleteRange - top:%d, id:%d~%d\n", m_top, first.id1, last.id1);
  return 1;
}

int CAudioQueue::Clear() {
  m_log.DrvDebug(3, "[QUEUE] Clear Start\n");
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The pop count and the head ticket survive a clear, so numbers keep rising and are never
    // given out twice.
    for (WAV_FILE& s : m_slots) s = kFree;
    m_top = 0;
  }
  m_log.DrvDebug(3, "[QUEUE] Clear End\n");
  return 0;
}

int CAudioQueue::Count() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Another thread may change the queue as soon as the lock is released, so the count is a
  // snapshot.
  return m_top;
}

int CAudioQueue::Print() {
  // Held over the whole listing, so the lines printed show one state of the queue.
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_top <= 0) m_log.DrvDebug(0, "[QUEUE] empty\n");
  for (int i = 0; i < m_top; ++i) {
    m_log.DrvDebug(0, "[QUEUE] [%d/%d]th id:%d, volume:%d\n", i, m_top, m_slots[i].id1, m_slots[i].volume);
  }
  return 1;
}

std::vector<WAV_FILE> CAudioQueue::Snapshot() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::vector<WAV_FILE>(m_slots, m_slots + m_top);
}
