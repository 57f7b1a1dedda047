/*
 * Holds the single RecordContext of the process and the lock that guards its records, and answers
 * questions about the recording state from it. The context is created on first use and shared by
 * the threads that call in. The query functions take the lock themselves and return plain values,
 * while the four pointer getters hand out the live records without locking. The helpers that fill
 * or pack a CORREX_INFO work on the record they are given and leave locking to their caller.
 */
#include "record_context.h"

#include <cstdio>
#include <cstring>

#include "record_log.h"

namespace {

// Recursive, so a thread that already holds the lock can still call RecordIsDrive or
// RecordInfoSnapshot, which lock again; a plain mutex would deadlock there.
std::recursive_mutex g_contextMutex;

RecordContext& MakeContext() {
  static RecordContext ctx;
  return ctx;
}

}  // namespace

RecordContext& RecordCtx() { return MakeContext(); }

// The lock lasts as long as the returned object, so the caller must keep it in a named variable;
// an unnamed result unlocks at the end of the statement.
std::unique_lock<std::recursive_mutex> RecordContextLock() {
  return std::unique_lock<std::recursive_mutex>(g_contextMutex);
}

CORREX_INFO RecordInfoSnapshot() {
  auto lock = RecordContextLock();
  // The copy is made before the lock object is destroyed, so the caller gets a consistent record
  // and can use it unlocked.
  return RecordCtx().info;
}

void RecordSetVersionText(CORREX_INFO* info) {
  // Clearing the whole field first keeps the tail of a longer earlier text out of the record.
  std::memset(info->version, 0, sizeof info->version);
  std::snprintf(info->version, sizeof info->version, "%d.%d%d", kRecordVersion[0], kRecordVersion[1],
                kRecordVersion[2]);
}

// Writes just the fields named below, so the caller has to pass a record that is already zeroed.
void RecordFillStandaloneDefaults(CORREX_INFO* info, bool threeCameras, bool factory) {
  // Channels 1 to 3 are set here; index 0 of these arrays keeps what the caller put there.
  for (int ch = 1; ch < 4; ++ch) {
    info->resolution.captureWidth[ch] = 0;
    info->resolution.captureHeight[ch] = 0;
    info->resolution.driveEncWidth[ch] = 0;
    info->resolution.driveEncHeight[ch] = 0;
    info->resolution.parkEncWidth[ch] = 0;
    info->resolution.parkEncHeight[ch] = 0;
    info->fps.driveCapFPS[ch] = 30;
    info->fps.parkCapFPS[ch] = 30;
    info->timelapse.timelapseDriveCapFPS[ch] = 30;
    info->timelapse.timelapseParkCapFPS[ch] = 30;
    info->timelapse.timelapseDrivePlayFPS[ch] = 30;
    info->timelapse.timelapseParkPlayFPS[ch] = 30;
    info->fps.driveEncFPS[ch] = 1;
    info->fps.parkEncFPS[ch] = 1;
  }
  for (int i = 0; i < 3; ++i) info->rearResolution[i] = -1;
  info->motion.frontMotionSense = 1;
  info->motion.rearMotionSense[0] = 1;
  info->motion.frontMotionParam[0] = 6;
  info->motion.frontMotionParam[1] = 10;
  info->motion.rearMotionParam[0][0] = 10;
  info->motion.rearMotionParam[0][1] = 10;
  info->bitrate.driveFrontBitrate = 7000000;
  info->bitrate.driveRearBitrate = 5000000;
  info->bitrate.parkFrontBitrate = 7000000;
  info->bitrate.parkRearBitrate = 5000000;
  const int32_t drive = threeCameras ? 189235200 : 103219200;
  // Half of the drive size in both cases: 94617600 is half of 189235200, and 51609600 is half of
  // 103219200.
  const int32_t other = threeCameras ? 94617600 : 51609600;
  for (int ch = 0; ch < 4; ++ch) {
    info->fixedSize.fixedDrv[ch] = drive;
    info->fixedSize.fixedEvt[ch] = other;
    info->fixedSize.fixedPark[ch] = other;
    info->fixedSize.fixedUser[ch] = other;
    info->fixedSize.fixedJpeg[ch] = 524288;
  }
  info->userDataRate = 20;
  info->userDataEnable = 0;
  info->fixedEnable = 1;
  CORREX_SD_RATIO& sd = info->sdRatio[0];
  // The four ratios add up to 100: 60 + 20 + 20 + 0.
  sd.ratioDrive = 60;
  sd.ratioPark = 20;
  sd.ratioEvent = 20;
  sd.ratioManual = 0;
  sd.numManual = 10;
  sd.numEventJpeg = 0;
  sd.numUserJpeg = 0;
  sd.infEnable = 1;
  sd.evtEnable = 1;
  sd.parkEnable = 1;
  sd.userEnable = 1;
  sd.ejpegEnable = 0;
  sd.ujpegEnable = 0;
  std::memset(&info->sdRatio[1], 0, sizeof info->sdRatio[1]);
  info->pip.pipType = 0;
  info->pip.pipPosition = 1;
  info->pip.front = CORREX_PIP_RECT{0, 0, 480, 320, 1, 0, 1, 0, 0};
  // The factory picture puts the first rear camera under the front one's
  // right half instead of over it.
  info->pip.rear[0] = factory ? CORREX_PIP_RECT{240, 160, 240, 160, 1, 0, 0, 0, 0}
                              : CORREX_PIP_RECT{240, 0, 240, 160, 1, 0, 0, 0, 0};
  info->micVolume = 100;
  info->micMute = 0;
}

