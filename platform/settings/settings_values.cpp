// Getters that turn stored levels into the values the programs use, and
// the getters and setters that take an argument (a mode, a channel, a
// kind). Every argument is checked against its table before it is used.
#include <cstring>

#include "settings/settings.h"
#include "settings/settings_catalogue.h"
#include "settings/settings_values.h"

using namespace bb::settings;

namespace {

// Taking the array by reference makes N the true length, so a bound written with Count follows its
// table when entries are added, and a plain pointer will not compile.
template <typename T, size_t N>
constexpr int Count(const T (&)[N]) {
  return static_cast<int>(N);
}

bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Null is allowed here and in Put, so a caller may pass null for the outputs it does not want.
void Zero(int32_t* p) {
  if (p != nullptr) *p = 0;
}

void Put(int32_t* p, int32_t v) {
  if (p != nullptr) *p = v;
}

SETTING_PIP_RECT Full() { return {0, 0, kScreenW, kScreenH, 1, 0, 0, 0, 0}; }
SETTING_PIP_RECT Off() { return {0, 0, 0, 0, 0, 0, 0, 0, 0}; }
// The small picture in corner pos: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
SETTING_PIP_RECT Inset(int pos) {
  return {(pos & 1) ? kScreenW / 2 : 0, (pos & 2) ? kScreenH / 2 : 0, kScreenW / 2, kScreenH / 2, 1, 0, 1, 0, 0};
}
// Picture i of the four-way split, counted left to right and then down: 0 is top left, 3 is bottom
// right. The geometry equals Inset's; only the seventh value differs, 1 there and 0 here.
SETTING_PIP_RECT Quarter(int i) {
  return {(i & 1) ? kScreenW / 2 : 0, (i & 2) ? kScreenH / 2 : 0, kScreenW / 2, kScreenH / 2, 1, 0, 0, 0, 0};
}

// The pictures of the stored layout for rearNum rear cameras.
void Layout(int rearNum, SETTING_PIP_RECT* front, SETTING_PIP_RECT rear[3]) {
  int type = Value(PipType);
  int pos = Value(PipPos);
  *front = Off();
  // Every picture is switched off first, so each case below sets only what it shows. All three
  // rear entries are written whatever rearNum is, so the array needs room for three.
  for (int i = 0; i < 3; ++i) rear[i] = Off();
  // Without a rear camera the stored type is ignored; otherwise "rear only" would leave the screen
  // with no picture.
  if (rearNum <= 0) {
    *front = Full();
    return;
  }
  switch (type) {
    case 0:  // front, rear in the corner
      *front = Full();
      // Position 3 gives a 240 x 160 picture at (240, 160). Only the first rear camera is shown in
      // the types that name one.
      rear[0] = Inset(pos);
      break;
    case 1:  // rear, front in the corner
      rear[0] = Full();
      *front = Inset(pos);
      break;
    case 2:  // front only
      *front = Full();
      break;
    case 3:  // rear only
      rear[0] = Full();
      break;
    default:  // every camera in its quarter
      *front = Quarter(0);
      // Picture 0 belongs to the front camera, so rear camera i takes picture i + 1. With two rear
      // cameras the bottom right quarter stays off.
      for (int i = 0; i < rearNum && i < 3; ++i) rear[i] = Quarter(i + 1);
      break;
  }
}

// Makes a stored level usable as a table index: a value outside 0..max becomes 0. The caller
// passes the last index of its table as max, so the two must change together.
int Level(Row row, int max) {
  int v = Value(row);
  return In(v, 0, max) ? v : 0;
}

}  // namespace

// ---- recording ----

int GetRecordVideoBitrateValue(int32_t* bitrates) {
  if (bitrates == nullptr) return SETTING_ERROR;
  // Copies one row of four rates, so the caller's array needs four entries: definition 1 gives
  // 6000000, 4000000, 6000000, 4000000.
  std::memcpy(bitrates, kBitrates[Level(RecDefinition, 2)], sizeof kBitrates[0]);
  return 0;
}

