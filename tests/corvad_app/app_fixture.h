// The state machine in a test: a board of its own for the whole test
// binary, the manual clock, the settings at their defaults, the records as
// AppInit leaves them, and queue 4000 read back in place of the recorder.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/app_devices.h"
#include "ipc/ipc.h"
#include "support/log_capture.h"
#include "records/correx_info.h"
#include "records/power_off.h"
#include "timer/timer_testing.h"

namespace app_test {

// A message the state machine posted to itself.
struct Posted {
  int id;
  int param1;
  int param2;
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Moves the clock; the expiries post their timer messages.
  void Advance(uint64_t ms) { clock_->Advance(ms); }
  // Handles what is queued (timer messages, follow-ups and all) as the loop
  // does. Returns 1 when a handler left; the request is in request_.
  int Pump();
  // Advances in steps of stepMs up to ms, pumping after each step; stops at
  // the first handler that leaves. Returns the clock milliseconds it took
  // (-1 when nothing left).
  int64_t AdvanceUntilLeave(uint64_t ms, uint64_t stepMs = 1000);
  // Takes the timer messages off the in-process queue and handles them,
  // and returns (without handling) everything else that was posted.
  std::vector<Posted> TakePosted();
  // Dispatches one message as if it had been posted.
  int Dispatch(int id, int param1 = 0, int param2 = 0, void* payload = nullptr);

  // Commands that reached queue 4000, oldest first (drained).
  std::vector<IPC_MESSAGE> Sent();
  std::vector<uint32_t> SentIds();
  static CORREX_INFO RecordOf(const IPC_MESSAGE& m);

  std::unique_ptr<bb::timer::testing::ManualClock> clock_;
  APP_DEVICES devices_{};  // the table in place before the test
  std::unique_ptr<bbtest::LogCapture> log_;
  POWER_OFF request_{0, 0};
};

// Sets the record and the status as a started recording has them.
void MarkRecording(int recordMode);

}  // namespace app_test
