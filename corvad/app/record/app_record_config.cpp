/*
 * Fills the shared record info from the settings, the rear camera survey and the device values,
 * and sets the record program going. AppRecordInfoInit holds the record info mutex while
 * FillRecordInfo runs its steps; the survey comes early because file sizes and picture-in-picture
 * layout depend on the number of cameras found. Smaller entry points redo just the survey, its
 * reset or the motion settings under the same mutex, which the inner helpers do not take
 * themselves. AppDisableGPSEcho stands apart and only sets up a serial line.
 */
#include "app/record/app_record_config.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/devices/app_devices.h"
#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/shell/app_debug.h"
#include "app/shell/app_programs.h"
#include "app/state/app_state.h"
#include "board/board.h"
#include "drivers/device_drv.h"
#include "ipc/ipc_ids.h"
#include "process/process.h"
#include "settings/settings.h"

namespace {

// Keeps the lowest eight bits without clamping: 300 becomes 44 and -1 becomes 255.
constexpr uint8_t Low(int v) { return static_cast<uint8_t>(v & 0xff); }

// The driver-assistance functions and their bits in CORREX_INFO.adas, in
// the order they are set.
struct AdasBit {
  int setting;
  uint8_t bit;
};
// The setting numbers do not run in step with the bits: 62 owns 0x02 and 61 owns 0x04. With only
// 60 and 83 on, the five bits read 0x09.
constexpr AdasBit kAdasBits[] = {{60, 0x01}, {62, 0x02}, {61, 0x04}, {83, 0x08}, {80, 0x10}};

// Default rate of the sensor samples embedded in a recording.

void ResetRearSurvey(CORREX_INFO* rec, CORVAD_INFO* info) {
  // Clears both records together so that neither keeps a camera the other has lost. A slot without
  // a camera reads -1 as its resolution in the record info but 0 in the application info.
  rec->rearTotal = 0;
  for (int i = 0; i < 3; ++i) {
    info->rearResolution[i] = 0;
    rec->rearConnect[i] = 0;
    rec->rearIndex[i] = 0;
    rec->rearResolution[i] = -1;
  }
}

void PrintRearCamInfo(const CORREX_INFO* rec, int level) {
  for (int i = 0; i < 3; ++i) {
    AppDebug(level, "Total:%d,rearConnect[%d]:%d,rearIndex[%d]:%d,rearResolution[%d]:%d\n", rec->rearTotal, i,
             rec->rearConnect[i], i, rec->rearIndex[i], i, rec->rearResolution[i]);
  }
}

// Starts from a cleared survey, so a slot that does not answer keeps its reset values. rearIndex
// is the camera's rank among the connected ones, counted from 1, with 0 for none: cameras in slots
// 0 and 2 give a total of 2 and the indexes 1, 0, 2.
void CheckRearCam(CORREX_INFO* rec, CORVAD_INFO* info) {
  ResetRearSurvey(rec, info);
  for (int i = 0; i < 3; ++i) {
    rec->rearConnect[i] = Low(DeviceDrvRearConnect(i));
    if (rec->rearConnect[i] == 0) continue;
    int r = AppDevices().rearResolution(i);
    rec->rearResolution[i] = r;
    info->rearResolution[i] = r;
    rec->rearTotal = static_cast<uint8_t>(rec->rearTotal + 1);
    rec->rearIndex[i] = rec->rearTotal;
  }
}

// The block is zeroed first because the thresholds are fetched only when the park mode value is 0.
// With any other value it stays zero, and the log below reports every camera as disabled.
void InitMotion(CORREX_INFO* rec) {
  std::memset(&rec->motion, 0, sizeof rec->motion);
  if (GetParkModeValue() == 0) GetMotionThresoldValue(&rec->motion);
  const CORREX_MOTION& m = rec->motion;
  AppDebug(0, "%s\n", std::string(33, '+').c_str());
  AppDebug(0, m.frontMotionSense != 0 ? "Front(%d/%d) Motion Event Enable\n" : "Front(%d/%d) Motion Event Disable\n",
           m.frontMotionParam[0], m.frontMotionParam[1]);
  for (int i = 0; i < 3; ++i) {
    AppDebug(0, m.rearMotionSense[i] != 0 ? "Rear[%d](%d/%d) Motion Event Enable\n"
                                          : "Rear[%d](%d/%d) Motion Event Disable\n",
             i, m.rearMotionParam[i][0], m.rearMotionParam[i][1]);
  }
  AppDebug(0, "%s\n", std::string(32, '+').c_str());
}

// The escape codes make the text bold green on a terminal and restore the normal style after it.
void Green(const char* text) { AppDebug(0, "\033[1m\033[32m%s\033[0m\n", text); }

// Reads only what is already in the record info, so it has to run after the steps that fill it. It
// prints the first three channels, although four are filled.
void LogConfiguration(const CORREX_INFO* r) {
  const CORREX_RESOLUTION& res = r->resolution;
  AppDebug(0,
           "resolution Cap(%dX%d)Drv(%dX%d)Prk(%dX%d) Cap(%dX%d)Drv(%dX%d)Prk(%dX%d) "
           "Cap(%dX%d)Drv(%dX%d)Prk(%dX%d)\n",
           res.captureWidth[0], res.captureHeight[0], res.driveEncWidth[0], res.driveEncHeight[0],
           res.parkEncWidth[0], res.parkEncHeight[0], res.captureWidth[1], res.captureHeight[1],
           res.driveEncWidth[1], res.driveEncHeight[1], res.parkEncWidth[1], res.parkEncHeight[1],
           res.captureWidth[2], res.captureHeight[2], res.driveEncWidth[2], res.driveEncHeight[2],
           res.parkEncWidth[2], res.parkEncHeight[2]);
  const CORREX_FPS& f = r->fps;
  AppDebug(0, "fps DRIVE capfps:%d/%d/%d,encfps:%d/%d/%d PARK capfps:%d/%d/%d,encfps:%d/%d/%d\n", f.driveCapFPS[0],
           f.driveCapFPS[1], f.driveCapFPS[2], f.driveEncFPS[0], f.driveEncFPS[1], f.driveEncFPS[2], f.parkCapFPS[0],
           f.parkCapFPS[1], f.parkCapFPS[2], f.parkEncFPS[0], f.parkEncFPS[1], f.parkEncFPS[2]);
  // The stored durations are divided by 1000 and rounded down for the log: 59999 prints as 59.
  // Entries 1 and 4 are not printed.
  auto sec = [r](int i) { return static_cast<unsigned>(r->fileDuration[i]) / 1000u; };
  AppDebug(0, "duration DRIVE(%dsec),EVENT(%dsec,%dsec),PARK(%dsec,%dsec),USER(%dsec,%dsec),PARKEVENT(%dsec,%dsec)\n",
           sec(0), sec(2), sec(3), sec(5), sec(6), sec(7), sec(8), sec(9), sec(10));
  const CORREX_TIMELAPSE& t = r->timelapse;
  AppDebug(0,
           "timelapse DRIVE(%d,%dsec) capfps:%d/%d/%d,encfps:%d/%d/%d,playfps:%d/%d/%d,gop:%d/%d/%d,"
           "pcnt:%d/%d/%d\n",
           t.timelapseDrive, t.timelapseDriveDuration, t.timelapseDriveCapFPS[0], t.timelapseDriveCapFPS[1],
           t.timelapseDriveCapFPS[2], t.timelapseDriveEncFPS[0], t.timelapseDriveEncFPS[1],
           t.timelapseDriveEncFPS[2], t.timelapseDrivePlayFPS[0], t.timelapseDrivePlayFPS[1],
           t.timelapseDrivePlayFPS[2], t.timelapseDriveGOP[0], t.timelapseDriveGOP[1], t.timelapseDriveGOP[2],
           t.timelapseDrivePCnt[0], t.timelapseDrivePCnt[1], t.timelapseDrivePCnt[2]);
  AppDebug(0,
           "timelapse PARK(%d,%dsec) capfps:%d/%d/%d,encfps:%d/%d/%d,playfps:%d/%d/%d,gop:%d/%d/%d,"
           "pcnt:%d/%d/%d\n",
           t.timelapsePark, t.timelapseParkDuration, t.timelapseParkCapFPS[0], t.timelapseParkCapFPS[1],
           t.timelapseParkCapFPS[2], t.timelapseParkEncFPS[0], t.timelapseParkEncFPS[1], t.timelapseParkEncFPS[2],
           t.timelapseParkPlayFPS[0], t.timelapseParkPlayFPS[1], t.timelapseParkPlayFPS[2], t.timelapseParkGOP[0],
           t.timelapseParkGOP[1], t.timelapseParkGOP[2], t.timelapseParkPCnt[0], t.timelapseParkPCnt[1],
           t.timelapseParkPCnt[2]);
}

void LogRatios(const CORREX_INFO* r) {
  for (int n = 0; n < 2; ++n) {
    const CORREX_SD_RATIO& s = r->sdRatio[n];
    AppDebug(0, "SD%d ratio - Drive:%d, Event:%d, Park:%d, Manual:%d/%d, EJpeg:%d, UJpeg:%d\n", n, s.ratioDrive,
             s.ratioEvent, s.ratioPark, s.ratioManual, s.numManual, s.numEventJpeg, s.numUserJpeg);
    AppDebug(0, "SD%d enable - Drive:%d, Event:%d, Park:%d, Manual:%d, EJpeg:%d, UJpeg:%d\n", n, s.infEnable,
             s.evtEnable, s.parkEnable, s.userEnable, s.ejpegEnable, s.ujpegEnable);
  }
}

// Three rules in falling order: the forced flag turns night vision on in any mode and returns
// without a log line, record mode 0 turns it off, and otherwise the sensor setting decides. It
// needs recordMode to be filled in already.
void NightVision(CORREX_INFO* r, uint32_t sensor) {
  r->imageFlag = 0;
  if (AppGetState()->forcedNightVision > 0) {
    r->nightVision = 1;
    return;
  }
  if (r->recordMode == 0) {
    r->nightVision = 0;
    Green(GetDriveTypeValue() > 0 ? "[timelapse night vision off in driving!!]"
                                  : "[normal night vision off in driving!!]");
    return;
  }
  // The switch is the top byte of the sensor value: 0x01000000 gives 1, while 0x00ffffff gives 0.
  r->nightVision = Low(static_cast<int>(sensor >> 24));
  bool on = r->nightVision != 0;
  if (GetParkTypeValue() > 0) {
    Green(on ? "[timelapse night vision on in parking!!]" : "[timelapse night vision off in parking!!]");
  } else {
    Green(on ? "[normal night vision on in parking!!]" : "[normal night vision off in parking!!]");
  }
}

// The caller must hold the record info mutex. Fields that no step writes keep what they held
// before, so a second call updates the record and does not start it afresh.
void FillRecordInfo(CORREX_INFO* r, int init, int liveOnly) {
  CORVAD_INFO* info = GetBlackBoxAppInfo();

  AppDevices().sdDiskSize(0, &r->sdInfo);
  r->recordMode = info->recordMode;

  CheckRearCam(r, info);
  // In record mode 1 with rear cameras switched off for parking, the cameras found are logged and
  // then wiped. The steps below then see a total of 0: sizes are asked for one channel and the
  // layout is the one without rear cameras.
  if (r->recordMode == 1 && GetParkRearCameraUseValue() == 0) {
    AppDebug(0, "Park Rear Cam Disable.\n");
    PrintRearCamInfo(r, 0);
    ResetRearSurvey(r, info);
  }

  CORREX_TIMELAPSE& t = r->timelapse;
  t.timelapseDrive = Low(GetDriveTypeValue());
  t.timelapsePark = Low(GetParkTypeValue());
  for (int c = 0; c < 4; ++c) {
    CORREX_RESOLUTION& res = r->resolution;
    GetCameraResolution(c, &res.captureWidth[c], &res.captureHeight[c], &res.driveEncWidth[c],
                        &res.driveEncHeight[c], &res.parkEncWidth[c], &res.parkEncHeight[c]);
    // The locals start at 0 and are cleared before each reuse, so a value that a getter leaves
    // unset is stored as 0 and not as a leftover from the driving figures.
    int32_t a = 0, b = 0, d = 0, e = 0;
    GetDriveFPSValue(c, &a, &b, &d, &e);
    r->fps.driveCapFPS[c] = Low(a);
    r->fps.driveEncFPS[c] = Low(b);
    t.timelapseDriveCapFPS[c] = Low(d);
    t.timelapseDriveEncFPS[c] = Low(e);
    a = b = d = e = 0;
    GetParkFPSValue(c, &a, &b, &d, &e);
    r->fps.parkCapFPS[c] = Low(a);
    r->fps.parkEncFPS[c] = Low(b);
    t.timelapseParkCapFPS[c] = Low(d);
    t.timelapseParkEncFPS[c] = Low(e);
    t.timelapseDrivePlayFPS[c] = Low(GetDriveTimelapsePlayFPSValue(c));
    t.timelapseParkPlayFPS[c] = Low(GetParkTimelapsePlayFPSValue(c));
    int32_t g = 0, p = 0;
    GetDriveTimelapseGOP_P_Value(c, &g, &p);
    t.timelapseDriveGOP[c] = Low(g);
    t.timelapseDrivePCnt[c] = Low(p);
    g = p = 0;
    GetParkTimelapseGOP_P_Value(c, &g, &p);
    t.timelapseParkGOP[c] = Low(g);
    t.timelapseParkPCnt[c] = Low(p);
  }

  InitMotion(r);

  r->memoryManage = 0;
  int32_t bitrates[4] = {0, 0, 0, 0};
  GetRecordVideoBitrateValue(bitrates);
  r->bitrate.driveFrontBitrate = bitrates[0];
  r->bitrate.driveRearBitrate = bitrates[1];
  r->bitrate.parkFrontBitrate = bitrates[2];
  r->bitrate.parkRearBitrate = bitrates[3];

  // The getter takes a flat array, six kinds times four channels making 24 numbers. The present
  // sizes are copied in first, so entries it does not write come back unchanged. A change to the
  // structure's size stops the build at the assertion.
  int32_t sizes[24];
  static_assert(sizeof sizes == sizeof r->fixedSize, "six kinds of four channels");
  std::memcpy(sizes, &r->fixedSize, sizeof sizes);
  // The channel count is the rear cameras plus one for the front, so two rear cameras ask for 3.
  GetRecordFixedSize(r->fixedSizeSelect, r->rearTotal + 1, sizes);
  std::memcpy(&r->fixedSize, sizes, sizeof sizes);

  GetMemorySpaceAssignRatio(info->sdReady, r->sdRatio);
  t.timelapseDriveDuration = GetDriveTimelapseDurationValue(r->fileDuration);
  t.timelapseParkDuration = GetParkTimelapseDurationValue(r->fileDuration);

  LogConfiguration(r);
  r->fixedEnable = 1;
  LogRatios(r);

  CORREX_PIP& pip = r->pip;
  // Uses the total as it stands after the parking rule, not the raw survey.
  pip.pipType = Low(GetPIPTypeValue(r->rearTotal));
  pip.pipPosition = Low(GetPIPPosValue());
  // liveOnly picks the layout. At 0 it depends on whether a rear camera is present; above 0 the
  // live-only layout is fetched with 0, whatever the number; below 0 the number itself is passed
  // on, so -2 arrives as -2, and the type from the settings is replaced by 3.
  if (liveOnly == 0 && r->rearTotal > 0) {
    GetPipPositionValue(r->rearTotal, &pip.front, pip.rear, r->recordMode);
  } else if (liveOnly == 0) {
    GetPipDefaultPositionValue(0, &pip.front, pip.rear);
  } else if (liveOnly > 0) {
    GetPipLiveOnlyPositionValue(0, &pip.front, pip.rear);
  } else {
    GetPipLiveOnlyPositionValue(liveOnly, &pip.front, pip.rear);
    pip.pipType = 3;
  }

  r->tempOn = info->tempDisplay;
  // Bits are set or cleared one at a time, so those outside the table survive: 0x20 with only
  // setting 60 on becomes 0x21.
  for (const AdasBit& a : kAdasBits) {
    if (GetAdasTypeValue(a.setting) > 0) {
      r->adas = static_cast<uint8_t>(r->adas | a.bit);
    } else {
      r->adas = static_cast<uint8_t>(r->adas & ~a.bit);
    }
  }

  CORREX_ADAS_PARAM& ap = r->adasParam;
  ap.ldwsLeftAngle = GetAdasYroi();
  ap.ldwsRightAngle = GetAdasXroi();
  ap.heightOffset_init = GetAdasRatio();
  ap.vertex_box_vgap = 0;
  ap.vertex_box_hgap = 0;
  // Despite its name this field carries the lane sensitivity setting, and stopngoDebug below
  // carries the car type.
  ap.ldwsDebug = Low(GetLdwsSensitivity());
  ap.bonnetY = 0;
  ap.centerX = 0;
  ap.stopngoDebug = Low(GetAdasCarType());
  r->offReason = 0;

  r->micVolume = Low(AppDevices().micVolume());
  r->micMute = Low(AppDevices().micMute());
  r->speedUnit = Low(GetGpsSpeedTypeValue());
  r->gpsSense = info->gpsSense;
  r->wdr = Low(GetFrontWDRValue());

  // Starting from 0 means night vision stays off in parking if the getter supplies nothing, unless
  // it is forced.
  uint32_t sensor = 0;
  GetSensorSettingValue(0, &sensor);
  NightVision(r, sensor);

  AppDebug(0, "init:%d,liveOnly:%d,pipType:%d,pipPosition:%d,tempOn:%d,adas:%d,offReason:%d,wdr:%d\n", init,
           liveOnly, pip.pipType, pip.pipPosition, r->tempOn, r->adas, r->offReason, r->wdr);
  PrintRearCamInfo(r, 0);

  // Only an init call reads the clock; other calls leave the time stored earlier.
  if (init != 0) AppDevices().rtcTime(&r->rtcTm);
}

}  // namespace