// Fills a table of 6 file kinds by 4 channels, 24 values, which the caller must have room for.
// Only select 0 is accepted. With 3 channels, sizes[0] to sizes[2] become 189235200 and sizes[3]
// stays 0; the event sizes start at sizes[4].
int GetRecordFixedSize(int select, int channels, int32_t* sizes) {
  if (sizes == nullptr || select != 0 || !In(channels, 1, 4)) return SETTING_ERROR;
  std::memset(sizes, 0, 6 * 4 * sizeof(int32_t));
  for (int kind = 0; kind < 6; ++kind) {
    for (int c = 0; c < channels; ++c) sizes[kind * 4 + c] = kFixedSizes[channels][kind];
  }
  return 0;
}

// Always clears two entries but fills only the first. Having no card is not an error: the answer
// is 0 with every ratio and enable flag left at zero.
int GetMemorySpaceAssignRatio(int cards, SETTING_SD_RATIO* ratios) {
  if (ratios == nullptr) return SETTING_ERROR;
  std::memset(ratios, 0, 2 * sizeof(SETTING_SD_RATIO));
  if (cards <= 0) return 0;  // no usable first card: nothing may be recorded
  const int32_t* r = kRatios[Level(MemoryAssign, 2)];
  SETTING_SD_RATIO& sd = ratios[0];
  // The order follows the columns of kRatios: assignment 1 gives drive 30, park 50, event 20 and
  // manual 0. Manual files are limited by number instead, through numManual.
  sd.ratioDrive = r[0];
  sd.ratioPark = r[1];
  sd.ratioEvent = r[2];
  sd.ratioManual = r[3];
  sd.numManual = kManualFiles;
  sd.infEnable = sd.evtEnable = sd.parkEnable = sd.userEnable = 1;
  return 0;
}

// Capture, drive and park share one size per camera: 1920 x 1080 for channel 0, 1280 x 720 for
// channels 1 to 3. A bad channel clears the outputs as well as failing, so a caller that ignores
// the result reads zeros.
int GetCameraResolution(int ch, int32_t* capW, int32_t* capH, int32_t* drvW, int32_t* drvH,
                        int32_t* prkW, int32_t* prkH) {
  if (!In(ch, 0, 3)) {
    for (int32_t* p : {capW, capH, drvW, drvH, prkW, prkH}) Zero(p);
    return SETTING_ERROR;
  }
  const int32_t* size = ch == 0 ? kFrontSize : kRearSize;
  for (int32_t* p : {capW, drvW, prkW}) Put(p, size[0]);
  for (int32_t* p : {capH, drvH, prkH}) Put(p, size[1]);
  return 0;
}

// Shared by the drive and park getters, which therefore give the same rates. The order of out must
// match kFps: 30, 30, 15, 1. A bad channel writes zeros.
static int Fps(int ch, int32_t* cap, int32_t* enc, int32_t* tlCap, int32_t* tlEnc) {
  bool ok = In(ch, 0, 3);
  int32_t* out[4] = {cap, enc, tlCap, tlEnc};
  for (int i = 0; i < 4; ++i) Put(out[i], ok ? kFps[i] : 0);
  return ok ? 0 : SETTING_ERROR;
}

int GetDriveFPSValue(int ch, int32_t* cap, int32_t* enc, int32_t* tlCap, int32_t* tlEnc) {
  return Fps(ch, cap, enc, tlCap, tlEnc);
}

int GetParkFPSValue(int ch, int32_t* cap, int32_t* enc, int32_t* tlCap, int32_t* tlEnc) {
  return Fps(ch, cap, enc, tlCap, tlEnc);
}

