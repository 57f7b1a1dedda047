// The rear camera's reports, the reverse gear, the display and screen-saver
// requests, the park-event notice and the kept speed-camera alerts.
#include <array>
#include <cstring>
#include <vector>

#include "app/events/app_events.h"
#include "app/ipc/app_records.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "device_fakes.h"
#include "ipc/ids_correx.h"
#include "mem/bb_mem.h"

namespace {

using app_test::MarkRecording;
using events_test::DeviceTest;

constexpr int kDrive = 0;
constexpr int kPark = 1;
constexpr uint32_t kDisplayOn = IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_START;
constexpr uint32_t kDisplayOff = IPC_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_STOP;
constexpr uint32_t kOffReason = IPC_MSG_ID_CORREX_ENCODING_OFFREASON_UPDATE;
constexpr uint32_t kStop = IPC_MSG_ID_CORREX_ENCODING_STOP;

class RearDisplayTest : public DeviceTest {};

// Factory mode only enables the camera. While recording, either report sends a stop and leaves
// stopType 23 in drive or 24 in park, and a camera coming in also sends the off reason and writes
// the boot log. With recording stopped, a pending stop is turned into 23 or 24 unless it is a
// protected one.
TEST_F(RearDisplayTest, ARearCameraRestartsTheRecordingOrChangesThePendingStop) {
  struct Case {
    const char* what;
    int id;
    int factory;
    bool recording;
    int mode;
    // 1 when playback stopped the recording; the pending stop then stays as it was, 5 in the row
    // that uses it.
    int playEnter;
    // -1 is no pending stop, whereas 0 is a real one: the parked row starts at 0 and must end at
    // 24, so a test for non-zero would be wrong.
    int stopBefore;
    int enables;
    std::vector<uint32_t> sent;
    std::vector<int> prompts;
    bool bootLog;
    int stopAfter;
  };
  const std::vector<Case> cases = {
      {"in, factory", APP_MSG_ID_UI_REAR_IN, 1, true, kDrive, 0, -1, 1, {}, {}, false, -1},
      {"out, factory", APP_MSG_ID_UI_REAR_OUT, 1, false, kPark, 0, -1, 1, {}, {}, false, -1},
      {"in, driving", APP_MSG_ID_UI_REAR_IN, 0, true, kDrive, 0, -1, 0, {kDisplayOn, kOffReason, kStop}, {24}, true,
       23},
      {"in, parked", APP_MSG_ID_UI_REAR_IN, 0, true, kPark, 0, -1, 0, {kDisplayOn, kOffReason, kStop}, {24}, true, 24},
      {"out, driving", APP_MSG_ID_UI_REAR_OUT, 0, true, kDrive, 0, -1, 0, {kDisplayOn, kStop}, {25}, false, 23},
      {"in, a stop pending in drive", APP_MSG_ID_UI_REAR_IN, 0, false, kDrive, 0, 5, 0, {}, {}, false, 23},
      {"out, a stop pending in park", APP_MSG_ID_UI_REAR_OUT, 0, false, kPark, 0, 0, 0, {}, {}, false, 24},
      {"in, a protected stop pending", APP_MSG_ID_UI_REAR_IN, 0, false, kDrive, 0, 9, 0, {}, {}, false, 9},
      {"out, stopped by playback", APP_MSG_ID_UI_REAR_OUT, 0, false, kDrive, 1, 5, 0, {}, {}, false, 5},
      {"out, stopped, nothing pending", APP_MSG_ID_UI_REAR_OUT, 0, false, kDrive, 0, -1, 0, {}, {}, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    AppGetState()->factoryMode = c.factory;
    // Planted after Fresh, which resets the application state.
    AppGetState()->stopType = c.stopBefore;
    CORVAD_INFO* info = GetBlackBoxAppInfo();
    info->recordMode = c.mode;
    info->recordStatus = c.recording ? 1 : 0;
    info->playEnter = c.playEnter;
    EXPECT_EQ(Dispatch(c.id, 1), 0);
    EXPECT_EQ(F().rearEnables, c.enables);
    EXPECT_EQ(SentIds(), c.sent);
    EXPECT_EQ(PromptIds(), c.prompts);
    using BootLog = std::vector<std::array<int, 3>>;
    EXPECT_EQ(F().bootLog, (c.bootLog ? BootLog{{0, 5, 0}} : BootLog{}));
    EXPECT_EQ(AppGetState()->stopType, c.stopAfter);
  }
}

// Once the recorder has stopped, the recording starts again in its mode,
// silently; the off reason names the rear camera.
TEST_F(RearDisplayTest, TheRecorderStartsAgainInTheSameModeAfterTheStop) {
  for (int mode : {kDrive, kPark}) {
    SCOPED_TRACE(mode);
    Fresh();
    MarkRecording(mode);
    Dispatch(APP_MSG_ID_UI_REAR_IN, 1);
    EXPECT_EQ(AppGetRecordInfo()->offReason, 9);
    // Nothing in the test answers the stop that was sent, so the recorder's report is dispatched
    // by hand. The stopType left by the camera's message then selects which silent start is
    // posted.
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_STOPPED), 0);
    int start = mode == kDrive ? APP_MSG_ID_UI_DRIVE_START_SILENT : APP_MSG_ID_UI_PARK_START_SILENT;
    EXPECT_EQ(PostedIdParams(), (std::vector<std::array<int, 2>>{{start, 1}}));
  }
}

