/*
 * Plays the recording side for the recorder's tests without any pictures. Start, switch and event
 * calls ask the file manager for names and put the open files into one shared State; a worker
 * thread looks at it about every 20 ms and closes what is due. Files are opened with the State
 * lock held but closed without it, since closing takes the lock itself and calls into the
 * recorder. So each path first moves files out of the open set under the lock, then closes them,
 * and no file is closed twice.
 */
#include "media_standin.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "board/board.h"
#include "fileman/fileman.h"
#include "media/record_media.h"
#include "record/record_thread.h"
#include "record_context.h"
#include "record_log.h"
#include "storage/record_names.h"
#include "storage/record_storage.h"

namespace {

// The steady clock keeps file lengths independent of changes to the wall clock.
uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// A file in this list is open. Whoever takes it out of the list, the worker or a stop or switch
// call, must close it.
struct File {
  int kind;        // 1 drive, 2 event, 4 park, 8 manual
  int channel;     // 1-based
  std::string path;
  uint64_t due;    // monotonic ms; the file closes then
  bool continuous; // a drive or time-lapse file: the next one follows at once
};

// Shared by the recorder's threads, the tests and the worker. Everything but the atomic counter is
// used under mu.
struct State {
  std::mutex mu;
  std::condition_variable cv;
  std::thread worker;
  bool running = false;
  int channels = 1;
  int status = 0;
  bool timelapsePark = false;
  // Motion thresholds: index 0 is the front camera, 1 to 3 the rear ones. 0 switches the channel
  // off.
  int mdParam1[4] = {0, 0, 0, 0};
  CORREX_INFO info{};
  std::vector<File> files;
  standin::Stats stats;
  std::atomic<int> thumbDeletes{0};  // counted without the lock: the manager calls it from inside a name request
  uint64_t fileBytes = 0;
  bool failEvent = false;
  bool failStart = false;

