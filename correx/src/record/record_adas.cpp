// Driver assistance while recording: the engine's scale and start/stop
// commands (drive recordings only), the region moves and the warnings
// passed on to corvad.
#include "ipc/ipc_ids.h"
#include "media/record_media.h"
#include "record/record_shared.h"
#include "record/record_thread.h"
#include "record/record_thread_handlers.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_log.h"
#include "record_msg.h"

bool RecordUiAdasScale(const SYSTEM_MESSAGE& msg) {
  RecordSetAdasScale(msg.id);
  return true;
}

bool RecordUiAdasStartStop(const SYSTEM_MESSAGE& msg) {
  RecordSetAdasStartStop(msg.id);
  return true;
}

// The current record is handed to the engine before the front region is moved. The rear command
// below does the move alone.
bool RecordUiAdasFrontRegion(const SYSTEM_MESSAGE&) {
  CORREX_INFO i = RecordInfoSnapshot();
  RECORD_VVR_ExtAdasConfig(&i);
  RecordAdasMove(0);
  return true;
}

bool RecordUiAdasRearRegion(const SYSTEM_MESSAGE&) {
  RecordAdasMove(1);
  return true;
}

int RecordSetAdasScale(int id) {
  CORREX_INFO i = RecordInfoSnapshot();
  if (i.recordStatus == 1 && i.recordMode == 0) {
    RECORD_LOG(4, id == RECORD_MSG_ID_CORREX_ENCODING_LDWS_SCALE ? "RecordSetAdasScale : LDWS\n"
                                                                 : "RecordSetAdasScale : Stop&Go\n");
  } else {
    RECORD_LOG(0, "RecordSetAdasScale : To change ADAS scaler size is possible in DRIVE mode.\n");
  }
  return 0;
}

// Translates a message id into the engine's type: 1 and 2 start and stop LDWS, 3 and 4 do the same
// for Stop&Go, and 0 stops ADAS. Outside a drive recording (status 1, mode 0), and for an unknown
// id, it logs and returns 0 without calling the engine.
int RecordSetAdasStartStop(int id) {
  CORREX_INFO i = RecordInfoSnapshot();
  if (!(i.recordStatus == 1 && i.recordMode == 0)) {
    RECORD_LOG(0, "RecordSetAdasStartStop : To change ADAS start/stop is possible in DRIVE mode. type:%d\n", id);
    return 0;
  }
  int type;
  switch (id) {
    case RECORD_MSG_ID_CORREX_ENCODING_LDWS_START:
      type = 1;
      RECORD_LOG(1, "RecordSetAdasStartStop : LDWS start\n");
      break;
    case RECORD_MSG_ID_CORREX_ENCODING_LDWS_STOP: type = 2; break;
    case RECORD_MSG_ID_CORREX_ENCODING_STOPNGO_START: type = 3; break;
    case RECORD_MSG_ID_CORREX_ENCODING_STOPNGO_STOP: type = 4; break;
    case RECORD_MSG_ID_CORREX_ENCODING_ADAS_STOP:
      type = 0;
      RECORD_LOG(1, "RecordSetAdasStartStop : adas stop\n");
      break;
    default:
      RECORD_LOG(0, "RecordSetAdasStartStop : type error:%d\n", id);
      return 0;
  }
  return RECORD_VVR_SetAdasStartStop(type);
}

int RecordAdasMove(int channel) {
  int vertical, horizontal, save;
  {
    auto lock = RecordContextLock();
    const CORREX_ADAS_PARAM& a = RecordCtx().info.adasParam;
    // ldwsRightAngle is used as the vertical value and ldwsLeftAngle as the horizontal one,
    // whatever their names suggest. The three values are copied under the lock, which is released
    // before the engine is called.
    vertical = a.ldwsRightAngle;
    horizontal = a.ldwsLeftAngle;
    save = a.regionMove;
  }
  RECORD_LOG(1, "ch(%d) ver(%d), hori (%d) \n", channel, vertical, horizontal);
  int rc = RECORD_VVR_ExtAdasMoveRegion(channel, vertical, horizontal, save, 1);
  // regionMove works as a one-time request: it is cleared once the move has been passed on,
  // whatever the result, so the next move does not save again unless the flag is set anew.
  if (save) WithInfo([](CORREX_INFO& i) { i.adasParam.regionMove = 0; });
  return rc;
}

int RecordADASCall(int kind, int value) {
  if (kind < 1 || kind > 6) return 0;
  RECORD_LOG(1, "ADAS CALL (%d)(%d)\n", kind, value);
  // Kinds 1 to 6 map onto six consecutive ids, so kind 3 sends the LDWS id plus 2. The ids must
  // therefore stay consecutive and in the order of the kinds.
  return RecordAppIPCParamCommand(IPC_MSG_ID_CORVAD_ADAS_LDWS + kind - 1, value);
}

int RecordAdasReport(int value, int channel) {
  return RecordAppIPC2ParamCommand(IPC_MSG_ID_CORVAD_ENCODING_ADAS_UPDATE, value, channel);
}
