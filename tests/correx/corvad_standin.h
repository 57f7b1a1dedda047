// Scriptable stand-in for corvad as the recorder sees it: it owns queue
// 1000, sends the recorder's commands on queue 4000 with a filled
// CORREX_INFO, collects the recorder's reports in the order they come, and
// answers the HTTP thread's questions on queue 7000 the way corvad does.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ipc/ipc_message.h"
#include "records/correx_info.h"

namespace standin {

// The recording configuration the stand-in sends: one front camera, files
// of 1 MB, drive files of 60 s, events of 30 s, the shares 60/20/20.
void FillTestInfo(CORREX_INFO* info);

// A report as it arrived on queue 1000.
struct Report {
  uint32_t id = 0;
  std::vector<uint8_t> data;
  std::string Text() const;  // the payload as a path
  int32_t Int() const;       // the first 32-bit word
  CORREX_INFO Info() const;  // the payload as the recorder's record
};

class Corvad {
 public:
  Corvad();
  ~Corvad();
  Corvad(const Corvad&) = delete;
  Corvad& operator=(const Corvad&) = delete;

  CORREX_INFO& Info() { return info_; }
  // A command with the record, or with the given payload.
  void Send(uint32_t id);
  void SendData(uint32_t id, const void* data, size_t length);

  // The next report other than the alive message (1120), waiting up to
  // timeoutMs. False when none came.
  bool Next(Report* out, int timeoutMs);
  // Waits for id; the reports before it are appended to skipped.
  bool WaitFor(uint32_t id, int timeoutMs, Report* out = nullptr, std::vector<uint32_t>* skipped = nullptr);
  // The ids of every report (alive messages left out) that arrive within ms.
  std::vector<uint32_t> Drain(int ms);
  // Alive messages seen so far.
  int AliveCount();
  // Questions of the HTTP thread answered so far.
  int Answered();

 private:
  void Run();
  void Answer(const IPC_MESSAGE& m);

  CORREX_INFO info_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Report> reports_;
  int alive_ = 0;
  int answered_ = 0;
  bool run_ = true;
  std::thread thread_;
};

}  // namespace standin