int GetDriveTimelapsePlayFPSValue(int ch) { return In(ch, 0, 3) ? kTimelapsePlayFps : SETTING_ERROR; }
int GetParkTimelapsePlayFPSValue(int ch) { return In(ch, 0, 3) ? kTimelapsePlayFps : SETTING_ERROR; }

static int Gop(int ch, int32_t* gop, int32_t* pcnt) {
  bool ok = In(ch, 0, 3);
  Put(gop, ok ? kTimelapseGop : 0);
  Put(pcnt, ok ? kTimelapsePCount : 0);
  return ok ? 0 : SETTING_ERROR;
}

int GetDriveTimelapseGOP_P_Value(int ch, int32_t* gop, int32_t* pcnt) { return Gop(ch, gop, pcnt); }
int GetParkTimelapseGOP_P_Value(int ch, int32_t* gop, int32_t* pcnt) { return Gop(ch, gop, pcnt); }

// Needs room for 11 entries. The table is copied first, then the four lengths that have their own
// rows replace the copied ones, converted from seconds to ms: a stored 30 becomes 30000.
static void FileDurations(int32_t* fileDuration) {
  if (fileDuration == nullptr) return;
  std::memcpy(fileDuration, kFileDurations, sizeof kFileDurations);
  fileDuration[0] = Value(DriveFileSeconds) * 1000;
  fileDuration[2] = Value(PreEventSeconds) * 1000;
  fileDuration[3] = Value(EventSeconds) * 1000;
  fileDuration[6] = Value(ParkFileSeconds) * 1000;
}

// The array receives the normal file lengths, while the return value is the time-lapse length in
// seconds, taken from the table and not from the stored row: 60000 / 1000 = 60. A null array still
// gets this answer.
int GetDriveTimelapseDurationValue(int32_t* fileDuration) {
  FileDurations(fileDuration);
  return kFileDurations[0] / 1000;
}

int GetParkTimelapseDurationValue(int32_t* fileDuration) {
  FileDurations(fileDuration);
  return kFileDurations[6] / 1000;
}

// One rear level serves all three rear cameras. Level 2 gives parameters 6 and 10; level 0 gives
// zeros and also clears rearMotionEnable.
int GetMotionThresoldValue(SETTING_MOTION* motion) {
  if (motion == nullptr) return SETTING_ERROR;
  std::memset(motion, 0, sizeof *motion);
  int front = Level(FrontMotion, 3);
  int rear = Level(RearMotion, 3);
  motion->frontMotionSense = static_cast<uint8_t>(front);
  motion->frontMotionParam[0] = kMotionParams[front][0];
  motion->frontMotionParam[1] = kMotionParams[front][1];
  motion->rearMotionEnable = rear > 0 ? 1 : 0;
  for (int i = 0; i < 3; ++i) {
    motion->rearMotionSense[i] = static_cast<uint8_t>(rear);
    motion->rearMotionParam[i][0] = kMotionParams[rear][0];
    motion->rearMotionParam[i][1] = kMotionParams[rear][1];
  }
  return 0;
}

// Packs the night vision level into the top byte, so level 1 reads 0x01000000. Only channel 0 has
// a value; the others get 0 and an error.
int GetSensorSettingValue(int ch, uint32_t* value) {
  if (value == nullptr) return SETTING_ERROR;
  *value = 0;
  if (ch != 0) return SETTING_ERROR;
  *value = static_cast<uint32_t>(Value(NightVision) & 0xff) << 24;
  return 0;
}

// Any G-sensor level above 0 counts as 1 here; the level itself is lost.
int GetDriveModeValue() { return Value(GSensorDrive) > 0 ? 1 : 0; }
int GetParkModeValue() { return Value(ParkType); }

// ---- picture in picture ----

int GetPIPTypeValue(int rearNum) { return In(rearNum, 0, 3) ? Value(PipType) : SETTING_ERROR; }