  // Covers a test program that ends without RECORD_VVR_DeInit: destroying a thread that is still
  // joinable would terminate the process.
  ~State() {
    {
      std::lock_guard<std::mutex> lock(mu);
      running = false;
    }
    cv.notify_all();
    if (worker.joinable()) worker.join();
  }
};

// Built at first use, so it is ready whichever call comes first.
State& S() {
  static State s;
  return s;
}

// The media layer's rule: the record gives milliseconds (time-lapse
// lengths in seconds).
uint64_t Ms(int64_t ms, int fallback, const char* what) {
  return static_cast<uint64_t>(RecordDurationMs(ms, fallback, what));
}

// Event, park and manual lengths are the sum of two fields, added in 64 bits so that large values
// cannot overflow: 3000 and 7000 hand 10000 to Ms. The time-lapse length is in seconds and is
// multiplied by 1000 first.
uint64_t DurationOf(const CORREX_INFO& i, int kind) {
  const int32_t* d = i.fileDuration;
  switch (kind) {
    case 1: return Ms(d[0], kRecordDriveDefaultMs, "drive");
    case 2: return Ms(int64_t{d[2]} + d[3], 10000, "event");
    case 4:
      return i.timelapse.timelapsePark ? Ms(int64_t{i.timelapse.timelapseParkDuration} * 1000, 60000, "time-lapse")
                                       : Ms(int64_t{d[5]} + d[6], 60000, "park");
    case 8: return Ms(int64_t{d[7]} + d[8], 10000, "manual");
    default: return 60000;
  }
}

// Takes manager 0 if there is one, else manager 1. The result is null if neither exists.
KSR_FILEMAN* Manager() {
  KSR_FILEMAN* fm = RECORD_VVR_FileManGet(0);
  return fm ? fm : RECORD_VVR_FileManGet(1);
}

// Called with the lock held: asks for a name and keeps the file open.
void OpenLocked(State& s, int kind, bool continuous) {
  for (int ch = 1; ch <= s.channels; ++ch) {
    char path[kRecordPathMax];
    // An error and an empty name are treated alike: this channel gets no file, the others still
    // do.
    if (RECORD_VVR_GetFileName(Manager(), ch, kind, path, sizeof path) != 0 || path[0] == '\0') {
      VVR_LOG(0, "standin: no file name for kind %d channel %d\n", kind, ch);
      continue;
    }
    VVR_LOG(1, "standin: opened %s\n", path);
    s.stats.opened.push_back(path);
    // The end is fixed here. A later change of the record affects only files opened after it.
    s.files.push_back(File{kind, ch, path, NowMs() + DurationOf(s.info, kind), continuous});
  }
}

void WriteBytes(const std::string& path, uint64_t bytes) {
  if (bytes == 0) return;
  // This mode needs an existing file, so a path that has gone is not created anew; the bytes are
  // written from its start.
  FILE* f = std::fopen(bb::board::Path(path).c_str(), "r+b");
  if (f == nullptr) return;
  std::vector<char> block(64 * 1024, 'r');
  while (bytes > 0) {
    // The last block may be short: 100000 bytes are written as 65536 and 34464.
    size_t n = bytes < block.size() ? static_cast<size_t>(bytes) : block.size();
    std::fwrite(block.data(), 1, n, f);
    bytes -= n;
  }
  std::fclose(f);
}

// The done path of the media layer: the manager gives the file its final
// name, then the recorder's bookkeeping reports it. Called without the lock.
void Close(const File& f, uint64_t bytes) {
  // The bytes go in first, because the file has its temporary name only until the manager is told
  // it is done.
  WriteBytes(f.path, bytes);
  // Swaps the last three characters, so a name ending in _1.tmp ends in _1.avi. This relies on a
  // three-letter extension.
  std::string finalPath = f.path.substr(0, f.path.size() - 3) + "avi";
  if (KSR_FileMan_RecDone(Manager(), f.kind, f.path.c_str(), "avi", f.channel, 0) != 0) {
    VVR_LOG(0, "standin: done failed for %s\n", f.path.c_str());
    // The file kept its temporary name, so that is what gets counted and reported; the recorder
    // still hears of the close.
    finalPath = f.path;
  }
  {
    std::lock_guard<std::mutex> lock(S().mu);
    S().stats.closed.push_back(finalPath);
  }
  VVR_LOG(1, "standin: closed %s\n", finalPath.c_str());
  RecordEventStop(f.kind, f.channel, finalPath.c_str());
}

// Takes the files that match out of the open set (lock held).
std::vector<File> TakeLocked(State& s, bool (*match)(const File&)) {
  std::vector<File> out, keep;
  // Both lists keep the order of opening, so files are also closed in that order.
  for (auto& f : s.files) (match(f) ? out : keep).push_back(f);
  s.files.swap(keep);
  return out;
}

void CloseAll(std::vector<File> files) {
  uint64_t bytes;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    // Read once, so all files of one batch get the same size even if a test changes it meanwhile.
    bytes = S().fileBytes;
  }
  for (const auto& f : files) Close(f, bytes);
}

// Goes by the flag, not the kind: a motion file in parking counts as an event, a time-lapse file
// of the same kind 4 does not.
bool IsEvent(const File& f) { return !f.continuous; }
bool Any(const File&) { return true; }

void Worker() {
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mu);
  while (s.running) {
    // The reason for waking does not matter, as the due times are checked on each pass. An early
    // or missed wake-up costs at most one round.
    s.cv.wait_for(lock, std::chrono::milliseconds(20));
    const uint64_t now = NowMs();
    std::vector<File> due, keep;
    for (auto& f : s.files) (f.due <= now ? due : keep).push_back(f);
    if (due.empty()) continue;
    s.files.swap(keep);
    // A continuous file is followed by the next one before it closes.
    for (const auto& f : due) {
      if (f.continuous) OpenLocked(s, f.kind, true);
    }
    uint64_t bytes = s.fileBytes;
    // Close locks the same mutex, which is not recursive. The due files are already out of the
    // shared list, so a stop running now cannot close them a second time.
    lock.unlock();
    for (const auto& f : due) Close(f, bytes);
    lock.lock();
  }
}