// The mutex is held for the whole fill, device queries included, so other users of the lock wait
// that long. A std::mutex cannot be taken twice by one thread, so do not call this with it held.
void AppRecordInfoInit(int init, int liveOnly) {
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  FillRecordInfo(AppGetRecordInfo(), init, liveOnly);
}

int AppRecordInit() {
  // An answer of 0 counts as running, hence the test for 0 or more. The reset is sent before the
  // record program is started.
  if (AppIsRunning("cormira") >= 0) AppPlayerIPCCommand(IPC_MSG_ID_CORMIRA_RESET);
  // When the record program is not started by this call, the sensor sampling is left alone too.
  // The answer is 1 on both paths, so it does not tell which one was taken.
  if (!AppCallRecordUnlessRunning()) return 1;
  uint32_t sensor = 0;
  GetSensorSettingValue(0, &sensor);
  // Passes the same top byte of the sensor value that NightVision reads.
  AppDevices().userDataStart(APP_USERDATA_RATE, static_cast<int>(sensor >> 24), AppRecordUserDataCallBack);
  return 1;
}

// Repeats the bare survey without the parking rule in FillRecordInfo, so cameras wiped there show
// up again after this call.
void AppCheckRearCam() {
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  CheckRearCam(AppGetRecordInfo(), GetBlackBoxAppInfo());
}

