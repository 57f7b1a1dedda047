/*
 * Keeps the player's status record and turns queued messages into playback actions. ReceiveThread
 * takes one message at a time and hands it to PlayerHandleMessage, which updates the record, calls
 * the PLAYER_VP functions and reports the record to corvis. Timers follow the same path: their
 * callback posts a message, and TimerMessage does the work on the receive thread. Fast forward and
 * rewind are built from such timers, as single jumps followed by normal play. PlayerInit has to
 * run before the first PlayerPlay, and PlayerDestroy joins the thread before it stops the play.
 */
#include "player_ipc.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "board/board.h"
#include "ipc/ids_cormira.h"
#include "ipc/ids_corvad.h"
#include "ipc/ids_corvis.h"
#include "player_log.h"
#include "player_paths.h"
#include "player_vp.h"
#include "timer/timer.h"

namespace {

constexpr int kVersion[3] = {0, 2, 0};
constexpr int kCaptureQuality = 70;

// playStatus is 0 stopped, 1 playing, 2 paused. errorStatus is 1 after a missing file and 2 after
// a player failure.
CORMIRA_INFO g_info;
// The request's paths, kept beside the status (whose paths stay empty).
char g_paths[4][64];
int g_pathCount = 0;
int g_exitMode = 1;
// The end-of-file report goes out once per play request.
bool g_eofReported = false;
// Tested between messages, so a thread blocked on the queue notices a change after the next
// message arrives.
std::atomic<bool> g_threadRun{false};
std::thread g_thread;

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

bool Exists(const char* path) {
  struct stat st;
  return ::stat(bb::board::Path(path).c_str(), &st) == 0;
}

int32_t Word(const IPC_MESSAGE& m) {
  int32_t v = 0;
  IpcCopyPayload(m, &v, sizeof v);
  return v;
}

bool Playing() { return g_info.playStatus == 1; }
bool Paused() { return g_info.playStatus == 2; }
bool Stopped() { return g_info.playStatus == 0; }

// The layout code of the zoomed picture.
int ZoomPip(int type, int channels) {
  // A layout keeps its own zoomed code when the video has enough channels and otherwise falls back
  // to 2: type 10 gives 10 with four channels but 2 with three.
  switch (type) {
    case 1:
    case 3: return channels > 1 ? 3 : 2;
    case 5:
    case 8: return channels > 2 ? 3 : 2;
    case 6:
    case 7: return channels > 2 ? 7 : 2;
    case 10: return channels > 3 ? 10 : 2;
    case 11: return channels > 4 ? 11 : 2;
    case 13: return channels > 4 ? 3 : 2;
    default: return 2;
  }
}

void KillJumps() {
  KillTimer(PLAYER_TIMER_ID_FF);
  KillTimer(PLAYER_TIMER_ID_REW);
}

// PLAYER_VP_GetPos signals success with 0, whereas PLAYER_VP_GetInfo and PLAYER_VP_GetLen signal
// failure with 0. Keep the tests apart when changing them.
void ReadPosition() {
  if (PLAYER_VP_GetPos(&g_info.playTime) != 0) g_info.playTime = 0;
}

// Picks the timer that drives the play. Speeds from -1 to 1 run the play timer and send an update
// at once; a speed beyond that stops the play timer and starts the FF or REW timer, whose expiry
// makes the jump. The player itself is not told a speed here.
void SetPlaySpeed(int speed) {
  PLAYER_LOG(0, "speed set:%d\n", speed);
  if (speed < -1 || speed > 1) {
    KillTimer(PLAYER_TIMER_ID_PLAY);
    if (speed > 1) {
      KillTimer(PLAYER_TIMER_ID_REW);
      StartTimer(PLAYER_TIMER_ID_FF, 500);
    } else {
      KillTimer(PLAYER_TIMER_ID_FF);
      StartTimer(PLAYER_TIMER_ID_REW, 500);
    }
    return;
  }
  StartTimer(PLAYER_TIMER_ID_PLAY, 1000);
  // Has to be asked before KillJumps(), after which neither jump timer would be found running.
  if (IsTimerStart(PLAYER_TIMER_ID_FF) || IsTimerStart(PLAYER_TIMER_ID_REW)) {
    std::printf("[%s] Keep normal playing \33[33m(FF or REW was canceled)\33[0m\n", "cormira");
    std::fflush(stdout);
  }
  KillJumps();
  ReadPosition();
  PlayerReport(IPC_MSG_ID_CORVIS_PLAYER_UPDATE);
}

// Normal play again after a jump.
void AfterJump() {
  // The speed goes back to 1 before the report so that corvis sees normal play. If the position
  // can't be read no report is sent, but the speed and the timers are still reset, so one FF or
  // REW request makes one jump.
  if (PLAYER_VP_GetPos(&g_info.playTime) == 0) {
    g_info.playSpeed = 1;
    PlayerReport(IPC_MSG_ID_CORVIS_PLAYER_UPDATE);
  }
  g_info.playSpeed = 1;
  StartTimer(PLAYER_TIMER_ID_PLAY, 1000);
  KillJumps();
}

// Does nothing when already stopped, so PlayerDestroy and EndOfFile can call it without a check.
// errorStatus, chNum and playSpeed keep their values.
void Stop() {
  if (Stopped()) {
    PLAYER_LOG(0, "Playing was already stopped\n");
    return;
  }
  PLAYER_LOG(0, "stop ++\n");
  g_info.totalTime = 0;
  g_info.playTime = 0;
  g_info.playStatus = 0;
  KillAllTimer();
  PLAYER_VP_Stop();
  PLAYER_LOG(0, "stop --\n");
}

// Reached from the player's end callback and from an FF jump that would pass the end; the flag
// keeps the two from reporting the same play twice. Stopping first makes the report carry status
// 0.
void EndOfFile() {
  Stop();
  if (g_eofReported) return;
  g_eofReported = true;
  PlayerReport(IPC_MSG_ID_CORVIS_PLAYER_END_OF_FILE);
}

// Returns true when the action must be dropped because a picture is shown; what only completes the
// log text.
bool RefusePicture(const char* what) {
  if (g_info.playFileType == 0) return false;
  PLAYER_LOG(-1, "[ERROR] play file is not video. cant't %s.\n", what);
  return true;
}

void Pause() {
  if (RefusePicture("Pause")) return;
  if (!Playing()) {
    PLAYER_LOG(-1, "[ERROR] Video Play status is not play. cant't pause.\n");
    return;
  }
  PLAYER_LOG(0, "pause.\n");
  g_info.playStatus = 2;
  // The play timer goes on during a pause, so corvis keeps getting updates with the held position.
  // A pending jump is dropped, but playSpeed stays for Resume().
  StartTimer(PLAYER_TIMER_ID_PLAY, 1000);
  KillJumps();
  PLAYER_VP_Pause();
}

void Resume() {
  if (RefusePicture("Resume")) return;
  if (!Paused()) {
    PLAYER_LOG(-1, "[ERROR] Video Play status is not pause. cant't resume.\n");
    return;
  }
  PLAYER_LOG(0, "resume.\n");
  // Set before SetPlaySpeed, whose update report would otherwise still say paused. If a jump at
  // speed 4 was pending at the pause, the kept speed starts the FF timer anew.
  g_info.playStatus = 1;
  SetPlaySpeed(g_info.playSpeed);
  PLAYER_VP_Resume();
}

// FF, REW and SEEK resume a paused play first.
bool JumpAllowed(const char* what) {
  if (RefusePicture(what)) return false;
  if (Stopped()) {
    PLAYER_LOG(-1, "[ERROR] Video Play status is already stop. cant't %s.\n", what);
    return false;
  }
  return true;
}

void ResumeIfPaused() {
  if (!Paused()) return;
  Resume();
  PlayerReport(IPC_MSG_ID_CORVIS_PLAYER_PLAY_RESUME);
}

// A requested speed outside -4..4 plays at normal speed, as in a play
// request: the jump of speed x 1 s stays within what the clock can hold.
int SpeedOf(int32_t value) { return InRange(value, -4, 4) ? value : 1; }

// The sign of the speed, not what, sets the direction: -2 sent with FF starts the rewind timer.
// With setSpeed false the recorded speed is used again. A new speed is recorded even when the jump
// is then refused.
void JumpControl(const char* what, int32_t speed, bool setSpeed) {
  if (setSpeed) g_info.playSpeed = SpeedOf(speed);
  if (!JumpAllowed(what)) return;
  PLAYER_LOG(0, "%s(%d).\n", what, g_info.playSpeed);
  ResumeIfPaused();
  if (Playing()) SetPlaySpeed(g_info.playSpeed);
}

// Sends no position of its own; playTime changes when the position is next read.
void SeekControl(int32_t position) {
  if (!JumpAllowed("SEEK")) return;
  PLAYER_LOG(0, "SEEK(%d).\n", position);
  ResumeIfPaused();
  if (Playing()) PLAYER_VP_Seek(position);
}

// Callers must make sure the play is not stopped, because the status becomes 1 here whatever it
// was.
void ApplyLayout() {
  PLAYER_LOG(0, "pipType chnum:%d, pip:%d\n", g_info.chNum, g_info.pipType);
  PLAYER_VP_SetDisplay(g_info.chNum, g_info.pipType);
  // The new layout plays: a paused player is resumed with it, so the
  // status says what the screen shows.
  const bool paused = Paused();
  g_info.playStatus = 1;
  if (paused) {
    PLAYER_VP_Resume();
    SetPlaySpeed(g_info.playSpeed);
  }
}

// A step outside 0 to 2 becomes 0, the same rule PlayerPlay applies. LogMessage uses this too, so
// the log shows the corrected step.
CORMIRA_ZOOM ZoomOf(const IPC_MESSAGE& m) {
  CORMIRA_ZOOM z;
  std::memset(&z, 0, sizeof z);
  IpcCopyPayload(m, &z, sizeof z);
  if (!InRange(z.zoomStep, 0, 2)) z.zoomStep = 0;
  return z;
}

void Capture(const IPC_MESSAGE& m) {
  CORMIRA_CAPTURE c;
  std::memset(&c, 0, sizeof c);
  IpcCopyPayload(m, &c, sizeof c);
  // The precision limits the print to the field, as the path has not been checked for an end yet.
  PLAYER_LOG(0, "Capture: %.*s\n", static_cast<int>(sizeof c.path), c.path);
  bool ok = false;
  // Comes before the card lookup, which gets the bare path without its size. Whichever branch is
  // taken, one success or failure report follows.
  if (!PlayerCapturePathUsable(c.path, sizeof c.path)) {
    PLAYER_LOG(-1, "[ERROR] capture refused: not a .jpg name in a card's JPEG folder\n");
  } else if (!bb::board::IsMounted(PlayerCaptureCard(c.path))) {
    PLAYER_LOG(-1, "[ERROR] capture refused: %s is not mounted\n", PlayerCaptureCard(c.path));
  } else {
    ok = PLAYER_VP_Capture(c.path, kCaptureQuality) == 0;
  }
  PlayerReport(ok ? IPC_MSG_ID_CORVIS_PLAYER_CAPTURE_SUCCESS : IPC_MSG_ID_CORVIS_PLAYER_CAPTURE_FAIL);
}

// A player error during a play fails the play.
void PlayUpdate(const IPC_MESSAGE& m) {
  // A payload too short for a code is dropped; Word() could not tell it from a real code.
  if (m.length < sizeof(int32_t)) return;
  const int32_t code = Word(m);
  // An error that arrives once the play is stopped is logged and changes nothing, so it can't turn
  // a finished play into a failed one.
  if (Stopped()) {
    PLAYER_LOG(0, "player error %d after the play\n", code);
    return;
  }
  PLAYER_LOG(-1, "[ERROR] player error %d: play failed\n", code);
  Stop();
  g_info.errorStatus = 2;
  PlayerReport(IPC_MSG_ID_CORVIS_PLAYER_PLAY_ERROR);
}

// Runs on the receive thread for an expiry that PlayerTimerCallback queued. Because the message
// may have waited behind a stop or pause, the timer must still be running for it to count.
void TimerMessage(int32_t id) {
  PLAYER_LOG(3, "ipc msg : IPC_MSG_ID_CORMIRA_TIMER\n");
  if (id >= 0 && id < PLAYER_TIMER_COUNT && !IsTimerStart(id)) {
    PLAYER_LOG(3, "timer %d no longer runs\n", id);  // an expiry queued before its kill
    return;
  }
  switch (id) {
    case PLAYER_TIMER_ID_PLAY:
      // While paused the position is not read, and the report repeats the held one.
      if (Paused() || PLAYER_VP_GetPos(&g_info.playTime) == 0) PlayerReport(IPC_MSG_ID_CORVIS_PLAYER_UPDATE);
      PLAYER_LOG(3, "speed : %d, %02d/%02d\n", g_info.playSpeed, g_info.playTime, g_info.totalTime);
      break;
    case PLAYER_TIMER_ID_FF:
      PLAYER_LOG(0, "FF speed : %d, %02d/%02d\n", g_info.playSpeed, g_info.playTime, g_info.totalTime);
      // Uses the last position read, in milliseconds. At 58000 of 60000 with speed 4 the jump
      // would land on 62000, so the play ends instead.
      if (g_info.playTime + 1000 * g_info.playSpeed >= g_info.totalTime) {
        PLAYER_LOG(0, "ipc msg : PLAYER_TIMER_ID_FF. play time is over total time.\n");
        KillAllTimer();
        EndOfFile();
        break;
      }
      KillJumps();
      PLAYER_VP_FF(1, 1000 * g_info.playSpeed, 0);
      AfterJump();
      break;
    case PLAYER_TIMER_ID_REW:
      PLAYER_LOG(0, "REW speed : %d, %02d/%02d\n", g_info.playSpeed, g_info.playTime, g_info.totalTime);
      // At 5000 with speed -4 the target is 1000 and the jump of 4000 is made; at 3000 it would be
      // -1000, so the play seeks to 0 and continues at normal speed.
      if (g_info.playTime + 1000 * g_info.playSpeed > 0) {
        KillJumps();
        // The direction is in the function, so the length is passed as a positive number.
        PLAYER_VP_Rewind(1, 1000 * std::abs(g_info.playSpeed), 0);
        AfterJump();
        break;
      }
      PLAYER_LOG(0, "ipc msg : PLAYER_TIMER_ID_REW. play time is zero.\n");
      g_info.playTime = 0;
      KillJumps();
      PLAYER_VP_Seek(0);
      g_info.playSpeed = 1;
      PlayerReport(IPC_MSG_ID_CORVIS_PLAYER_UPDATE);
      StartTimer(PLAYER_TIMER_ID_PLAY, 1000);
      KillJumps();
      break;
    default:
      PLAYER_LOG(0, "ipc msg : Not used TIMER event : %ld\n", static_cast<long>(id));
      break;
  }
}

void LogMessage(const IPC_MESSAGE& m) {
  const char* name = IpcCormiraMsgName(m.id);
  switch (m.id) {
    case IPC_MSG_ID_CORMIRA_TIMER:
      return;  // logged with its timer
    case IPC_MSG_ID_CORMIRA_FF:
    case IPC_MSG_ID_CORMIRA_REW:
    case IPC_MSG_ID_CORMIRA_SEEK:
      PLAYER_LOG(1, "ipc msg : %s(%d)\n", name, Word(m));
      return;
    case IPC_MSG_ID_CORMIRA_ZOOM: {
      CORMIRA_ZOOM z = ZoomOf(m);
      PLAYER_LOG(1, "ipc msg : %s(step:%d,pip:%d,x:%d,y:%d,sw:%d,sh:%d,dw:%d,dh:%d)\n", name, z.zoomStep, z.pip, z.x, z.y,
                 z.sw, z.sh, z.dw, z.dh);
      return;
    }
    default:
      // An id without a name is not logged here; PlayerHandleMessage logs the ids it has no case
      // for.
      if (name != nullptr && m.id != IPC_MSG_ID_CORMIRA_DECODER_START && m.id != IPC_MSG_ID_CORMIRA_DECODER_STOP) {
        PLAYER_LOG(1, "ipc msg : %s\n", name);
      }
  }
}

// The flag is tested again after each message and each failed receive. Once it is false, the
// message in hand is still finished, and what remains queued is left to the main thread.
void ReceiveThread() {
  PLAYER_LOG(0, "run IPC Player Thread\n");
  while (g_threadRun.load()) {
    IPC_MESSAGE m;
    if (IPCMessageReceiveBlocked(&m, IPC_QUEUE_CORMIRA) <= 0) continue;
    PlayerHandleMessage(m);
  }
  PLAYER_LOG(0, "stop IPC Player Thread\n");
}

}  // namespace

