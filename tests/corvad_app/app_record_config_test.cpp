// The recording configuration filled from known settings, field by field,
// and the choices the fill makes by mode, option and layout.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "app/ipc/app_records.h"
#include "app/record/app_record_config.h"
#include "app/state/app_state.h"
#include "app_fixture.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace app_test {
namespace {

using ConfigTest = AppTest;

// The comparison is bytewise, so every field of the two rectangles has to match, along with any
// padding between them.
bool SameRect(const CORREX_PIP_RECT& a, const CORREX_PIP_RECT& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What the recorder left in the record after its last report, and what
// other writers set; the fill must keep all of it.
void PrefillFromRecorder(CORREX_INFO* r) {
  // Each value set here is nonzero, so a fill that began by clearing the whole record would fail
  // the checks that follow.
  std::snprintf(r->version, sizeof r->version, "RX-1.2");
  r->realParkMode = 1;
  r->recordStatus = 1;
  r->eventStatus = 2;
  r->snapshotStatus = 4;
  r->userDataRate = 20;
  r->userDataEnable = 1;
  r->reserved508[0] = 7;
  r->reserved508[1] = 8;
  // This flag sits inside adasParam, whose other members the fill writes, so the fill must set
  // them one by one and not replace the structure as a whole.
  r->adasParam.regionMove = 1;
  r->returnMute = 1;
  r->adas = 0xE0;  // bits the fill does not own
  // Unlike the fields above, this one is not kept: the test expects the fill to clear it to 0.
  r->offReason = 5;
}

// The expected values come mostly from the same settings getters the fill can draw on, so the test
// checks that each value lands in its own field, not which value a setting ought to give.
TEST_F(ConfigTest, RecordIsFilledFromTheSettingsFieldByField) {
  // Each setter is asserted, so a refused setting ends the test here and does not show up later as
  // a misleading mismatch in the record.
  ASSERT_EQ(SetNetRecordVideoBitrateSettingValue(2), 0);
  ASSERT_EQ(SetDriveTypeValue(1), 0);
  ASSERT_EQ(SetParkTypeValue(0), 0);
  ASSERT_EQ(SetFrontWDRValue(1), 0);
  ASSERT_EQ(SetGpsSpeedTypeValue(1), 0);
  // Three of these five options are switched on and two off; the record is later expected to hold
  // 0x01, 0x04 and 0x08 on top of the bits already there.
  ASSERT_EQ(SetAdasTypeValue(60, 1), 0);
  ASSERT_EQ(SetAdasTypeValue(62, 0), 0);
  ASSERT_EQ(SetAdasTypeValue(61, 1), 0);
  ASSERT_EQ(SetAdasTypeValue(83, 1), 0);
  ASSERT_EQ(SetAdasTypeValue(80, 0), 0);
  // These three come back under other names: 12 as ldwsLeftAngle, -34 as ldwsRightAngle and 70 as
  // heightOffset_init. The values differ so that a swap shows.
  ASSERT_EQ(SetAdasYroi(12), 0);
  ASSERT_EQ(SetAdasXroi(-34), 0);
  ASSERT_EQ(SetAdasRatio(70), 0);
  ASSERT_EQ(SetAdasCarType(1), 0);
  ASSERT_EQ(SetAdasLDWSSensitivityValue(2, 0), 0);
  ASSERT_EQ(SetPIPTypeValue(2), 0);
  ASSERT_EQ(SetPIPPosValue(3), 0);
  ASSERT_EQ(SetNetMemorySpaceAssignRatioSettingValue(1), 0);
  ASSERT_EQ(SaveSettingValue(20, 1), 0);  // night vision: off in drive all the same
  ASSERT_EQ(SaveSettingValue(39, 3), 0);  // front motion sensitivity high
  CORVAD_INFO* info = GetBlackBoxAppInfo();
  info->recordMode = 0;
  info->tempDisplay = 1;
  info->gpsSense = 1;
  info->sdReady = 1;
  CORREX_INFO* rec = AppGetRecordInfo();
  PrefillFromRecorder(rec);

  // The first argument, 1, has the fill read the clock as well; with 0 the clock fields stay as
  // they were. The second selects the layout, where -1 means the live one.
  AppRecordInfoInit(1, 0);
  const CORREX_INFO& r = *rec;

  // Kept from the recorder and the other writers.
  EXPECT_STREQ(r.version, "RX-1.2");
  EXPECT_EQ(r.realParkMode, 1);
  EXPECT_EQ(r.recordStatus, 1);
  EXPECT_EQ(r.eventStatus, 2);
  EXPECT_EQ(r.snapshotStatus, 4);
  EXPECT_EQ(r.userDataRate, 20);
  EXPECT_EQ(r.userDataEnable, 1);
  EXPECT_EQ(r.reserved508[0], 7);
  EXPECT_EQ(r.reserved508[1], 8);
  EXPECT_EQ(r.adasParam.regionMove, 1);
  EXPECT_EQ(r.returnMute, 1);
  EXPECT_EQ(r.fixedSizeSelect, 0);

  // Mode and rear cameras (none on this board).
  EXPECT_EQ(r.recordMode, 0);
  EXPECT_EQ(r.rearTotal, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.rearConnect[i], 0);
    EXPECT_EQ(r.rearIndex[i], 0);
    // An absent rear camera is -1 in the record but 0 in the application's own info, so the two
    // arrays must not be compared with each other.
    EXPECT_EQ(r.rearResolution[i], -1);
    EXPECT_EQ(info->rearResolution[i], 0);
  }

  // Per channel: resolution, rates, time-lapse.
  EXPECT_EQ(r.timelapse.timelapseDrive, 1);
  EXPECT_EQ(r.timelapse.timelapsePark, 0);
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    int32_t w, h, dw, dh, pw, ph;
    GetCameraResolution(c, &w, &h, &dw, &dh, &pw, &ph);
    EXPECT_EQ(r.resolution.captureWidth[c], w);
    EXPECT_EQ(r.resolution.captureHeight[c], h);
    EXPECT_EQ(r.resolution.driveEncWidth[c], dw);
    EXPECT_EQ(r.resolution.driveEncHeight[c], dh);
    EXPECT_EQ(r.resolution.parkEncWidth[c], pw);
    EXPECT_EQ(r.resolution.parkEncHeight[c], ph);
    // The same four variables serve drive first and park afterwards, so the drive checks have to
    // come before the second getter call overwrites them.
    int32_t cap, enc, tlCap, tlEnc;
    GetDriveFPSValue(c, &cap, &enc, &tlCap, &tlEnc);
    EXPECT_EQ(r.fps.driveCapFPS[c], cap);
    EXPECT_EQ(r.fps.driveEncFPS[c], enc);
    EXPECT_EQ(r.timelapse.timelapseDriveCapFPS[c], tlCap);
    EXPECT_EQ(r.timelapse.timelapseDriveEncFPS[c], tlEnc);
    GetParkFPSValue(c, &cap, &enc, &tlCap, &tlEnc);
    EXPECT_EQ(r.fps.parkCapFPS[c], cap);
    EXPECT_EQ(r.fps.parkEncFPS[c], enc);
    EXPECT_EQ(r.timelapse.timelapseParkCapFPS[c], tlCap);
    EXPECT_EQ(r.timelapse.timelapseParkEncFPS[c], tlEnc);
    EXPECT_EQ(r.timelapse.timelapseDrivePlayFPS[c], GetDriveTimelapsePlayFPSValue(c));
    EXPECT_EQ(r.timelapse.timelapseParkPlayFPS[c], GetParkTimelapsePlayFPSValue(c));
    int32_t gop, pcnt;
    GetDriveTimelapseGOP_P_Value(c, &gop, &pcnt);
    EXPECT_EQ(r.timelapse.timelapseDriveGOP[c], gop);
    EXPECT_EQ(r.timelapse.timelapseDrivePCnt[c], pcnt);
    GetParkTimelapseGOP_P_Value(c, &gop, &pcnt);
    EXPECT_EQ(r.timelapse.timelapseParkGOP[c], gop);
    EXPECT_EQ(r.timelapse.timelapseParkPCnt[c], pcnt);
  }
  // The comparisons above would also hold if getters and record were all zero; this one demands a
  // real capture rate for the front channel.
  EXPECT_GT(r.fps.driveCapFPS[0], 0);