// Volume 100 with mute 1 gives 100 + 256 = 356. The volume must stay within 0 to 255, or its upper
// bits would run into the mute byte.
uint16_t RecordAudioWord(const CORREX_INFO& info) {
  return static_cast<uint16_t>(info.micVolume | (info.micMute << 8));
}

// Each value takes its own byte: 1, 1 and 1 give 1 + 256 + 65536 = 65793.
int RecordImageFlags(const CORREX_INFO& info) {
  return info.nightVision | (info.imageFlag << 8) | (info.wdr << 16);
}

// These pointers lead into the live context, so hold RecordContextLock for as long as one is read
// or written through.
CORREX_INFO* GetRecordInfo() { return &RecordCtx().info; }
USERDATA_RECORD* GetRecordUserData() { return &RecordCtx().userData; }
NETWORK_STREAM_INFO* GetRecordStreamInfo() { return &RecordCtx().stream; }
RECORD_STATUS_VAR* GetRecordStatusVar() { return &RecordCtx().status; }

int RecordIsDrive() {
  auto lock = RecordContextLock();
  return RecordCtx().info.recordMode == 0;
}

int RecordIsRecord() {
  auto lock = RecordContextLock();
  return RecordCtx().info.recordStatus > 0;
}

// The current mode selects which timelapse setting counts: a park timelapse setting has no
// influence while recordMode is 0.
int RecordIsTimelapse() {
  auto lock = RecordContextLock();
  const CORREX_INFO& i = RecordCtx().info;
  return i.recordMode == 0 ? i.timelapse.timelapseDrive != 0 : i.timelapse.timelapsePark != 0;
}

int RecordIsRearCam() {
  auto lock = RecordContextLock();
  const CORREX_INFO& i = RecordCtx().info;
  return i.rearConnect[0] || i.rearConnect[1] || i.rearConnect[2];
}

int RecordGetOffReason() {
  auto lock = RecordContextLock();
  return RecordCtx().info.offReason;
}

int RecordGetBitrate(int rear, int park) {
  auto lock = RecordContextLock();
  const CORREX_BITRATE& b = RecordCtx().info.bitrate;
  if (park) return rear ? b.parkRearBitrate : b.parkFrontBitrate;
  return rear ? b.driveRearBitrate : b.driveFrontBitrate;
}

// Index 0 is the front camera and 1 to 3 share the rear rate. One lock covers both arrays, so they
// describe the same moment.
void RecordTotalChGetBitrate(int32_t drive[4], int32_t park[4]) {
  auto lock = RecordContextLock();
  const CORREX_BITRATE& b = RecordCtx().info.bitrate;
  drive[0] = b.driveFrontBitrate;
  park[0] = b.parkFrontBitrate;
  for (int i = 1; i < 4; ++i) {
    drive[i] = b.driveRearBitrate;
    park[i] = b.parkRearBitrate;
  }
}

void RecordUserDataRateSet(int rate) {
  auto lock = RecordContextLock();
  RecordCtx().info.userDataRate = rate;
}

// Of these fixed answers, RecordFileOpenErrorReport and RecordSetHoldingISP hand their argument
// back unchanged.
int RecordCreateAdasMem() { return 0; }
void* RecordGetAdasMem() { return nullptr; }
int RecordAdasMemUpdate() { return 0; }
int RecordKmsg(const char*) { return 0; }
int RecordCaptureJpeg(int) { return 0; }
int RecordCaptureMemoryJpeg(int) { return 0; }
int RecordFileOpenErrorReport(int error) { return error; }
int RecordSetHoldingISP(int hold) { return hold; }
int Record_get_ahd_debug_mode() { return 0; }

int RecordHDMILiveOn() {
  RECORD_LOG(1, "HDMILiveOn\n");
  return 0;
}

int RecordHDMILiveOff() {
  RECORD_LOG(1, "HDMILiveOff\n");
  return 0;
}