void StartWorker() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  // Both Init and Start come here. Assigning over a running thread would terminate the process.
  if (s.running) return;
  s.running = true;
  s.worker = std::thread(Worker);
}

void StopWorker() {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.running) return;
    s.running = false;
  }
  s.cv.notify_all();
  // Joined without the lock, because the worker needs it to finish its pass.
  s.worker.join();
}

void Reconfig(const CORREX_INFO* info) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.info = *info;
  // The front camera always counts: rear flags 1, 0, 1 give 3 channels.
  s.channels = 1 + (info->rearConnect[0] ? 1 : 0) + (info->rearConnect[1] ? 1 : 0) + (info->rearConnect[2] ? 1 : 0);
}

// Ends what runs and opens what the new status records.
int Switch(int status, bool (*closeWhat)(const File&), int openKind) {
  std::vector<File> closing;
  {
    // Status, removal and opening happen under one lock, so the worker never sees a half-made
    // switch. The new files are open before the old ones are closed; openKind 0 opens none.
    std::lock_guard<std::mutex> lock(S().mu);
    S().status = status;
    S().stats.lastStatus = status;
    closing = TakeLocked(S(), closeWhat);
    if (openKind != 0) OpenLocked(S(), openKind, true);
  }
  CloseAll(closing);
  return 0;
}

bool IsDriveFile(const File& f) { return f.kind == 1; }
bool IsParkFile(const File& f) { return f.kind == 4; }

}  // namespace

namespace standin {

Stats GetStats() {
  std::lock_guard<std::mutex> lock(S().mu);
  Stats out = S().stats;
  // The count is kept outside Stats, so it has to be copied in here.
  out.thumbDeletes = S().thumbDeletes;
  return out;
}

// Clears counters and test settings only. Open files, the worker, the status and the motion
// thresholds stay.
void Reset() {
  std::lock_guard<std::mutex> lock(S().mu);
  S().stats = Stats();
  S().thumbDeletes = 0;
  S().fileBytes = 0;
  S().failEvent = false;
  S().failStart = false;
}

void SetFileBytes(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(S().mu);
  // Read when a file closes, so it also applies to files already open.
  S().fileBytes = bytes;
}

void FailEventStart(bool fail) {
  std::lock_guard<std::mutex> lock(S().mu);
  // Stays in force until it is cleared here or by Reset.
  S().failEvent = fail;
}

void FailStart(bool fail) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().failStart = fail;
}

// Closes in the caller's thread, so the files it took have been reported when it returns.
void EndEventNow() {
  std::vector<File> closing;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    closing = TakeLocked(S(), IsEvent);
  }
  CloseAll(closing);
}

void Motion(int channel, int value) {
  int threshold;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (channel < 0 || channel > 3) return;
    threshold = S().mdParam1[channel];
  }
  // With a threshold of 30, a value of 29 is dropped and 30 is passed on. The lock is already
  // released, as the check may start an event and come back here.
  if (threshold != 0 && value >= threshold) RecordMotionEventCheck(channel, value);
}

int OpenFiles() {
  std::lock_guard<std::mutex> lock(S().mu);
  return static_cast<int>(S().files.size());
}

}  // namespace standin

int RECORD_VVR_DebugInit() { return 0; }
void RECORD_VVR_DebugDeinit() {}

int RECORD_VVR_GetResolution(int channel, int* width, int* height) {
  // For other channels the caller's values stay untouched.
  if (channel == 0 || channel == 1) {
    *width = 1920;
    *height = 1080;
  }
  return 3;
}

int RECORD_VVR_Init(const CORREX_INFO* info) {
  Reconfig(info);
  StartWorker();
  return 0;
}

