// The status changes of a running recording: drive, park, motion and
// time-lapse, the mode changes with their image tuning, events, JPEG
// captures and motion detection.
#include <cstring>

#include "media/record_media.h"
#include "media/record_media_internal.h"
#include "media/record_media_pipeline.h"
#include "record_context.h"
#include "record_log.h"

namespace {

// Fails with -1 when there is no pipeline handle. Otherwise the seamless flag is set first, so
// that it is in place when the status changes, and the result is that of the status call alone.
int SetStatus(int status, bool seamless) {
  VRKBB_HANDLE h = VvrHandle();
  if (h == nullptr) return -1;
  VRKBB_SetSeamless(h, seamless ? 1 : 0);
  return VRKBB_SetStatus(h, status);
}

// Shared path of the mode commands below. Detection is stopped before the status changes and
// started after it, so RECORD_VVR_MotionToDrive, with motion -1, switches detection off and then
// goes to DRIVE. A failed status change is logged, but detection is still started when motion is
// 1. The return value covers the status change, not the detection calls.
int StatusChange(const char* name, int status, int motion /* 1 start, -1 stop first, 0 none */,
                 bool seamless = true) {
  if (motion < 0) RECORD_VVR_MD_Stop();
  int rc = SetStatus(status, seamless);
  if (rc != 0) VVR_LOG(0, "%s failed ret(%d)\n", name, rc);
  if (motion > 0) RECORD_VVR_MD_Start();
  return rc;
}

// A mode change also changes the image tuning: drive 0 or 2, time-lapse
// park 1 or 3 (2 and 3 with night vision).
void ModeIsp(int imageFlags, bool timelapse) {
  // The flags word packs two bytes: bits 0 to 7 choose the tuning through VvrIspType, bits 16 to
  // 23 go on as the second argument. With 0x00020001 the first is 1 and the second 2.
  VvrSetIsp(VvrIspType(timelapse, imageFlags & 0xff), (imageFlags >> 16) & 0xff);
}

}  // namespace

int RECORD_VVR_Drive_Start() { return StatusChange("RECORD_VVR_Drive_Start", VRKBB_STATUS_DRIVE, 0); }
int RECORD_VVR_Drive_Stop() { return StatusChange("RECORD_VVR_Drive_Stop", VRKBB_STATUS_READY, 0); }
int RECORD_VVR_Park_Start() { return StatusChange("KSRVR_Park_Start", VRKBB_STATUS_PARK, 0); }
int RECORD_VVR_Park_Stop() { return StatusChange("RECORD_VVR_Park_Stop", VRKBB_STATUS_READY, 0); }
// Motion recording uses the same READY status as the stop commands; what sets it apart is that
// detection is started afterwards.
int RECORD_VVR_Motion_Start() { return StatusChange("RECORD_VVR_Motion_Start", VRKBB_STATUS_READY, 1); }
int RECORD_VVR_Motion_Stop() { return StatusChange("RECORD_VVR_Motion_Stop", VRKBB_STATUS_READY, -1); }
int RECORD_VVR_Timelapse_Start() { return StatusChange("RECORD_VVR_Timelapse_Start", VRKBB_STATUS_PARK, 1); }
int RECORD_VVR_Timelapse_Stop() { return StatusChange("RECORD_VVR_Timelapse_Stop", VRKBB_STATUS_READY, 0); }

// In this and the other mode changes the tuning is applied before the status, and it stays applied
// if the status change then fails.
int RECORD_VVR_DriveToMotion(int flags) {
  ModeIsp(flags, false);
  return StatusChange("RECORD_VVR_DriveToMotion", VRKBB_STATUS_READY, 1);
}
int RECORD_VVR_DriveToTimelapse(int flags) {
  ModeIsp(flags, true);
  return StatusChange("RECORD_VVR_DriveToTimelapse", VRKBB_STATUS_PARK, 0);
}
// Differs from RECORD_VVR_DriveToTimelapse only in clearing the seamless flag.
// RECORD_VVR_TimelapseSaveStart sets the flag later without touching the status.
int RECORD_VVR_DriveToTimelapseNoSave(int flags) {
  ModeIsp(flags, true);
  return StatusChange("RECORD_VVR_DriveToTimelapseNoSave", VRKBB_STATUS_PARK, 0, false);
}
int RECORD_VVR_MotionToDrive(int flags) {
  ModeIsp(flags, false);
  return StatusChange("RECORD_VVR_MotionToDrive", VRKBB_STATUS_DRIVE, -1);
}
// Detection is stopped here too, before DRIVE is set, as in RECORD_VVR_MotionToDrive.
int RECORD_VVR_TimelapseToDrive(int flags) {
  ModeIsp(flags, false);
  return StatusChange("RECORD_VVR_TimelapseToDrive", VRKBB_STATUS_DRIVE, -1);
}

int RECORD_VVR_TimelapseSaveStart() {
  VRKBB_HANDLE h = VvrHandle();
  return h ? VRKBB_SetSeamless(h, 1) : -1;
}

int RECORD_VVR_SetSeamless(int on) {
  VRKBB_HANDLE h = VvrHandle();
  return h ? VRKBB_SetSeamless(h, on) : -1;
}

