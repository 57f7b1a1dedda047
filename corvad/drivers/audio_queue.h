// The prompt player's queue: 20 slots of single prompts, the head (slot 0)
// plays next, under a mutex of its own. Every operation returns the count
// after it; the deletions answer -1 on an empty queue, else 1.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

class CDriverBase;

// A prompt request: up to three prompt ids played one after the other (-1:
// no prompt in that place) at a speaker volume of 0 to 100.
struct WAV_FILE {
  int32_t id1;
  int32_t id2;
  int32_t id3;
  int32_t volume;
};
static_assert(sizeof(WAV_FILE) == 16);

class CAudioQueue {
 public:
  static constexpr int kSlots = 20;

  // Lines go to the player's log.
  explicit CAudioQueue(CDriverBase& log);
  ~CAudioQueue();

  // Each prompt of the request at the tail; a full queue drops its head
  // first.
  int Push(const WAV_FILE& request);
  // The request's prompts at the head, in the order id1, id2, id3; a full
  // queue loses its last prompt.
  int HighPriorityPush(const WAV_FILE& request);
  // The head into *out, or id -1 and volume 0 when the queue is empty.
  // Every prompt taken has a number, counted from 1 (*number, 0 for none).
  int Pop(WAV_FILE* out, uint64_t* number = nullptr);
  // The number the first prompt of the last HighPriorityPush is taken
  // with, unless another goes ahead of it (0 before any).
  uint64_t HeadTicket();
  // The first prompt (from the head) whose id is request.id1.
  int Delete(const WAV_FILE& request);
  // Every prompt whose id is request.id1.
  int DeleteAll(const WAV_FILE& request);
  // Every prompt whose id lies from first.id1 to last.id1.
  int DeleteRange(const WAV_FILE& first, const WAV_FILE& last);
  int Clear();
  int Count();
  int Print();
  // The queued prompts, head first.
  std::vector<WAV_FILE> Snapshot();

 private:
  template <class Match>
  int RemoveIf(Match match, bool firstOnly);

  CDriverBase& m_log;
  std::mutex m_mutex;
  WAV_FILE m_slots[kSlots];
  int32_t m_top = 0;
  uint64_t m_pops = 0;
  uint64_t m_headTicket = 0;
};