  // Motion (motion-triggered parking), bitrates, fixed sizes, ratios.
  CORREX_MOTION motion;
  // The local structure is not initialised, so the bytewise comparison depends on the getter
  // writing all of it.
  GetMotionThresoldValue(&motion);
  EXPECT_EQ(std::memcmp(&r.motion, &motion, sizeof motion), 0);
  EXPECT_EQ(r.motion.frontMotionSense, 3);
  EXPECT_EQ(r.memoryManage, 0);
  int32_t bitrates[4];
  GetRecordVideoBitrateValue(bitrates);
  EXPECT_EQ(r.bitrate.driveFrontBitrate, bitrates[0]);
  EXPECT_EQ(r.bitrate.driveRearBitrate, bitrates[1]);
  EXPECT_EQ(r.bitrate.parkFrontBitrate, bitrates[2]);
  EXPECT_EQ(r.bitrate.parkRearBitrate, bitrates[3]);
  // The 24 values are compared as one block of 96 bytes, so the order of the members in fixedSize
  // has to follow the order of this array.
  int32_t sizes[24];
  ASSERT_EQ(GetRecordFixedSize(0, 1, sizes), 0);  // the front camera alone
  EXPECT_EQ(std::memcmp(&r.fixedSize, sizes, sizeof sizes), 0);
  EXPECT_EQ(r.fixedSize.fixedDrv[1], 0);
  CORREX_SD_RATIO ratios[2];
  GetMemorySpaceAssignRatio(1, ratios);
  EXPECT_EQ(std::memcmp(r.sdRatio, ratios, sizeof ratios), 0);
  EXPECT_EQ(r.sdRatio[0].evtEnable, 1);
  int32_t durations[11];
  // Both duration getters are handed the same array, so the comparison with fileDuration has to
  // wait until both have run.
  EXPECT_EQ(r.timelapse.timelapseDriveDuration, GetDriveTimelapseDurationValue(durations));
  EXPECT_EQ(r.timelapse.timelapseParkDuration, GetParkTimelapseDurationValue(durations));
  EXPECT_EQ(std::memcmp(r.fileDuration, durations, sizeof durations), 0);
  EXPECT_EQ(r.fixedEnable, 1);