// In these cases Dispatch returns 1 when the handler has filled request_ with a power-off request,
// and 0 when the run goes on.
TEST_F(RearDisplayTest, ADifferentRearCameraRebootsAfterTheStopOrAtOnce) {
  // Recording: stopped first, the reboot {7, 3} follows.
  MarkRecording(kDrive);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_REAR_DIFFERENT), 0);
  // Prompt 6 goes with stopping the recording, so the case that is already stopped plays 24 alone.
  EXPECT_EQ(PromptIds(), (std::vector<int>{24, 6}));
  EXPECT_EQ(SentIds(), (std::vector<uint32_t>{kOffReason, kStop}));
  // stopType carries the reboot across the wait: the recorder's report finds 21 and turns it into
  // the request {7, 3}.
  EXPECT_EQ(AppGetState()->stopType, 21);
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_ENCODING_STOPPED), 1);
  EXPECT_EQ(request_.command, 7);
  EXPECT_EQ(request_.subtype, 3);

  // Stopped with nothing pending: at once {7, 4}.
  Fresh();
  // Fresh leaves request_ alone, so the {7, 3} of the first part would still be in it.
  request_ = POWER_OFF{0, 0};
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_REAR_DIFFERENT), 1);
  EXPECT_EQ(request_.command, 7);
  EXPECT_EQ(request_.subtype, 4);
  EXPECT_EQ(PromptIds(), std::vector<int>{24});

  // Stopped with a reset pending: it waits for that stop.
  Fresh();
  AppGetState()->stopType = 9;
  EXPECT_EQ(Dispatch(APP_MSG_ID_UI_REAR_DIFFERENT), 0);
  EXPECT_TRUE(log_->Has(">>>>> wait for stopping(APP_MSG_ID_UI_REAR_DIFFERENT) <<<<<")) << log_->Text();
  EXPECT_EQ(AppGetState()->stopType, 9);
}

// Both gear messages log the error when no camera is connected, hence 2 and not 1. Fresh empties
// the log between the passes, so the counts do not add up.
TEST_F(RearDisplayTest, TheReverseGearWantsARearCamera) {
  for (int rears : {0, 1}) {
    Fresh();
    F().rears = rears;
    MarkRecording(kDrive);
    Dispatch(APP_MSG_ID_UI_REAR_GEAR_ON);
    Dispatch(APP_MSG_ID_UI_REAR_GEAR_OFF);
    EXPECT_EQ(log_->Count("[ERROR] Can't change front pip.(1, 0)"), rears == 0 ? 2u : 0u) << log_->Text();
  }
}

TEST_F(RearDisplayTest, TheDisplayAndScreenSaverTellTheRecorder) {
  Dispatch(APP_MSG_ID_UI_LCD_OFF);
  EXPECT_EQ(F().lcdOffs, 1);
  // SentIds empties the queue, so each check sees only the messages sent since the one before.
  EXPECT_EQ(SentIds(), std::vector<uint32_t>{kDisplayOff});
  Dispatch(APP_MSG_ID_UI_LCD_ON);
  EXPECT_EQ(F().lcdOns, 1);
  EXPECT_EQ(SentIds(), std::vector<uint32_t>{kDisplayOn});
  // The fake went back to lit on the first request, so this one must reach neither the driver nor
  // the recorder.
  Dispatch(APP_MSG_ID_UI_LCD_ON);  // already on
  EXPECT_EQ(F().lcdOns, 1);
  EXPECT_TRUE(SentIds().empty());
  Dispatch(APP_MSG_ID_UI_SCREENSAVER_ON);
  Dispatch(APP_MSG_ID_UI_SCREENSAVER_OFF);
  // The senses are opposite: the screen saver coming on stops the live display, and its end starts
  // it again.
  EXPECT_EQ(SentIds(), (std::vector<uint32_t>{kDisplayOff, kDisplayOn}));
}

TEST_F(RearDisplayTest, TheParkEventNoticeSpeaks) {
  Dispatch(APP_MSG_ID_UI_PARK_EVENT_NOTIFICATION, 2, 3);
  EXPECT_EQ(PromptIds(), std::vector<int>{7});
  EXPECT_TRUE(log_->Has("app Ui msg : APP_MSG_ID_UI_PARK_EVENT_NOTIFICATION. g:2, m:3")) << log_->Text();
}

TEST_F(RearDisplayTest, TheLastShownAndBlinkingSpeedCameraAlertsAreKept) {
  // The length is passed apart from the block, so a call can announce fewer bytes than an alert
  // needs while the block itself is whole.
  auto post = [this](int id, SPEEDCAM_INFO alert, int length) {
    void* block = bbMemAlloc(sizeof alert);
    std::memcpy(block, &alert, sizeof alert);
    Dispatch(id, 0, length, block);
  };
  post(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW, SPEEDCAM_INFO{3, {}, 60, 72, 0, 300}, sizeof(SPEEDCAM_INFO));
  post(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_BLINK, SPEEDCAM_INFO{1, {}, 80, 90, 0, 100}, sizeof(SPEEDCAM_INFO));
  // A block shorter than an alert is none.
  post(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW, SPEEDCAM_INFO{6, {}, 30, 40, 0, 50}, 12);
  // The shown and the blinking alert are kept apart, chosen by the argument. A limit of 60 here
  // proves two things: the blinking alert of 80 did not overwrite it, and the 12-byte message with
  // 30 was ignored.
  EXPECT_EQ(AppSpeedcamAlert(false).speedLimit, 60);
  EXPECT_EQ(AppSpeedcamAlert(false).distance, 300);
  EXPECT_EQ(AppSpeedcamAlert(true).speedLimit, 80);
}

}  // namespace
