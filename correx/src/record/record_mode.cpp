// Drive and park changing into each other in place, without a stop, and
// the drive recording set to ready and back to recording.
#include "ipc/ipc_ids.h"
#include "media/record_media.h"
#include "record/record_shared.h"
#include "record/record_thread.h"
#include "record/record_thread_handlers.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_net.h"

namespace {

using ModeChange = int (*)(int);

// Shared body of the mode changes below. The image flags are read under the lock, but the media
// call runs outside it, and the record shows the new mode only once that call has returned.
int ChangeMode(ModeChange change, bool park) {
  int flags;
  {
    auto lock = RecordContextLock();
    // Zero lies before any current wall second, so the first motion after the change passes the
    // once-a-second check in RecordMotionEventCheck.
    RecordCtx().lastMotion = 0;
    flags = RecordImageFlags(RecordCtx().info);
  }
  change(flags);
  CORREX_INFO i = RecordInfoSnapshot();
  // The new mode goes in as the first argument because recordMode in the record is not written
  // until the next step.
  RECORD_VVR_SetBitrate(park ? 1 : 0, &i);
  WithInfo([park](CORREX_INFO& info) {
    info.recordMode = park ? 1 : 0;
    info.eventStatus = 0;
    info.snapshotStatus = 0;
    info.recordStatus = 1;
  });
  return 0;
}

}  // namespace

int RecordChangeDriveToMotion() { return ChangeMode(RECORD_VVR_DriveToMotion, true); }
int RecordChangeDriveToTimelapse() { return ChangeMode(RECORD_VVR_DriveToTimelapse, true); }
int RecordChangeDriveToTimelapseNoSave() { return ChangeMode(RECORD_VVR_DriveToTimelapseNoSave, true); }
int RecordChangeMotionToDrive() { return ChangeMode(RECORD_VVR_MotionToDrive, false); }
int RecordChangeTimelapseToDrive() { return ChangeMode(RECORD_VVR_TimelapseToDrive, false); }

// The time-lapse flag in the own record tells which park recording is being left; the inbox is not
// taken over here, so a changed setting waiting there does not affect the choice.
bool RecordUiParkToDrive(const SYSTEM_MESSAGE&) {
  if (RecordParkIsTimelapse(RecordInfoSnapshot())) {
    RecordChangeTimelapseToDrive();
  } else {
    RecordChangeMotionToDrive();
  }
  RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_PARK_TO_DRIVE_DONE);
  return true;
}

bool RecordUiDriveToPark(const SYSTEM_MESSAGE&) {
  RECORD_NET_HttpSessionKeep(0);
  if (RecordParkIsTimelapse(RecordInfoSnapshot())) {
    RecordChangeDriveToTimelapse();
  } else {
    RecordChangeDriveToMotion();
  }
  RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_DRIVE_TO_PARK_DONE);
  return true;
}

// In a motion park the message is accepted and has no effect.
bool RecordUiParkSaveStart(const SYSTEM_MESSAGE&) {
  if (RecordParkIsTimelapse(RecordInfoSnapshot())) RECORD_VVR_TimelapseSaveStart();
  return true;
}

bool RecordUiClockChange(const SYSTEM_MESSAGE&) {
  RECORD_VVR_ClockChange();
  return true;
}

// Ready keeps recordStatus at 1, so checks for a running recording still pass. The event status is
// left as it is; going back to recording clears it.
bool RecordUiDriveRecordToReady(const SYSTEM_MESSAGE&) {
  RECORD_VVR_Drive_Stop();
  WithInfo([](CORREX_INFO& i) {
    i.recordMode = 0;
    i.snapshotStatus = 0;
    i.recordStatus = 1;
  });
  return true;
}

bool RecordUiDriveReadyToRecord(const SYSTEM_MESSAGE&) {
  RECORD_VVR_Drive_Start();
  WithInfo([](CORREX_INFO& i) {
    i.recordMode = 0;
    i.eventStatus = 0;
    i.snapshotStatus = 0;
    i.recordStatus = 1;
  });
  return true;
}

int RecordClockChange() { return 0; }