// Turns an event kind into a pipeline status. Kinds 1 and 8 share the EVENT status, but 8 takes no
// picture; kind 2 uses the PARK status. Any non-zero result means that the event did not start,
// and RecordEventStart reports it as a failure.
int RECORD_VVR_EventStart(int kind) {
  VRKBB_HANDLE h = VvrHandle();
  if (h == nullptr) return -1;
  int rc;
  CORREX_INFO i = RecordInfoSnapshot();
  switch (kind) {
    case 1:
      rc = SetStatus(VRKBB_STATUS_EVENT, true);
      // One of the two sdRatio entries with the flag set is enough. The picture is taken only
      // after the status change succeeded, and a failed capture does not fail the event.
      if (rc == 0 && (i.sdRatio[0].ejpegEnable || i.sdRatio[1].ejpegEnable)) {
        VVR_LOG(1, "*** EVENT JPEG ***\n");
        VRKBB_CaptureJpeg(h, VRKBB_JPEG_EVENT);
      }
      break;
    case 2:
      rc = SetStatus(VRKBB_STATUS_PARK, true);
      break;
    case 3:
      rc = SetStatus(VRKBB_STATUS_MANUAL, true);
      if (rc == 0 && (i.sdRatio[0].ujpegEnable || i.sdRatio[1].ujpegEnable)) VRKBB_CaptureJpeg(h, VRKBB_JPEG_USER);
      break;
    case 8:
      rc = SetStatus(VRKBB_STATUS_EVENT, true);
      break;
    default:
      VVR_LOG(0, "Event Start - invalid type:%d\n", kind);
      return -1;
  }
  if (rc != 0) VVR_LOG(0, "RECORD_VVR_EventStart failed ret(%d)\n", rc);
  return rc;
}

int RECORD_VVR_EventStop() { return 0; }
int RECORD_VVR_EventFlush() { return 0; }
int RECORD_VVR_EventGetStatus() { return 0; }

int RECORD_VVR_Pause() {
  VRKBB_HANDLE h = VvrHandle();
  return h ? VRKBB_Pause(h) : -1;
}
int RECORD_VVR_Resume() {
  VRKBB_HANDLE h = VvrHandle();
  return h ? VRKBB_Resume(h) : -1;
}

// Several types share one kind of picture: 7 and 8 are captured like 1, and 4 like 3. The type is
// checked before the handle, so an unsupported one is logged even when no pipeline exists.
int RECORD_VVR_Jpeg_Capture(int type) {
  int kind;
  if (type == 1 || type == 7 || type == 8) {
    kind = VRKBB_JPEG_EVENT;
  } else if (type == 2) {
    kind = VRKBB_JPEG_PARK;
  } else if (type == 3 || type == 4) {
    kind = VRKBB_JPEG_USER;
  } else {
    VVR_LOG(0, "%s (type: %d) - type %d is not supported!\n", __func__, type, type);
    return -1;
  }
  VRKBB_HANDLE h = VvrHandle();
  return h ? VRKBB_CaptureJpeg(h, kind) : -1;
}

// ---- motion detection --------------------------------------------------------------------

int RECORD_VVR_Set_MD_Param(const CORREX_MOTION* motion) {
  // Stores the values without sending them to the pipeline; RECORD_VVR_MD_Start reads mdParam1
  // when it builds its request. The lock keeps that call from seeing a half-written set. motion
  // must not be null.
  std::lock_guard<std::mutex> lock(Vvr().mu);
  VVR_LOG(1, "Set_MD_Param - Start. Ch0:%d/%d/%d\n", motion->frontMotionSense, motion->frontMotionParam[0],
          motion->frontMotionParam[1]);
  Vvr().mdParam1[0] = motion->frontMotionParam[0];
  Vvr().mdParam2[0] = motion->frontMotionParam[1];
  for (int r = 0; r < 3; r++) {
    VVR_LOG(1, "Set_MD_Param - Start. Rear%d:%d/%d/%d\n", r, motion->rearMotionSense[r], motion->rearMotionParam[r][0],
            motion->rearMotionParam[r][1]);
    // Index 0 belongs to the front camera, so rear r goes to r + 1 and rear 2 ends at index 3.
    Vvr().mdParam1[r + 1] = motion->rearMotionParam[r][0];
    Vvr().mdParam2[r + 1] = motion->rearMotionParam[r][1];
  }
  return 0;
}

int RECORD_VVR_MD_Start() {
  VRKBB_ADAS_CONTROL c;
  {
    std::lock_guard<std::mutex> lock(Vvr().mu);
    std::memset(&c, 0, sizeof c);
    // The four channels differ only in mdParam1. The memset before leaves the remaining fields of
    // the control at zero.
    for (int ch = 0; ch < 4; ch++) c.motion[ch] = {1, Vvr().mdParam1[ch], 10};
    Vvr().adas = c;
  }
  // The lock is already released here. The call works on the local copy, so a change of Vvr().adas
  // by another thread cannot alter the request being sent.
  VRKBB_HANDLE h = VvrHandle();
  return h ? VRKBB_AdasControl(h, &c) : -1;
}

// Sends a control that is zero throughout, so its other fields are cleared along with the motion
// entries. The stored copy is replaced even when there is no handle and -1 is returned.
int RECORD_VVR_MD_Stop() {
  VRKBB_ADAS_CONTROL c;
  std::memset(&c, 0, sizeof c);
  {
    std::lock_guard<std::mutex> lock(Vvr().mu);
    Vvr().adas = c;
  }
  VRKBB_HANDLE h = VvrHandle();
  return h ? VRKBB_AdasControl(h, &c) : -1;
}

int RECORD_VVR_ClockChange() { return 0; }
int RECORD_VVR_RecParkEvtTypeIsAI() { return 0; }