int AppInitRearCam() {
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  ResetRearSurvey(AppGetRecordInfo(), GetBlackBoxAppInfo());
  return 0;
}

// A count from 0 to 3, not just a yes or no.
uint8_t AppIsRearCam() { return AppGetRecordInfo()->rearTotal; }

// Comes from the application info, in a field the survey here does not write, so it need not agree
// with AppIsRearCam.
uint8_t AppIsRearCamConnect() { return GetBlackBoxAppInfo()->rearConnect; }

void AppPrintRearCamInfo(int level) { PrintRearCamInfo(AppGetRecordInfo(), level); }

// Refreshes the motion block alone and leaves the rest of the record info as it is.
void AppInitMotion() {
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  InitMotion(AppGetRecordInfo());
}

void AppDisableGPSEcho() {
  // The receiver's line must not echo what it receives. Run without a
  // shell; the line is logged as the command reads.
  static const char* const kArgs[] = {"stty", "-F", "/dev/ttyS4", "-echo", "-echoe", "-echok", "-echoctl", "-echoke"};
  // One pass builds both forms: the joined text for the log and the separate words that are run.
  std::string text;
  std::vector<std::string> argv;
  for (const char* a : kArgs) {
    text += (text.empty() ? "" : " ") + std::string(a);
    argv.emplace_back(a);
  }
  AppDebug(0, "Disable GPS Echo : %s\n", text.c_str());
  // A nonzero result is only logged; the caller gets no sign of it.
  int rc = bb::board::Run(argv);
  if (rc != 0) AppDebug(-1, "Disable GPS Echo : stty ended with %d\n", rc);
}