int GetPipPositionValue(int rearNum, SETTING_PIP_RECT* front, SETTING_PIP_RECT* rear, int mode) {
  if (front == nullptr || rear == nullptr || !In(rearNum, 0, 3)) return SETTING_ERROR;
  Layout(rearNum, front, rear);
  return 0;
}

int GetPipDefaultPositionValue(int rearNum, SETTING_PIP_RECT* front, SETTING_PIP_RECT* rear) {
  if (front == nullptr || rear == nullptr) return SETTING_ERROR;
  *front = Full();
  for (int i = 0; i < 3; ++i) rear[i] = Off();
  return 0;
}

int GetPipLiveOnlyPositionValue(int liveOnly, SETTING_PIP_RECT* front, SETTING_PIP_RECT* rear) {
  if (front == nullptr || rear == nullptr) return SETTING_ERROR;
  // Negative numbers select a rear camera: -1 is rear[0], -2 is rear[1], -3 is rear[2]. Zero and
  // above select the front, and -4 gives camera 3, which is refused below.
  int camera = liveOnly < 0 ? -liveOnly - 1 : -1;  // -1: the front camera alone
  if (camera > 2) return SETTING_ERROR;
  *front = camera < 0 ? Full() : Off();
  for (int i = 0; i < 3; ++i) rear[i] = i == camera ? Full() : Off();
  return 0;
}

int GetPipRectValue(int rearNum, SETTING_RECT* rects) {
  if (rects == nullptr || !In(rearNum, 0, 3)) return SETTING_ERROR;
  SETTING_PIP_RECT front, rear[3];
  Layout(rearNum, &front, rear);
  // Only rearNum entries are written, none for 0. A camera the layout does not show gets an
  // all-zero rectangle.
  for (int i = 0; i < rearNum; ++i) rects[i] = {rear[i].startx, rear[i].starty, rear[i].width, rear[i].height};
  return 0;
}

// Tells where a small picture would go in a given corner, without reading or changing the stored
// position. Position 1 gives (240, 0) with size 240 x 160.
int GetTargetPipRectValue(int rearNum, int position, SETTING_RECT* rect) {
  if (rect == nullptr || !In(rearNum, 0, 3) || !In(position, 0, 3)) return SETTING_ERROR;
  SETTING_PIP_RECT r = Inset(position);
  *rect = {r.startx, r.starty, r.width, r.height};
  return 0;
}

// ---- sound and display ----

int GetSpeakerVolumeValue() { return kSpeakerByLevel[Level(SpeakerVolume, 2)]; }
int GetSpeakerDefaultVolumeValue() { return kSpeakerByLevel[kSettings[SpeakerVolume].def]; }
// These are the finer test levels, not the stored ones: level 2 is volume 40 here but 100 in
// GetSpeakerVolumeValue.
int GetSpeakerVolumeValueParam(int level) {
  return In(level, 0, Count(kSpeakerTest) - 1) ? kSpeakerTest[level] : SETTING_ERROR;
}
int GetSpeakerMaxVolume() { return kSpeakerMax; }

int SetSpeakerVolumeStep(int step) {
  const int levels = kSettings[SpeakerVolume].max + 1;
  // The remainder of a negative number is negative in C++, so levels is added before the second
  // remainder. With three levels, a step of -1 from 0 gives (-1 + 3) % 3 = 2, and +1 from 2 wraps
  // to 0.
  int next = ((Value(SpeakerVolume) + step) % levels + levels) % levels;
  SetValue(SpeakerVolume, next);
  return next;
}

int GetMicVolumeValue() { return kMicByLevel[Level(MicVolume, 2)]; }
int GetLCDBrightnessValue() { return kBrightnessByLevel[Level(LcdBrightness, 2)]; }
int GetLCDBrightnessDefaultValue() { return kBrightnessByLevel[kSettings[LcdBrightness].def]; }
int GetLCDBrightnessValueParam(int level) {
  return In(level, 0, Count(kBrightnessByLevel) - 1) ? kBrightnessByLevel[level] : SETTING_ERROR;
}
int GetLcdOffTimeDurationValue(int parkMode) { return kLcdOffTimes[Level(LcdOffTime, 3)]; }