int PlayerInit(int exitMode) {
  // A cleared record counts as stopped, which lets the first PlayerPlay through.
  std::memset(&g_info, 0, sizeof g_info);
  std::snprintf(g_info.version, sizeof g_info.version, "%d.%d%d", kVersion[0], kVersion[1], kVersion[2]);
  std::memset(g_paths, 0, sizeof g_paths);
  g_pathCount = 0;
  g_exitMode = exitMode;
  return PLAYER_VP_Init();
}

int PlayerCreateThread() {
  // Set before the thread exists, since ReceiveThread tests it first and would otherwise return at
  // once.
  g_threadRun = true;
  try {
    g_thread = std::thread(ReceiveThread);
  } catch (...) {
    g_threadRun = false;
    PLAYER_LOG(-1, "IPC Player Interface - create error\n");
    return 0;
  }
  PLAYER_LOG(0, "IPC Player Interface - create ok : pid:%d, tid:%ld\n", static_cast<int>(::getpid()),
             static_cast<long>(g_thread.native_handle()));
  return 1;
}

// Must not be called on the receive thread, which can't join itself. When the thread was never
// started, just the play and the wrapper are shut down.
void PlayerDestroy() {
  if (g_thread.joinable()) {
    g_threadRun = false;
    // Carries no work; it wakes the thread from its blocking receive so that it sees the cleared
    // flag.
    PlayerVRCommand(IPC_MSG_ID_CORMIRA_DECODER_STOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_thread.join();
    PLAYER_LOG(0, "IPC Player Destroy\n");
  }
  // Comes after the join, so that no message handler is changing the record at the same time.
  Stop();
  PLAYER_VP_DeInit();
  PlayerDebugLog().Free();
}

// Checks the files, copies the request into the record with its values limited, then starts a
// picture or a video. A picture may replace a running video, while a video needs a stopped player.
int PlayerPlay(const CORMIRA_INFO& r) {
  // A second video request is refused before anything kept changes, so the
  // status goes on describing the play that runs.
  if (r.playFileType == 0 && !Stopped()) {
    PLAYER_LOG(-1, "[ERROR] already playing status (type:%d, stat:%d). Stop first!\n", g_info.playFileType,
               g_info.playStatus);
    // The caller then reports a start, and the record sent with it describes the play already
    // running.
    return 1;
  }
  bool missing = false;
  std::memset(g_paths, 0, sizeof g_paths);
  g_pathCount = 0;
  // Existing files move up over empty slots: names in slots 0 and 2 end in g_paths[0] and
  // g_paths[1] with a count of 2. One missing file fails the whole request.
  for (const auto& slot : r.filePath) {
    if (slot[0] == '\0') continue;
    // The terminator is checked first because Exists() reads the path up to its end.
    if (!PlayerSlotTerminated(slot, sizeof slot) || !Exists(slot)) {
      PLAYER_LOG(-1, "[ERROR] %.*s No such file!\n", static_cast<int>(sizeof slot), slot);
      missing = true;
      continue;
    }
    std::memcpy(g_paths[g_pathCount++], slot, sizeof slot);
  }
  g_eofReported = false;
  if (missing) {
    // A picture asked for while a video plays replaces it; when it cannot
    // be had nothing plays, as the status says.
    if (!Stopped()) Stop();
    g_info.playStatus = 0;
    g_info.errorStatus = 1;
    return 0;
  }

  g_info.playFileType = r.playFileType;
  // Values out of range get a default instead of failing the request: speed 9 becomes 1, pipPos 4
  // becomes 1 and pipType 14 becomes 2.
  g_info.playSpeed = SpeedOf(r.playSpeed);
  g_info.zoom = r.zoom;
  if (!InRange(g_info.zoom.zoomStep, 0, 2)) g_info.zoom.zoomStep = 0;
  g_info.pipPos = InRange(r.pipPos, 0, 3) ? r.pipPos : 1;
  g_info.zoom.pip = 2;
  g_info.pipType = InRange(r.pipType, 0, 13) ? r.pipType : 2;
  // Set ahead of the start; the failure branches below put it back to 0.
  g_info.playStatus = 1;
  g_info.errorStatus = 0;

  // A picture is one channel in layout 2 with no length or position. No timer runs for it, so it
  // sends no periodic updates, and the timers of a video it replaces are ended.
  if (g_info.playFileType != 0) {
    g_info.pipType = 2;
    g_info.playTime = 0;
    g_info.totalTime = 0;
    g_info.chNum = 1;
    g_info.playSpeed = 1;
    PLAYER_VP_SetParam(g_paths, 1, 1);
    int rc = PLAYER_VP_Play(1, 2, 1);
    KillAllTimer();
    if (rc != 0) {
      PLAYER_LOG(-1, "PLAYER_VP_Play (%s) error\n", g_paths[0]);
      g_info.playStatus = 0;
      g_info.errorStatus = 2;
      return 0;
    }
    return 1;
  }

  PLAYER_VP_SetParam(g_paths, g_pathCount, 0);
  int channels = 0, total = 0;
  if (!PLAYER_VP_GetInfo(g_pathCount, &channels, g_info.chWidth, g_info.chHeight, &total)) {
    PLAYER_LOG(-1, "VP Init error\n");
    g_info.playStatus = 0;
    g_info.errorStatus = 2;
    return 1;
  }
  g_info.chNum = channels;
  g_info.totalTime = total;
  // Depends on the channel count, which is known only after PLAYER_VP_GetInfo; until then pip
  // holds 2.
  g_info.zoom.pip = ZoomPip(g_info.pipType, g_info.chNum);
  int rc;
  if (g_info.zoom.zoomStep > 0) {
    PLAYER_VP_Zoom(g_info.zoom);
    rc = PLAYER_VP_Play(g_info.chNum, g_info.pipType, 0);
  } else {
    rc = PLAYER_VP_Play(g_info.chNum, g_info.pipType, 1);
  }
  // A play without channels counts as failed even if the player returned 0.
  if (rc != 0 || g_info.chNum == 0) {
    PLAYER_LOG(-1, "PLAYER_VP_Play error. ret:%d, chNum:%d\n", rc, g_info.chNum);
    PLAYER_VP_Stop();
    g_info.playStatus = 0;
    g_info.errorStatus = 2;
    return 0;
  }
  if (!PLAYER_VP_GetLen(&g_info.totalTime)) {
    g_info.totalTime = 0;
    PLAYER_LOG(-1, "PLAYER_VP_GetLen error. totalTime:%d\n", g_info.totalTime);
  }
  if (PLAYER_VP_GetPos(&g_info.playTime) != 0) {
    g_info.playTime = 0;
    PLAYER_LOG(-1, "PLAYER_VP_GetPos error. playTime:%d\n", g_info.playTime);
  }
  // Speeds from 0 down to -4 begin one second before the end: a length of 60000 starts at 59000. A
  // video of 1000 or less has no room for that and plays at speed 1.
  if (g_info.playSpeed < 1) {
    if (g_info.totalTime >= 1001) {
      g_info.playTime = g_info.totalTime - 1000;
      PLAYER_LOG(0, "Rewind play. speed:%d, time:%d/%d\n", g_info.playSpeed, g_info.playTime, g_info.totalTime);
      PLAYER_VP_Seek(g_info.playTime);
    } else {
      g_info.playSpeed = 1;
    }
  }
  // At normal speed this sends an update, so corvis gets that before the caller's start report.
  SetPlaySpeed(g_info.playSpeed);
  return 1;
}

// Sends the record as it stands, so change its fields before calling.
void PlayerReport(uint32_t id) {
  IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVIS, id, &g_info, sizeof g_info));
}