// The order matters: closing files still needs the file manager, and the worker must have ended
// before the manager goes.
int RECORD_VVR_DeInit() {
  RECORD_VVR_Stop();
  StopWorker();
  RECORD_VVR_FileMan_DeInit();
  return 0;
}

int RECORD_VVR_ChReconfig(const CORREX_INFO* info) {
  Reconfig(info);
  return 0;
}

int RECORD_VVR_Start(const RECORD_VVR_START_PARAM* param, const CORREX_INFO* info) {
  Reconfig(info);
  StartWorker();
  bool fail;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    // Counted before the failure check, so a start made to fail shows in the statistics too.
    S().stats.starts++;
    S().stats.lastStartKind = param->kind;
    fail = S().failStart;
  }
  if (fail) {
    // A pipeline that cannot start is fatal for the recorder.
    RecordErrorReport(-1);
    return -1;
  }
  std::lock_guard<std::mutex> lock(S().mu);
  State& s = S();
  s.timelapsePark = param->timelapse.timelapsePark != 0;
  if (param->kind == 1) {
    s.status = 1;
    OpenLocked(s, 1, true);
  } else if (param->kind == 4) {
    // Time-lapse parking records from the start. Motion parking is only ready, status 16, and gets
    // a file when an event starts.
    s.status = s.timelapsePark ? 4 : 16;
    if (s.timelapsePark) OpenLocked(s, 4, true);
  } else {
    s.status = 0;  // live view: nothing is recorded
  }
  s.stats.lastStatus = s.status;
  return 0;
}

int RECORD_VVR_Stop() {
  std::vector<File> closing;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    VVR_LOG(1, "standin: stop, %d sensor samples recorded\n", S().stats.userData);
    S().stats.stops++;
    S().status = 0;
    // Takes files of every kind, events included. With none open the stop is still counted.
    closing = TakeLocked(S(), Any);
  }
  CloseAll(closing);
  return 0;
}

int RECORD_VVR_FastStop(int) { return RECORD_VVR_Stop(); }

int RECORD_VVR_Drive_Start() { return Switch(1, IsParkFile, 1); }
int RECORD_VVR_Drive_Stop() { return Switch(16, IsDriveFile, 0); }
int RECORD_VVR_DriveToMotion(int) { return Switch(16, IsDriveFile, 0); }
int RECORD_VVR_DriveToTimelapse(int) { return Switch(4, IsDriveFile, 4); }
int RECORD_VVR_DriveToTimelapseNoSave(int) { return Switch(4, IsDriveFile, 4); }
int RECORD_VVR_MotionToDrive(int) { return Switch(1, IsParkFile, 1); }
int RECORD_VVR_TimelapseToDrive(int) { return Switch(1, IsParkFile, 1); }
int RECORD_VVR_TimelapseSaveStart() { return 0; }

int RECORD_VVR_EventStart(int kind) {
  std::vector<File> closing;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    State& s = S();
    if (s.failEvent) return -1;
    // The event number is not the file kind: 1 opens kind 2, 2 opens kind 4 and 3 opens kind 8.
    // Only lastStatus shows the event; status keeps the running mode.
    switch (kind) {
      case 1:
        s.stats.lastStatus = 2;
        OpenLocked(s, 2, false);
        break;
      case 2:
        if (s.timelapsePark) {
          // The next time-lapse file.
          closing = TakeLocked(s, IsParkFile);
          OpenLocked(s, 4, true);
        } else {
          s.stats.lastStatus = 4;
          OpenLocked(s, 4, false);
        }
        break;
      case 3:
        s.stats.lastStatus = 8;
        OpenLocked(s, 8, false);
        break;
      default:
        VVR_LOG(0, "Event Start - invalid type:%d\n", kind);
        return -1;
    }
  }
  CloseAll(closing);
  return 0;
}

