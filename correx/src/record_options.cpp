/*
 * Holds start-up settings read from files on the card, prints the recorder's info record and runs
 * a timed recording test script. RecordStartOptionCheck fills one static Options object, which the
 * small getters read, so it has to run before them. The script lives in a separate static
 * TestScript: RecordTestScriptStart stores a checked copy and starts a thread that repeats the
 * steps until RecordTestScriptStop ends it or recordThreadRun is cleared. File paths are written
 * as board paths and pass through bb::board::Path before each system call.
 */
#include "record_options.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <system_error>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "media/record_media.h"
#include "record_context.h"
#include "record_log.h"

namespace {

constexpr const char* kCard = "/mnt/mmc";
constexpr const char* kConfig = "CONFIG";
constexpr const char* kIspConfigDir = "/mnt/mmc/isp_config/";
// Indexed by the wdr flag: 0 linear, 1 wdr.
constexpr const char* kTuningDir[2] = {"/mnt/blackbox/bin/isp-ini/linear", "/mnt/blackbox/bin/isp-ini/wdr"};
// The codec clock: the default without an option file, the lowest value
// and the step it is rounded up to, and the highest value taken before
// rounding (so a huge number cannot overflow).
constexpr int kDefaultClock = 408, kMinClock = 312, kClockStep = 24, kMaxClock = 1200;

struct Options {
  int debugMode = 0;
  // Empty when there is no file to show; holds at most 63 characters and the terminator.
  char fileToRead[64] = {0};
  std::string opdPath;
  bool haveOpd = false;
  // Guards tuning only. The other fields are written by RecordStartOptionCheck without a lock.
  std::mutex tuningMu;
  char tuning[32] = {0};
  // 1 when clock holds a value to use. With 0, clock is 0 as well.
  int clockSet = 0;
  int clock = 0;
  int trick = 0;
};

Options& O() {
  static Options o;
  return o;
}

// "isp_debug.txt" becomes "/mnt/mmc/CONFIG/isp_debug.txt". The result is still a board path.
std::string ConfigFile(const char* name) {
  char path[128];
  std::snprintf(path, sizeof path, "%s/%s/%s", kCard, kConfig, name);
  return path;
}

// True for a folder as well as a file.
bool Exists(const std::string& devicePath) {
  struct stat st;
  return ::stat(bb::board::Path(devicePath).c_str(), &st) == 0;
}

// The first line of a file (up to size - 1 characters, its line break
// kept), or false when it cannot be read.
bool FirstLine(const std::string& devicePath, char* out, size_t size) {
  out[0] = '\0';
  FILE* f = std::fopen(bb::board::Path(devicePath).c_str(), "r");
  if (f == nullptr) return false;
  // An empty file gives an empty line and still counts as read; only a failed open returns false.
  if (std::fgets(out, static_cast<int>(size), f) == nullptr) out[0] = '\0';
  std::fclose(f);
  return true;
}

// Removes one line break of either kind. The '\n' goes first because in "1.2\r\n" the '\r' is last
// only after that.
void StripLineEnd(char* s) {
  size_t n = std::strlen(s);
  if (n > 0 && s[n - 1] == '\n') s[--n] = '\0';
  if (n > 0 && s[n - 1] == '\r') s[--n] = '\0';
}

// The files under a folder (board path, recursively, in name order) whose
// names match pattern.
void Find(const std::string& folder, const char* pattern, std::vector<std::string>* out, int depth = 0) {
  // The start folder has depth 0, so folders up to eight levels below it are searched.
  if (depth > 8) return;
  DIR* d = ::opendir(bb::board::Path(folder).c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  // The names are collected and the folder closed before going deeper, so the recursion holds one
  // folder open at a time.
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  ::closedir(d);
  // readdir gives no fixed order. Sorting makes the first match the same on each run, which the
  // OPD search relies on when it takes found[0].
  std::sort(names.begin(), names.end());
  std::string base = folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  for (const std::string& n : names) {
    const std::string path = base + "/" + n;
    struct stat st;
    // lstat looks at a link itself, so links count as neither folder nor file and a link cycle
    // cannot trap the search.
    if (::lstat(bb::board::Path(path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      Find(path, pattern, out, depth + 1);
    } else if (S_ISREG(st.st_mode) && ::fnmatch(pattern, n.c_str(), 0) == 0) {
      out->push_back(path);
    }
  }
}

// ---- the test thread ----

struct Step {
  char name[8];
  // How long the recorder stays in this step before the next one.
  uint32_t seconds;
};
static_assert(sizeof(Step) == 12, "a script entry is 12 bytes");
constexpr uint32_t kMaxSteps = 10;
// 8 bytes of count and start index, then ten entries of 12 bytes.
constexpr size_t kScriptBytes = 8 + kMaxSteps * sizeof(Step);  // 128

// mu guards the script, the stop flag and the wait function; cv wakes the thread from its pause
// when stop is set.
struct TestScript {
  std::mutex mu;
  std::condition_variable cv;
  uint32_t count = 0;
  uint32_t index = 0;
  Step steps[kMaxSteps] = {};
  bool stop = false;
  std::thread thread;
  RecordTestWaitFn wait = nullptr;
};

TestScript& T() {
  static TestScript* t = new TestScript;  // the thread may outlive main's return
  return *t;
}

// An unlisted name changes nothing, so such a step simply lets its seconds pass. The numbers
// handed to RECORD_VVR_EventStart are 1 for EVT, 2 for MOT and 3 for MAN.
void RunStep(const char* name) {
  if (std::strcmp(name, "INF") == 0) RECORD_VVR_Drive_Start();
  else if (std::strcmp(name, "EVT") == 0) RECORD_VVR_EventStart(1);
  else if (std::strcmp(name, "MAN") == 0) RECORD_VVR_EventStart(3);
  else if (std::strcmp(name, "PRK") == 0) RECORD_VVR_Drive_Stop();
  else if (std::strcmp(name, "MOT") == 0) RECORD_VVR_EventStart(2);
}

// Carries out one step, waits its seconds, moves on and starts over after the last. It looks at
// the stop flag before each step.
void RecordTestThread() {
  TestScript& t = T();
  while (RecordCtx().recordThreadRun.load()) {
    Step step;
    RecordTestWaitFn wait;
    {
      std::lock_guard<std::mutex> lock(t.mu);
      if (t.stop) return;
      // The step is copied so that the recording calls and the wait run without the lock, and a
      // new script can be stored meanwhile.
      step = t.steps[t.index];
      wait = t.wait;
    }
    RECORD_LOG(0, "AUTO-REC-CHANGE --------------\n");
    RECORD_LOG(0, "AUTO-REC-CHANGE  %s : %d sec\n", step.name, static_cast<int>(step.seconds));
    RECORD_LOG(0, "AUTO-REC-CHANGE --------------\n");
    RunStep(step.name);
    // Held to one day, 86400 seconds; a huge unsigned value would otherwise turn negative as an
    // int.
    const int seconds = static_cast<int>(std::min<uint32_t>(step.seconds, 86400));
    if (wait != nullptr) {
      // A wait function that returns false ends the thread.
      if (!wait(seconds)) return;
    } else {
      std::unique_lock<std::mutex> lock(t.mu);
      // Returns true as soon as stop is set, and false when the time has run out. The condition
      // also keeps a chance wake-up from cutting the step short.
      if (t.cv.wait_for(lock, std::chrono::seconds(seconds), [&t] { return t.stop; })) return;
    }
    // With three steps the index runs 0, 1, 2 and back to 0.
    std::lock_guard<std::mutex> lock(t.mu);
    // A script given meanwhile may be shorter.
    t.index = t.index + 1 < t.count ? t.index + 1 : 0;
  }
}

template <typename T>
void Line(const char* path, T value) {
  // Widening to long long lets one format serve integer fields of different sizes.
  RECORD_LOG(3, "correxInfo.%-40s = %lld\n", path, static_cast<long long>(value));
}

// fmt must hold exactly one %d, for i. A path over 63 characters would be cut.
void LineIndexed(const char* fmt, int i, long long value) {
  char path[64];
  std::snprintf(path, sizeof path, fmt, i);
  RECORD_LOG(3, "correxInfo.%-40s = %lld\n", path, value);
}

// As LineIndexed, with two %d in fmt, for i and then j.
void LineIndexed2(const char* fmt, int i, int j, long long value) {
  char path[64];
  std::snprintf(path, sizeof path, fmt, i, j);
  RECORD_LOG(3, "correxInfo.%-40s = %lld\n", path, value);
}

void PipRect(const char* prefix, const CORREX_PIP_RECT& r) {
  const struct {
    const char* name;
    int32_t value;
  } fields[] = {{"startx", r.startx}, {"starty", r.starty}, {"width", r.width}, {"height", r.height},
                {"enable", r.enable}, {"top", r.top},       {"lr", r.lr}};
  for (const auto& f : fields) {
    char path[64];
    std::snprintf(path, sizeof path, "%s.%s", prefix, f.name);
    Line(path, f.value);
  }
}

}  // namespace

// RecordInit calls this on each start, so the debug mode and the clock are reset before their
// files are read. A file that is absent or unusable is no error: the result is 0 in either case.
int RecordStartOptionCheck() {
  Options& o = O();
  // Image-tuning debug mode, and the file its page shows.
  o.debugMode = 0;
  o.fileToRead[0] = '\0';
  const std::string debugFile = ConfigFile("isp_debug.txt");
  if (Exists(debugFile)) {
    // The file's presence alone gives mode 1; its first line can only raise that.
    o.debugMode = 1;
    char line[128];
    if (FirstLine(debugFile, line, sizeof line)) {
      if (line[0] == '/') {
        // The line as read: a path followed by its line break names no file.
        if (std::strchr(line, '\n') == nullptr && Exists(line)) {
          const size_t n = std::min(std::strlen(line), sizeof o.fileToRead - 1);  // its first 63 characters
          std::memcpy(o.fileToRead, line, n);
          o.fileToRead[n] = '\0';
        }
      } else {
        const int mode = std::atoi(line);
        // "3" gives mode 3, while "0", "1" or plain text leave mode 1.
        if (mode > 1) o.debugMode = mode;
      }
    }
    RECORD_LOG(0, ">>>>>>>record_isp_debug_mode:%d<<<<<<<<\n", o.debugMode);
  }

  // The image processor's OPD test file on the card.
  if (::access(bb::board::Path(kIspConfigDir).c_str(), R_OK) == 0) {
    o.haveOpd = false;
    o.opdPath.clear();
    std::vector<std::string> found;
    Find(kIspConfigDir, "*_opd_*.ini", &found);
    // The first match in name order wins. If its path has 128 characters or more, none is used,
    // even when other files match.
    if (!found.empty() && found[0].size() < 128) {
      o.opdPath = found[0];
      o.haveOpd = true;
      RECORD_LOG(0, " record_isp_opd_test_mode: %s\n", o.opdPath.c_str());
    }
  }

  // The video codec's clock.
  o.clockSet = 0;
  o.clock = 0;
  const std::string clockFile = ConfigFile("codec-clk.txt");
  // Without the file the clock is 408, already a multiple of the step.
  if (!Exists(clockFile)) {
    o.clock = kDefaultClock;
    o.clockSet = 1;
  } else {
    char line[64];
    if (FirstLine(clockFile, line, sizeof line)) {
      errno = 0;
      long v = std::strtol(line, nullptr, 10);
      // Zero, a negative number or text leaves clockSet at 0, so no clock is requested, not even
      // the default.
      if (v > 0) {
        v = std::min<long>(v, kMaxClock);
        // Integer division rounds up to the next multiple of 24: 400 gives 423 / 24 = 17, so 408.
        // An entry of 100 rounds to 120 and is then raised to 312; 5000 was cut to 1200, which is
        // a multiple already.
        v = (v + kClockStep - 1) / kClockStep * kClockStep;
        o.clock = static_cast<int>(std::max<long>(v, kMinClock));
        o.clockSet = 1;
      }
    }
  }
  if (o.clockSet) RECORD_LOG(0, "\33[33mCodec Clock Set:%d\33[0m\n", o.clock);

  o.trick = 1;
  RECORD_LOG(0, Exists(ConfigFile("codec-trick.txt")) ? "\33[33mCodec Tricky Set!\33[0m\n"
                                                      : "\33[33mCodec Tricky Enabled!\33[0m\n");
  return 0;
}

int Record_isp_get_debug_mode() { return O().debugMode; }
// Gives an empty string, not null, when there is no file. The pointer leads into the shared
// settings and its text changes with the next RecordStartOptionCheck.
const char* Record_isp_get_file_to_read() { return O().fileToRead; }
// Null when no OPD file was found. The pointer lasts until the next RecordStartOptionCheck.
const char* Record_isp_opd_path_get() { return O().haveOpd ? O().opdPath.c_str() : nullptr; }

// Works only in debug mode. The card's folder comes before the built-in one, and a null result
// leaves the earlier version text as it was.
const char* Record_isp_tuning_ver_reload(int wdr) {
  Options& o = O();
  if (o.debugMode == 0) return nullptr;
  for (const char* folder : {kIspConfigDir, kTuningDir[wdr ? 1 : 0]}) {
    struct stat st;
    if (::stat(bb::board::Path(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    // The first folder there is decides: exactly one version file, or none.
    std::vector<std::string> found;
    Find(folder, "*ver*.txt", &found);
    // Two version files leave it open which one applies, so they count as none; the next folder is
    // not tried.
    if (found.size() != 1) return nullptr;
    // As large as the stored text, so the version is not cut again when it is copied.
    char line[32];
    if (!FirstLine(found[0], line, sizeof line)) return nullptr;
    StripLineEnd(line);
    // The file is read before the lock is taken; the lock covers only the update of the shared
    // text.
    std::lock_guard<std::mutex> lock(o.tuningMu);
    std::snprintf(o.tuning, sizeof o.tuning, "%s", line);
    RECORD_LOG(0, "\33[32mISP Tuning Version: %s\33[0m\n", o.tuning);
    return o.tuning;
  }
  return nullptr;
}

const char* Record_isp_tuning_ver_get() {
  std::lock_guard<std::mutex> lock(O().tuningMu);
  // An empty text means that no version is known and gives null.
  return O().tuning[0] != '\0' ? O().tuning : nullptr;
}

int RecordIsCustomClockSet() { return O().clockSet; }
// 0 when RecordIsCustomClockSet gives 0, so ask that first.
int RecordGetCustomCodecCLK() { return O().clock; }
int RecordIsCodecTricky() { return O().trick; }

int RecordTestROIGetNum() { return 0; }
// There are no test regions: the outputs are set to 0, and a null pointer is allowed for any of
// them.
int RecordTestROIGetNth(int, int* a, int* b, int* c) {
  if (a) *a = 0;
  if (b) *b = 0;
  if (c) *c = 0;
  return 0;
}

void RecordPrintInfo() {
  // The lines below print at level 3, so at a lower level the copy of the whole record is spared.
  if (RecordLog().Level() <= 2) return;
  // All lines come from this one copy, so changes made by other threads during the printing do not
  // show.
  const CORREX_INFO i = RecordInfoSnapshot();
  // The length is bounded by the array, so a version text that fills it without a terminator is
  // printed correctly.
  RECORD_LOG(3, "correxInfo.%-40s = %.*s\n", "version", static_cast<int>(strnlen(i.version, sizeof i.version)),
             i.version);
  Line("realParkMode", i.realParkMode);
  Line("recordMode", i.recordMode);
  Line("recordStatus", i.recordStatus);
  Line("eventStatus", i.eventStatus);
  Line("snapshotStatus", i.snapshotStatus);
  for (int r = 0; r < 3; r++) {
    LineIndexed("rearConnect[%d]", r, i.rearConnect[r]);
    LineIndexed("rearIndex[%d]", r, i.rearIndex[r]);
    LineIndexed("rearResolution[%d]", r, i.rearResolution[r]);
  }
  const CORREX_TIMELAPSE& t = i.timelapse;
  Line("timelapse.timelapseDrive", t.timelapseDrive);
  Line("timelapse.timelapsePark", t.timelapsePark);
  for (int c = 0; c < 4; c++) {
    const CORREX_RESOLUTION& r = i.resolution;
    LineIndexed("resolution.captureWidth[%d]", c, r.captureWidth[c]);
    LineIndexed("resolution.captureHeight[%d]", c, r.captureHeight[c]);
    LineIndexed("resolution.driveEncWidth[%d]", c, r.driveEncWidth[c]);
    LineIndexed("resolution.driveEncHeight[%d]", c, r.driveEncHeight[c]);
    LineIndexed("resolution.parkEncWidth[%d]", c, r.parkEncWidth[c]);
    LineIndexed("resolution.parkEncHeight[%d]", c, r.parkEncHeight[c]);
    LineIndexed("fps.driveCapFPS[%d]", c, i.fps.driveCapFPS[c]);
    LineIndexed("fps.parkCapFPS[%d]", c, i.fps.parkCapFPS[c]);
    LineIndexed("fps.driveEncFPS[%d]", c, i.fps.driveEncFPS[c]);
    LineIndexed("fps.parkEncFPS[%d]", c, i.fps.parkEncFPS[c]);
    LineIndexed("timelapse.timelapseDriveCapFPS[%d]", c, t.timelapseDriveCapFPS[c]);
    LineIndexed("timelapse.timelapseParkCapFPS[%d]", c, t.timelapseParkCapFPS[c]);
    LineIndexed("timelapse.timelapseDrivePlayFPS[%d]", c, t.timelapseDrivePlayFPS[c]);
    LineIndexed("timelapse.timelapseParkPlayFPS[%d]", c, t.timelapseParkPlayFPS[c]);
    LineIndexed("timelapse.timelapseDriveGOP[%d]", c, t.timelapseDriveGOP[c]);
    LineIndexed("timelapse.timelapseParkGOP[%d]", c, t.timelapseParkGOP[c]);
    LineIndexed("timelapse.timelapseDrivePCnt[%d]", c, t.timelapseDrivePCnt[c]);
    LineIndexed("timelapse.timelapseParkPCnt[%d]", c, t.timelapseParkPCnt[c]);
  }
  Line("timelapse.timelapseDriveDuration", t.timelapseDriveDuration);
  Line("timelapse.timelapseParkDuration", t.timelapseParkDuration);
  Line("motion.frontMotionSense", i.motion.frontMotionSense);
  Line("motion.frontMotionParam[0]", i.motion.frontMotionParam[0]);
  Line("motion.frontMotionParam[1]", i.motion.frontMotionParam[1]);
  Line("motion.rearMotionEnable", i.motion.rearMotionEnable);
  for (int r = 0; r < 3; r++) {
    LineIndexed("motion.rearMotionSense[%d]", r, i.motion.rearMotionSense[r]);
    LineIndexed2("motion.rearMotionParam[%d][%d]", r, 0, i.motion.rearMotionParam[r][0]);
    LineIndexed2("motion.rearMotionParam[%d][%d]", r, 1, i.motion.rearMotionParam[r][1]);
  }
  Line("memoryManage", i.memoryManage);
  Line("bitrate.driveFrontBitrate", i.bitrate.driveFrontBitrate);
  Line("bitrate.driveRearBitrate", i.bitrate.driveRearBitrate);
  Line("bitrate.parkFrontBitrate", i.bitrate.parkFrontBitrate);
  Line("bitrate.parkRearBitrate", i.bitrate.parkRearBitrate);
  for (int c = 0; c < 4; c++) {
    const CORREX_FIXED_SIZE& f = i.fixedSize;
    LineIndexed("fixedSize.fixedDrv[%d]", c, f.fixedDrv[c]);
    LineIndexed("fixedSize.fixedEvt[%d]", c, f.fixedEvt[c]);
    LineIndexed("fixedSize.fixedPark[%d]", c, f.fixedPark[c]);
    LineIndexed("fixedSize.fixedUser[%d]", c, f.fixedUser[c]);
    LineIndexed("fixedSize.fixedJpeg[%d]", c, f.fixedJpeg[c]);
    LineIndexed("fixedSize.fixedParkEvt[%d]", c, f.fixedParkEvt[c]);
  }
  Line("userDataRate", i.userDataRate);
  Line("userDataEnable", i.userDataEnable);
  Line("fixedEnable", i.fixedEnable);
  for (int c = 0; c < 2; c++) {
    const CORREX_SD_RATIO& s = i.sdRatio[c];
    LineIndexed("sdRatio[%d].ratioDrive", c, s.ratioDrive);
    LineIndexed("sdRatio[%d].ratioPark", c, s.ratioPark);
    LineIndexed("sdRatio[%d].ratioEvent", c, s.ratioEvent);
    LineIndexed("sdRatio[%d].ratioManual", c, s.ratioManual);
    LineIndexed("sdRatio[%d].numManual", c, s.numManual);
    LineIndexed("sdRatio[%d].numEventJpeg", c, s.numEventJpeg);
    LineIndexed("sdRatio[%d].numUserJpeg", c, s.numUserJpeg);
    LineIndexed("sdRatio[%d].infEnable", c, s.infEnable);
    LineIndexed("sdRatio[%d].evtEnable", c, s.evtEnable);
    LineIndexed("sdRatio[%d].parkEnable", c, s.parkEnable);
    LineIndexed("sdRatio[%d].userEnable", c, s.userEnable);
    LineIndexed("sdRatio[%d].ejpegEnable", c, s.ejpegEnable);
    LineIndexed("sdRatio[%d].ujpegEnable", c, s.ujpegEnable);
  }
  Line("tempOn", i.tempOn);
  Line("adas", i.adas);
  Line("offReason", i.offReason);
  Line("pip.pipType", i.pip.pipType);
  Line("pip.pipPosition", i.pip.pipPosition);
  PipRect("pip.front", i.pip.front);
  for (int r = 0; r < 3; r++) {
    // The longest prefix, "pip.rear[2]", takes 12 bytes with its terminator.
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "pip.rear[%d]", r);
    PipRect(prefix, i.pip.rear[r]);
  }
  const CORREX_ADAS_PARAM& a = i.adasParam;
  Line("adasParam.ldwsLeftAngle", a.ldwsLeftAngle);
  Line("adasParam.ldwsRightAngle", a.ldwsRightAngle);
  Line("adasParam.heightOffset_init", a.heightOffset_init);
  Line("adasParam.vertex_box_vgap", a.vertex_box_vgap);
  Line("adasParam.vertex_box_hgap", a.vertex_box_hgap);
  Line("adasParam.ldwsDebug", a.ldwsDebug);
  Line("adasParam.bonnetY", a.bonnetY);
  Line("adasParam.centerX", a.centerX);
  Line("adasParam.stopngoDebug", a.stopngoDebug);
  Line("returnMute", i.returnMute);
  const WIRE_TM& tm = i.rtcTm;
  // The year counts from 1900 and the month from 0: 125 and 0 print as 2025/01.
  RECORD_LOG(3, "correxInfo.%-40s = %04d/%02d/%02d - %02d:%02d:%02d\n", "rtcTm", tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

int RecordDumpAudioData(const char* name) { return RECORD_VVR_AudioDump(name, RecordDumpAudioCallback); }

void RecordDumpAudioCallback(const char* name) {
  RECORD_LOG(0, "\33[33m%s (done: %s)\33[0m\n", __func__, name ? name : "");
}

// The data is a 32-bit count, a 32-bit start index and then the entries, all in the machine's byte
// order. A refused script returns -1 and leaves the stored one unchanged.
int RecordTestScriptStart(const void* data, size_t length) {
  uint32_t head[2] = {0, 0};
  if (data == nullptr || length < sizeof head) {
    RECORD_LOG(0, "test script refused: %zu bytes\n", length);
    return -1;
  }
  // Copied rather than read through a pointer, because data need not be aligned for 32-bit values.
  std::memcpy(head, data, sizeof head);
  const uint32_t count = head[0], index = head[1];
  // The number of whole entries in the data: 32 bytes give (32 - 8) / 12 = 2, so a count of 3 is
  // refused. Bytes beyond 128 are not looked at.
  const size_t fits = (std::min(length, kScriptBytes) - sizeof head) / sizeof(Step);
  if (count < 1 || count > kMaxSteps || count > fits || index >= count) {
    RECORD_LOG(0, "test script refused: %u entries from %u in %zu bytes\n", count, index, length);
    return -1;
  }
  TestScript& t = T();
  {
    std::lock_guard<std::mutex> lock(t.mu);
    t.count = count;
    t.index = index;
    std::memset(t.steps, 0, sizeof t.steps);
    std::memcpy(t.steps, static_cast<const uint8_t*>(data) + sizeof head, count * sizeof(Step));
    // A name may fill all eight bytes; the forced terminator keeps strcmp and the log inside the
    // field.
    for (Step& s : t.steps) s.name[sizeof s.name - 1] = '\0';
    // A thread that was started and not yet joined is kept, so there is never a second one; it
    // finds the new steps in the shared script.
    if (t.thread.joinable()) return 0;
    t.stop = false;
  }
  try {
    // std::thread reports failure by an exception, which is turned into -1 here so that it does
    // not reach the caller.
    t.thread = std::thread(RecordTestThread);
  } catch (const std::system_error& e) {
    RECORD_LOG(-1, "thread_pid_rec_test - create error:%d(%s)\n", e.code().value(), e.what());
    return -1;
  }
  return 0;
}

void RecordTestScriptStop() {
  TestScript& t = T();
  {
    std::lock_guard<std::mutex> lock(t.mu);
    // Set under the lock so that the thread cannot miss it between testing the flag and going to
    // sleep.
    t.stop = true;
  }
  t.cv.notify_all();
  // Joined without holding mu, which the thread needs in order to finish. The notification does
  // not reach a wait function set from outside, so the join then lasts until that function
  // returns.
  if (t.thread.joinable()) t.thread.join();
  std::lock_guard<std::mutex> lock(t.mu);
  // Cleared once the thread has gone; after the join a new script can start a new thread.
  t.stop = false;
}

// The thread picks the function up at its next step, so a wait in progress is not affected. Null
// brings back the timed wait that RecordTestScriptStop can interrupt.
void RecordTestSetWait(RecordTestWaitFn fn) {
  std::lock_guard<std::mutex> lock(T().mu);
  T().wait = fn;
}