  // Overlay, driver assistance, layout, image.
  EXPECT_EQ(r.speedUnit, 1);
  EXPECT_EQ(r.tempOn, 1);
  EXPECT_EQ(r.gpsSense, 1);
  EXPECT_EQ(r.wdr, 1);
  // The three enabled options make 0x0D; together with the 0xE0 set beforehand the result is 0xED,
  // so the fill may clear only the bits it owns.
  EXPECT_EQ(r.adas, 0xE0 | 0x01 | 0x04 | 0x08);
  EXPECT_EQ(r.offReason, 0);
  EXPECT_EQ(r.adasParam.ldwsLeftAngle, 12);
  EXPECT_EQ(r.adasParam.ldwsRightAngle, -34);
  EXPECT_EQ(r.adasParam.heightOffset_init, 70);
  EXPECT_EQ(r.adasParam.vertex_box_vgap, 0);
  EXPECT_EQ(r.adasParam.vertex_box_hgap, 0);
  EXPECT_EQ(r.adasParam.ldwsDebug, 0x20);
  EXPECT_EQ(r.adasParam.bonnetY, 0);
  EXPECT_EQ(r.adasParam.centerX, 0);
  EXPECT_EQ(r.adasParam.stopngoDebug, 1);
  EXPECT_EQ(r.pip.pipType, 2);
  EXPECT_EQ(r.pip.pipPosition, 3);
  CORREX_PIP_RECT front, rear[3];
  GetPipDefaultPositionValue(0, &front, rear);
  // The record carries type 2 and position 3 as set, yet its rectangles are the default ones.
  EXPECT_TRUE(SameRect(r.pip.front, front)) << "no rear camera: the default layout";
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SameRect(r.pip.rear[i], rear[i]));
  EXPECT_EQ(r.micVolume, 0);
  EXPECT_EQ(r.micMute, 0);
  EXPECT_EQ(r.sdInfo.size, 0);
  EXPECT_EQ(r.nightVision, 0);
  EXPECT_EQ(r.imageFlag, 0);

  // The clock when the record was filled, with no pointer in it.
  std::tm now{};
  // The clock is read a second time after the fill, so only the year is compared; the seconds may
  // already differ.
  ASSERT_EQ(Clock_GetSystemTimeTM(&now), 0);
  EXPECT_EQ(r.rtcTm.tm_year, now.tm_year);
  EXPECT_EQ(r.rtcTm.tm_zone, 0);
}