int PlayerVRCommand(uint32_t id, const void* data, size_t length) {
  PLAYER_LOG(3, "IPC_MSG_TYPE_CORMIRA : %d\n", static_cast<int>(id));
  return IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORMIRA, id, data, length));
}

// Touches no player state, which leaves the record to the receive thread.
void PlayerTimerCallback(int timerId) {
  int32_t id = timerId;
  IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORMIRA, IPC_MSG_ID_CORMIRA_TIMER, &id, sizeof id));
}

int PlaySystemCommand(int id, int param) {
  SYSTEM_MESSAGE m;
  std::memset(&m, 0, sizeof m);
  m.type = PLAYER_MSG_TYPE_SYSTEM;
  m.id = id;
  m.param1 = param;
  return SystemMessageSend(m);
}

void PlayerHandleMessage(const IPC_MESSAGE& m) {
  LogMessage(m);
  switch (m.id) {
    case IPC_MSG_ID_CORMIRA_END:
    case IPC_MSG_ID_CORMIRA_POWER_OFF:
    case IPC_MSG_ID_CORMIRA_CB_START:
    case IPC_MSG_ID_CORMIRA_CB_STOP:
      break;
    case IPC_MSG_ID_CORMIRA_RESET:
      PLAYER_VP_Reset();
      break;
    case IPC_MSG_ID_CORMIRA_TIMER:
      TimerMessage(Word(m));
      break;
    case IPC_MSG_ID_CORMIRA_PLAY: {
      CORMIRA_INFO request;
      std::memset(&request, 0, sizeof request);
      IpcCopyPayload(m, &request, sizeof request);
      // PlayerPlay runs before the report is built, so the record sent is the new one.
      PlayerReport(PlayerPlay(request) ? IPC_MSG_ID_CORVIS_PLAYER_PLAY_START : IPC_MSG_ID_CORVIS_PLAYER_PLAY_ERROR);
      break;
    }
    case IPC_MSG_ID_CORMIRA_PAUSE:
      // The report follows even when Pause() refused; playStatus in its record tells what really
      // holds.
      Pause();
      PlayerReport(IPC_MSG_ID_CORVIS_PLAYER_PLAY_PAUSED);
      break;
    case IPC_MSG_ID_CORMIRA_RESUME:
      Resume();
      PlayerReport(IPC_MSG_ID_CORVIS_PLAYER_PLAY_RESUME);
      break;
    case IPC_MSG_ID_CORMIRA_STOP:
      Stop();
      PlayerReport(IPC_MSG_ID_CORVIS_PLAYER_PLAY_STOP);
      break;
    case IPC_MSG_ID_CORMIRA_FF:
      JumpControl("FF", Word(m), true);
      break;
    // Both carry no speed and use the recorded one; with that at 1 they leave normal play running.
    case IPC_MSG_ID_CORMIRA_FF_START:
    case IPC_MSG_ID_CORMIRA_FF_STOP:
      JumpControl("FF", 0, false);
      break;
    case IPC_MSG_ID_CORMIRA_REW:
      JumpControl("REW", Word(m), true);
      break;
    case IPC_MSG_ID_CORMIRA_REW_START:
    case IPC_MSG_ID_CORMIRA_REW_STOP:
      JumpControl("REW", 0, false);
      break;
    case IPC_MSG_ID_CORMIRA_SEEK:
      SeekControl(Word(m));
      break;
    case IPC_MSG_ID_CORMIRA_ZOOM: {
      // Recorded even while stopped, though the player is not called then; the next play request
      // replaces it with its own zoom.
      g_info.zoom = ZoomOf(m);
      const CORMIRA_ZOOM& z = g_info.zoom;
      if (Stopped()) break;
      PLAYER_LOG(0, "zoom ch:%d,step:%d,pip:%d,x:%d,y:%d,sw:%d,sh:%d,dw:%d,dh:%d,fw:%d,fh:%d,rw:%d,rh:%d\n",
                 g_info.chNum, z.zoomStep, z.pip, z.x, z.y, z.sw, z.sh, z.dw, z.dh, g_info.chWidth[0],
                 g_info.chHeight[0], g_info.chWidth[1], g_info.chHeight[1]);
      PLAYER_VP_Zoom(z);
      break;
    }
    case IPC_MSG_ID_CORMIRA_ZOOM_EXIT:
      g_info.zoom = ZoomOf(m);
      if (!Stopped()) ApplyLayout();
      break;
    case IPC_MSG_ID_CORMIRA_PIP_TYPE:
      g_info.pipType = Word(m);
      // With nothing playing or no channel known, the layout is just recorded.
      if (g_info.chNum > 0 && !Stopped()) ApplyLayout();
      break;
    case IPC_MSG_ID_CORMIRA_PLAYUPDATE:
      PlayUpdate(m);
      break;
    case IPC_MSG_ID_CORMIRA_THUMB:
      PLAYER_VP_GetThumbnail(m.data, static_cast<int>(m.length));
      break;
    case IPC_MSG_ID_CORMIRA_THREAD_EXIT:
      // Ends the receive loop after this message; PlayerDestroy still has to join the thread.
      g_threadRun = false;
      break;
    case IPC_MSG_ID_CORMIRA_CAPTURE:
      Capture(m);
      break;
    // Accepted without action; without these cases they would be logged as unknown.
    case 3025:
    case 3026:
      break;
    case IPC_MSG_ID_CORMIRA_CB_EOS:
      EndOfFile();
      break;
    case IPC_MSG_ID_CORMIRA_CB_VTRACK:
      // Replaces the channel count found at the start, and later layout changes use it.
      g_info.chNum = Word(m);
      break;
    default:
      PLAYER_LOG(0, "player ipc msg : Unknown msg : %ld\n", static_cast<long>(m.id));
      break;
  }
}

// ---- present and not called in this edition --------------------------------

int PlayerAppIPCCommand(uint32_t id, const void* data) {
  // The length is fixed, so data must point to at least 358 readable bytes.
  return IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, id, data, 358));
}

int PlayerVRParamCommand(uint32_t id, int32_t value) { return PlayerVRCommand(id, &value, sizeof value); }

const CORMIRA_INFO& GetPlayerInfo() { return g_info; }

int PlayerKmsg(const char*) { return 0; }

int WaitStartPlay(int timeMs) {
  // The target is held within 0 to 1000. The position is read up to nine times, 250 ms apart, and
  // a failed read gives up at once.
  const int target = timeMs < 0 ? 0 : timeMs > 1000 ? 1000 : timeMs;
  for (int waited = 0; waited <= 2000; waited += 250) {
    int pos = 0;
    if (PLAYER_VP_GetPos(&pos) != 0) return 0;
    if (pos >= target) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return 0;
}

void DeInit() {
  // Goes first because stopping the play still uses the timers that TimerDestroy() removes.
  PlayerDestroy();
  TimerDestroy();
  SystemMessageRemove();
}
