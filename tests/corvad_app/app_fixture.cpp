/*
 * Builds the surroundings the state machine runs in and gives tests the means to step it. One
 * board and its queues serve the whole binary, while devices, timers, settings and records are set
 * up again for each case. Messages then go through the app's own dispatch, on a clock that the
 * test moves, and request_ receives what a leaving handler asks for.
 */
#include "app_fixture.h"

#include <cstring>

#include "app/devices/app_devices.h"
#include "app/ipc/app_records.h"
#include "app/shell/app_debug.h"
#include "app/shell/app_shell.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread.h"
#include "mem/bb_mem.h"
#include "settings/settings_testing.h"
#include "sim/temp_board.h"
#include "timer/timer.h"

namespace app_test {

namespace {

// One board for the binary: the queues stay open on it.
class BoardEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The board comes first because the queues are opened on it.
    board_ = std::make_unique<bb::sim::TempBoard>();
    ASSERT_EQ(IPCMessageInit(1, "corvad_app_test"), 1);
    SystemMessageInit(43214321, "corvad_app_test");
    AppDebugInit();
  }
  void TearDown() override { board_.reset(); }

 private:
  std::unique_ptr<bb::sim::TempBoard> board_;
};

// GoogleTest takes ownership of the environment and deletes it, so nothing here may free it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new BoardEnvironment);

// The queues outlive each case, so messages left by one would otherwise be read by the next.
void DrainQueues() {
  IPC_MESSAGE m;
  for (int q : {1000, 3000, 4000, 5000, 7000, 9000}) {
    while (IPCMessageReceive(&m, q) > 0) {
    }
  }
  SystemMessageClear(0);
}

}  // namespace

void AppTest::SetUp() {
  log_ = std::make_unique<bbtest::LogCapture>();
  AppDebugSetLevel(4);
  // A speaker at its start volume and a prompt player that notes each
  // request in the log ("AppPlayWav(id:N, ...").
  APP_DEVICES devices = AppDefaultDevices();
  devices.speakerVolume = [] { return 50; };
  devices.audioPlay = [](int id1, int id2, int id3, int volume, bool highPriority) {
    AppDebug(0, "AppPlayWav(id:%d, %d, %d, volume:%d, high:%d) to the test's player\n", id1, id2, id3, volume,
             highPriority ? 1 : 0);
    return 1;
  };
  // AppSetDevices returns the table it replaces, which TearDown puts back.
  devices_ = AppSetDevices(devices);
  // The manual clock is in place before TimerInit and goes away only after TimerDestroy, so the
  // timers do not outlive it.
  clock_ = std::make_unique<bb::timer::testing::ManualClock>(1000);
  ASSERT_EQ(TimerInit("App", APP_TIMER_COUNT, [](int id) { AppTimerCallback(id); }), 1);
  bb::settings::testing::Reset();
  DrainQueues();
  AppUiHeldClear();

  // As AppInit leaves the records before the state machine runs, with the
  // settings applied and the first card usable.
  CORVAD_INFO* info = GetBlackBoxAppInfo();
  std::memset(info, 0, sizeof *info);
  info->sdStatus = -1;
  info->settingApplied = 1;
  info->sdReady = 1;
  CORREX_INFO* rec = AppGetRecordInfo();
  std::memset(rec, 0, sizeof *rec);
  rec->recordStatus = -1;
  AppStateResetRun();
  request_ = POWER_OFF{0, 0};
}

void AppTest::TearDown() {
  AppSetDevices(devices_);
  TimerDestroy();
  clock_.reset();
  AppUiHeldClear();
  DrainQueues();
  log_.reset();
}

int AppTest::Pump() { return AppThreadRunPending(&request_); }

int64_t AppTest::AdvanceUntilLeave(uint64_t ms, uint64_t stepMs) {
  for (uint64_t done = 0; done < ms;) {
    // The last step is shortened to end exactly at ms: 2500 in steps of 1000 runs 1000, 1000 and
    // 500. stepMs must be above 0, or done never grows.
    uint64_t step = stepMs < ms - done ? stepMs : ms - done;
    Advance(step);
    done += step;
    if (Pump() != 0) return static_cast<int64_t>(done);
  }
  return -1;
}

std::vector<Posted> AppTest::TakePosted() {
  std::vector<Posted> out;
  SYSTEM_MESSAGE m;
  while (SystemMessageReceive(&m, APP_MSG_TYPE_UI) > 0) {
    if (m.id == APP_MSG_ID_UI_TIMER) {
      // Messages that this handler posts are picked up by the same loop.
      AppThreadDispatch(m, &request_);
      continue;
    }
    out.push_back(Posted{m.id, m.param1, m.param2});
    // Posted carries no payload, so it is freed here.
    bbMemFree(m.payload);
  }
  return out;
}

int AppTest::Dispatch(int id, int param1, int param2, void* payload) {
  SYSTEM_MESSAGE m{APP_MSG_TYPE_UI, id, param1, param2, payload};
  return AppThreadDispatch(m, &request_);
}

std::vector<IPC_MESSAGE> AppTest::Sent() {
  std::vector<IPC_MESSAGE> out;
  IPC_MESSAGE m;
  while (IPCMessageReceive(&m, IPC_QUEUE_CORREX) > 0) out.push_back(m);
  return out;
}

std::vector<uint32_t> AppTest::SentIds() {
  std::vector<uint32_t> ids;
  // Sent empties the queue, so a test can take either the ids or the full messages, not both.
  for (const IPC_MESSAGE& m : Sent()) ids.push_back(m.id);
  return ids;
}

CORREX_INFO AppTest::RecordOf(const IPC_MESSAGE& m) {
  CORREX_INFO r;
  // Zeroed first, so bytes the copy does not fill read as 0.
  std::memset(&r, 0, sizeof r);
  EXPECT_EQ(m.length, sizeof r);
  IpcCopyPayload(m, &r, sizeof r);
  return r;
}

void MarkRecording(int recordMode) {
  CORVAD_INFO* info = GetBlackBoxAppInfo();
  info->recordMode = recordMode;
  info->recordStatus = 1;
  info->eventStatus = 0;
  info->adasAlarm = 0;
}

}  // namespace app_test