// The first fill runs in park with setting 6 at 0 and has to log that the rear cameras are
// disabled; the second runs in drive with the same setting and must not.
TEST_F(ConfigTest, ParkWithoutRearCamerasInParkIsFrontOnly) {
  ASSERT_EQ(SaveSettingValue(6, 0), 0);
  GetBlackBoxAppInfo()->recordMode = 1;
  AppRecordInfoInit(0, 0);
  EXPECT_TRUE(log_->Has("Park Rear Cam Disable.\n"));
  EXPECT_EQ(AppGetRecordInfo()->recordMode, 1);
  EXPECT_EQ(AppGetRecordInfo()->rearTotal, 0);
  EXPECT_EQ(AppGetRecordInfo()->rearResolution[2], -1);

  // Without this the line logged by the park fill would still be found, and the check after the
  // drive fill would fail.
  log_->Clear();
  GetBlackBoxAppInfo()->recordMode = 0;
  AppRecordInfoInit(0, 0);
  EXPECT_FALSE(log_->Has("Park Rear Cam Disable."));
}

TEST_F(ConfigTest, TimeLapseParkingConfiguresNoMotionDetection) {
  ASSERT_EQ(SetParkTypeValue(1), 0);
  // The pattern makes sure that the zeros found afterwards were written by the fill and were not
  // there before it.
  std::memset(&AppGetRecordInfo()->motion, 0x5A, sizeof(CORREX_MOTION));
  AppRecordInfoInit(0, 0);
  CORREX_MOTION zero;
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(std::memcmp(&AppGetRecordInfo()->motion, &zero, sizeof zero), 0);
  EXPECT_TRUE(log_->Has("Front(0/0) Motion Event Disable\n"));
  // The pattern leaves out the name before the bracket, so it counts the front line checked above
  // and three more like it.
  EXPECT_EQ(log_->Count(") Motion Event Disable\n"), 4u);
  EXPECT_EQ(AppGetRecordInfo()->timelapse.timelapsePark, 1);
}

// The forced option wins in both modes whatever the setting says. Without it night vision is on
// only in park with the setting on.
TEST_F(ConfigTest, NightVisionByModeAndOption) {
  struct Case {
    const char* name;
    int mode;
    int setting;  // night-vision setting
    int forced;   // the SD option
    int want;
    const char* line;
  };
  const Case cases[] = {
      {"drive, setting on", 0, 1, 0, 0, "[normal night vision off in driving!!]"},
      {"park, setting on", 1, 1, 0, 1, "[normal night vision on in parking!!]"},
      {"park, setting off", 1, 0, 0, 0, "[normal night vision off in parking!!]"},
      {"drive, forced", 0, 0, 1, 1, nullptr},
      {"park, forced", 1, 0, 1, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_->Clear();
    ASSERT_EQ(SaveSettingValue(20, c.setting), 0);
    AppGetState()->forcedNightVision = c.forced;
    GetBlackBoxAppInfo()->recordMode = c.mode;
    // A nonzero start value shows that the fill resets the flag in every case.
    AppGetRecordInfo()->imageFlag = 9;
    AppRecordInfoInit(0, 0);
    EXPECT_EQ(AppGetRecordInfo()->nightVision, c.want);
    EXPECT_EQ(AppGetRecordInfo()->imageFlag, 0);
    // The forced cases have no line to look for, so only their result is checked.
    if (c.line != nullptr) {
      EXPECT_TRUE(log_->Has(c.line)) << log_->Text();
    }
  }
}

TEST_F(ConfigTest, LiveLayoutsAndTheClockWord) {
  ASSERT_EQ(SetPIPTypeValue(5), 0);
  CORREX_INFO* r = AppGetRecordInfo();
  // The year is counted from 1900, so 77 stands for 1977, a marker that reading a running clock
  // would replace.
  r->rtcTm.tm_year = 77;
  // With -1 the fill reports type 3 although type 5 is set; the stored setting is not changed, as
  // the next fill with 1 reports 5 again.
  AppRecordInfoInit(0, -1);
  EXPECT_EQ(r->pip.pipType, 3) << "live-only layout";
  EXPECT_EQ(r->rtcTm.tm_year, 77) << "init 0 read the clock";
  AppRecordInfoInit(0, 1);
  EXPECT_EQ(r->pip.pipType, 5);
  CORREX_PIP_RECT front, rear[3];
  // With type 5 in force the rectangles must be the live-only ones, not the default ones used when
  // no such type is set.
  GetPipLiveOnlyPositionValue(0, &front, rear);
  EXPECT_TRUE(SameRect(r->pip.front, front));
  EXPECT_TRUE(SameRect(r->pip.rear[0], rear[0]));
}

}  // namespace
}  // namespace app_test