// Returns int rather than Row so that -1 can mean an unknown mode; callers must test for it before
// the cast or before indexing kSettings.
static int LedRow(int mode) { return mode == 0 ? SecurityLedDrive : mode == 1 ? SecurityLedPark : -1; }

int GetSecurityLedValue(int mode) {
  int row = LedRow(mode);
  return row < 0 ? SETTING_ERROR : Value(static_cast<Row>(row));
}
int SetSecurityLedValue(int mode, int value) {
  int row = LedRow(mode);
  return row < 0 ? SETTING_ERROR_ID : SetValue(static_cast<Row>(row), value);
}
int GetSecurityLedDefaultValue(int mode) {
  int row = LedRow(mode);
  return row < 0 ? SETTING_ERROR : kSettings[row].def;
}

// One stored value answers for every valid pair; the arguments are only checked.
int GetEventSoundValue(int drive, int kind) {
  return In(drive, 0, 1) && In(kind, 1, 4) ? Value(EventSound) : SETTING_ERROR;
}

// ---- supply, temperature, G-sensor ----

float GetLowBatteryVoltageValue(int voltageType) {
  // Anything other than 24 is treated as a 12 V system. Level 1 cuts off at 11.9 V or 23.9 V.
  const float* table = voltageType == 24 ? kCutoff24 : kCutoff12;
  return table[Level(LowBatteryVoltage, 3)];
}

// Level 4 answers 0, which means no limit rather than an immediate stop.
int GetParkOffTimeValue() { return kParkOffTimes[Level(ParkOffTime, 4)]; }

int GetHighTempValue(int32_t* thresholds) {
  if (thresholds == nullptr) return SETTING_ERROR;
  std::memcpy(thresholds, kHighTemp, sizeof kHighTemp);
  return 0;
}

// Returns the level and writes the trigger, the same on all three axes. Level 2 gives 384 counts
// (1.5 g) for mode 0 and 256 (1 g) for mode 1. An unknown mode writes 0 and returns SETTING_ERROR.
int GetGSesorSensitivityValue(int mode, int* triggerX, int* triggerY, int* triggerZ) {
  int counts = 0;
  int level = SETTING_ERROR;
  if (In(mode, 0, 1)) {
    level = Level(mode == 0 ? GSensorDrive : GSensorPark, 3);
    counts = (mode == 0 ? kGsensorDrive : kGsensorPark)[level];
  }
  for (int* p : {triggerX, triggerY, triggerZ}) {
    if (p != nullptr) *p = counts;
  }
  return level;
}

// ---- time ----

int GetTimeZoneValue() {
  // Summer time adds an hour to the zone's offset: index 30 gives 32400, or 36000 with it on.
  return kTimeZones[Level(TimeZone, Count(kTimeZones) - 1)] + (Value(SummerTime) > 0 ? 3600 : 0);
}

int GetTimeZoneListValue(int index) {
  return In(index, 0, Count(kTimeZones) - 1) ? kTimeZones[index] : SETTING_ERROR;
}

// Finds the index for an exact standard offset. An offset that includes summer time matches a
// different zone: 36000 gives index 32, not 30.
int CompareTimeZoneValue(int offsetSeconds) {
  for (int i = 0; i < Count(kTimeZones); ++i) {
    if (kTimeZones[i] == offsetSeconds) return i;
  }
  return SETTING_ERROR;
}

// ---- driver assistance ----

static int AdasRow(int id) {
  // The ids have gaps, so they are mapped one by one; an unlisted id gives -1, which both callers
  // turn into an error.
  switch (id) {
    case 60: return AdasLdws;
    case 61: return AdasFvsa;
    case 62: return AdasFcws;
    case 80: return AdasRcws;
    case 83: return AdasTlds;
    case 86: return AdasPcws;
  }
  return -1;
}