int RECORD_VVR_EventStop() {
  // Must come before the lock below, since it takes the same one.
  standin::EndEventNow();
  // In time-lapse park the running time-lapse file is the event: it ends
  // and the next one starts.
  std::vector<File> closing;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (S().timelapsePark && S().status == 4) {
      closing = TakeLocked(S(), IsParkFile);
      OpenLocked(S(), 4, true);
    }
  }
  CloseAll(closing);
  return 0;
}

int RECORD_VVR_EventFlush() { return 0; }

int RECORD_VVR_Jpeg_Capture(int type) {
  // Capture types are mapped to file kinds: 1, 7 and 8 to event, 2 to park, 3 and 4 to manual.
  // Others are refused before a name is asked for.
  int kind;
  if (type == 1 || type == 7 || type == 8) {
    kind = 2;
  } else if (type == 2) {
    kind = 4;
  } else if (type == 3 || type == 4) {
    kind = 8;
  } else {
    VVR_LOG(0, "%s (type: %d) - type %d is not supported!\n", __func__, type, type);
    return -1;
  }
  char path[kRecordPathMax];
  if (RECORD_VVR_JPGGetFileName(Manager(), 1, kind, path, sizeof path) != 0 || path[0] == '\0') return -1;
  KSR_FileMan_RecDone(Manager(), kind == 2 ? 16 : 32, path, "jpg", 1, 0);
  RecordEventStop(16, 1, path);
  return 0;
}

int RECORD_VVR_Set_MD_Param(const CORREX_MOTION* motion) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().mdParam1[0] = motion->frontMotionParam[0];
  // Rear camera r goes to index r + 1, as index 0 is the front. Only the first parameter of each
  // camera is used.
  for (int r = 0; r < 3; ++r) S().mdParam1[r + 1] = motion->rearMotionParam[r][0];
  return 0;
}

int RECORD_VVR_MD_Start() { return 0; }
int RECORD_VVR_MD_Stop() { return 0; }
int RECORD_VVR_SetDisplay(int, const CORREX_INFO*) { return 0; }
int RECORD_VVR_Live_Display_Stop(int) { return 0; }
int RECORD_VVR_SetBitrate(int, const CORREX_INFO*) { return 0; }
int RECORD_VVR_SetLiveChannel(int) { return 0; }

int RECORD_VVR_SetAudioEncoder(uint16_t word) {
  // The low byte is the volume, the high byte the mute flag: 0x0150 is volume 80, muted.
  VVR_LOG(1, "SetAudioEncoder - volume:%d, mute:%d\n", word & 0xff, word >> 8);
  return 0;
}

int RECORD_VVR_AudioDump(const char* name, void (*)(const char*)) {
  VVR_LOG(1, "standin: audio dump %s\n", name ? name : "(end)");
  return 0;
}

int RECORD_VVR_PutUserData(const USERDATA_RECORD*) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().stats.userData++;
  return 0;
}

int RECORD_VVR_NetStreamGetInfo(NETWORK_STREAM_INFO* info) {
  info->width = 1920;
  info->height = 1080;
  return 0;
}

int RECORD_VVR_ClockChange() { return 0; }
int RECORD_VVR_RecParkEvtTypeIsAI() { return 0; }
int RECORD_VVR_SetAdasStartStop(int) { return 0; }
int RECORD_VVR_ExtAdasConfig(const CORREX_INFO*) { return 0; }
int RECORD_VVR_ExtAdasMoveRegion(int, int, int, int, int) { return 0; }
int RECORD_VVR_IndexSupported(const char*) { return 0; }
int RECORD_VVR_IndexOpen(const CORREX_INFO*) { return 0; }
int RECORD_VVR_IndexMaxFileNum(int) { return 0; }
int RECORD_VVR_ThumbPrepare(int) { return 0; }

int RECORD_VVR_ThumbDelete(const char*) {
  S().thumbDeletes++;
  return 0;
}