int GetAdasTypeValue(int id) {
  int row = AdasRow(id);
  return row < 0 ? SETTING_ERROR : Value(static_cast<Row>(row));
}

int SetAdasTypeValue(int id, int on) {
  int row = AdasRow(id);
  return row < 0 ? SETTING_ERROR_ID : SetValue(static_cast<Row>(row), on);
}

int GetAdasLDWSSensitivityValue(int* left, int* right) {
  if (left != nullptr) *left = Value(AdasLdwsSenseLeft);
  if (right != nullptr) *right = Value(AdasLdwsSenseRight);
  return 0;
}

int SetAdasLDWSSensitivityValue(int left, int right) {
  // Both or neither.
  if (!InRange(AdasLdwsSenseLeft, left) || !InRange(AdasLdwsSenseRight, right)) return SETTING_ERROR_RANGE;
  SetValue(AdasLdwsSenseLeft, left);
  SetValue(AdasLdwsSenseRight, right);
  return 0;
}

// Packs both sides into one byte, left in the high four bits: left 3 and right 2 give 0x32.
int GetLdwsSensitivity() { return (Value(AdasLdwsSenseRight) & 15) | ((Value(AdasLdwsSenseLeft) & 15) << 4); }

// Kinds count from 1 and the tables from 0, hence kind - 1, here and in the next two getters.
int GetAdasAudioAlarm(int kind) { return In(kind, 1, 5) ? kAdasAudio[kind - 1] : SETTING_ERROR; }
int GetAdasDisplayAlarm(int kind) { return In(kind, 1, 5) ? kAdasDisplay[kind - 1] : SETTING_ERROR; }
int GetAdasLEDAlarm(int kind) { return In(kind, 1, 5) ? kAdasLed[kind - 1] : SETTING_ERROR; }

// ---- speed cameras ----

// Speed-camera prompts sound at the speaker's volume.
int GetSafecamVolume() { return GetSpeakerVolumeValue(); }

// ---- network views with an argument ----

int GetNetLowBatteryVoltageSettingValue(int voltageType) { return Value(LowBatteryVoltage); }

// Gives the stored level itself, not the trigger counts that GetGSesorSensitivityValue derives
// from it.
int GetNetGSesorSensitivitySettingValue(int mode) {
  return mode == 0 ? Value(GSensorDrive) : mode == 1 ? Value(GSensorPark) : SETTING_ERROR;
}
int SetNetGSesorSensitivitySettingValue(int mode, int value) {
  return mode == 0 ? SetValue(GSensorDrive, value) : mode == 1 ? SetValue(GSensorPark, value) : SETTING_ERROR_ID;
}
int GetNetMotionThresoldSettingValue(int camera) {
  return camera == 0 ? Value(FrontMotion) : camera == 1 ? Value(RearMotion) : SETTING_ERROR;
}
int SetNetMotionThresoldSettingValue(int camera, int value) {
  return camera == 0 ? SetValue(FrontMotion, value) : camera == 1 ? SetValue(RearMotion, value) : SETTING_ERROR_ID;
}
int SettingRemoteValueInRange(const char* field, int value) {
  // The answer is yes or no, not an error code: a null or unknown field gives 0, just like a value
  // out of range.
  if (field == nullptr) return 0;
  for (int r = 0; r < kRowCount; ++r) {
    const SettingDef& d = kSettings[r];
    // Rows without a remote name are skipped, since strcmp must not be given null. The first row
    // with the name decides.
    if (d.remote != nullptr && std::strcmp(d.remote, field) == 0) return InRange(static_cast<Row>(r), value) ? 1 : 0;
  }
  return 0;
}

// The setting holds an index into the list, so an entry added or removed before 30 would shift the
// zones; this stops the build if the default moves.
static_assert(bb::settings::kTimeZones[30] == 32400, "the default zone is +09:00");
