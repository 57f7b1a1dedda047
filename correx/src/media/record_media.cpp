// The media layer over the recording pipeline: the recorder's calls for the
// pipeline's life (init, start, stop, end). The start builds the pipeline's
// set-up (record_media_setup.cpp) and the status changes, output and
// callbacks have files of their own.
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "filedb/thumb_db.h"
#include "filedb/vflist.h"
#include "record_net_stream.h"
#include "ipc/ipc_ids.h"
#include "media/record_media.h"
#include "media/record_media_internal.h"
#include "media/record_media_pipeline.h"
#include "media/record_osd.h"
#include "record/record_thread.h"
#include "record_ipc.h"
#include "record_log.h"
#include "storage/record_storage.h"

// Carries the recorder's life-cycle calls into the pipeline: init creates the handle, start hands
// over the media settings and the card plan, and the stops and the de-init unwind that. Handle,
// running flag, bitrates and start kind live in one shared state under its mutex, and the VRKBB_
// calls here run outside that lock. Init must come first, since a start without a handle reports
// an error and returns -1. The fast-stop flag is raised by a fast stop and lowered again by the
// next start.
std::atomic<bool> g_vvrFastStop{false};

VvrState& Vvr() {
  static VvrState m;
  return m;
}

// The lock covers only the copy of the handle. Callers must not already hold the mutex, because
// std::mutex cannot be taken twice by one thread.
VRKBB_HANDLE VvrHandle() {
  std::lock_guard<std::mutex> lock(Vvr().mu);
  return Vvr().handle;
}

namespace {

uint64_t TotalRamBytes() {
  // The board's own memory figures when it has them, else the machine's.
  std::string text;
  if (bb::board::ReadNode("/proc/meminfo", &text) == 0) {
    // The label is nine characters long, hence p + 9, and the figure is in kB: 1024000 becomes
    // 1048576000 bytes.
    const char* p = std::strstr(text.c_str(), "MemTotal:");
    unsigned long long kb = 0;
    if (p != nullptr && std::sscanf(p + 9, "%llu", &kb) == 1) return kb * 1024;
  }
  struct sysinfo si;
  // The cast makes the product 64 bits wide, so it does not overflow where long has 32 bits.
  if (::sysinfo(&si) == 0) return static_cast<uint64_t>(si.totalram) * si.mem_unit;
  // An unknown size reads as the largest value, so it passes the minimum check in the start.
  return ~0ull;
}

}  // namespace

int RECORD_VVR_DebugInit() {
  VVR_LOG(1, "RECORD_VVR debug level %d\n", VvrLog().Level());
  return 0;
}
void RECORD_VVR_DebugDeinit() {}

VRKBB_HANDLE RECORD_VVR_PipelineHandle() { return VvrHandle(); }

// Either pointer may be null. For the other channels the sizes stay untouched, so the caller must
// preset them.
int RECORD_VVR_GetResolution(int channel, int* width, int* height) {
  // Channels 0 and 1 are full-HD cameras; the others have no built-in class.
  if (channel == 0 || channel == 1) {
    if (width) *width = kVvrClasses[0].width;
    if (height) *height = kVvrClasses[0].height;
    return kVvrClasses[0].nameIndex;
  }
  return 3;
}

int RECORD_VVR_ChReconfig(const CORREX_INFO* info) {
  std::lock_guard<std::mutex> lock(Vvr().mu);
  Vvr().channels = VvrChannelCount(*info);
  // The fourth turn logs a fixed 0 and -1; the rear arrays are read only at 0 to 2.
  for (int r = 0; r < 4; r++) {
    const int index = r < 3 ? info->rearIndex[r] : 0;
    const int res = r < 3 ? info->rearResolution[r] : -1;
    VVR_LOG(1, "Init Total Channel:%d, rearStatus.rearIndex[%d]:%d,rearResolution[%d]:%d\n", Vvr().channels, r, index,
            r, res);
  }
  return 0;
}

int RECORD_VVR_Init(const CORREX_INFO* info) {
  {
    // This lock has its own scope because RECORD_VVR_ChReconfig below takes the same mutex and
    // would deadlock under it.
    std::lock_guard<std::mutex> lock(Vvr().mu);
    // A second init succeeds without touching the handle or the storage.
    if (Vvr().handle != nullptr) return 0;
    std::memset(Vvr().mdParam1, 0, sizeof Vvr().mdParam1);
    std::memset(Vvr().mdParam2, 0, sizeof Vvr().mdParam2);
    Vvr().ispRead = false;
  }
  RECORD_VVR_StorageInit(info);
  if (const char* cache = std::getenv("VRK_PLGCACHE_PATH")) VVR_LOG(2, "plug-in cache: %s\n", cache);
  RECORD_VVR_ChReconfig(info);
  VRKBB_INIT_PARAM init;
  std::memset(&init, 0, sizeof init);
  init.videoCount = VRKBB_MAX_VIDEO;
  init.audio = 1;
  init.hooks.errorReport = RECORD_VVR_Error_report;
  init.hooks.requestTimelapseNextFile = RECORD_VVR_RequestTimelapseNextFile;
  init.hooks.sendRecordUpdate = RECORD_VVR_SendRecordUpdateMsg;
  init.hooks.startDiskManager = RECORD_VVR_StartDiskManager;
  init.hooks.stopDiskManager = RECORD_VVR_StopDiskManager;
  init.hooks.netPost = RECORD_VVR_NetPost;
  init.hooks.setSDFileOpenError = RECORD_VVR_SetSDFileOpenError;
  init.hooks.adasDebugText = RECORD_VVR_ExtAdasDebugStr;
  VRKBB_HANDLE h = nullptr;
  // The handle goes into a local first and is published only on success, so after a failure the
  // shared one stays null and init can be tried again.
  if (VRKBB_Init(&h, &init) != 0) {
    VVR_LOG(-1, "VRKBB_Init failed\n");
    VVR_LOG(-1, "RECORD_VVR_Init Error - End\n");
    return -1;
  }
  std::lock_guard<std::mutex> lock(Vvr().mu);
  Vvr().handle = h;
  return 0;
}

int RECORD_VVR_DeInit() {
  VRKBB_HANDLE h;
  {
    std::lock_guard<std::mutex> lock(Vvr().mu);
    h = Vvr().handle;
    // Clearing the shared handle first makes later VvrHandle calls return null, so no new work
    // reaches the pipeline while it is taken down.
    Vvr().handle = nullptr;
    Vvr().running = false;
  }
  // The streaming thread calls the pipeline: it ends first.
  RECORD_NET_StreamStop();
  if (h != nullptr) {
    VRKBB_Stop(h, 0);
    VRKBB_Deinit(h);
  }
  RECORD_VVR_FileMan_DeInit();
  // The databases close after the pipeline, since its stop still closes recordings through the
  // recorder's callback.
  thumb_db_close_all();
  vflist_close();
  ::sync();
  return 0;
}

// Only stores and logs the figures; the pipeline is not called. Entry 0 is the front camera, 1 to
// 3 the rear ones.
int RECORD_VVR_MediaReconfig(const int32_t drive[4], const int32_t park[4]) {
  std::lock_guard<std::mutex> lock(Vvr().mu);
  for (int ch = 0; ch < 4; ch++) {
    Vvr().driveBitrate[ch] = drive[ch];
    Vvr().parkBitrate[ch] = park[ch];
    VVR_LOG(1, "Media Reconfig - Bitrate ch%d:%d(%d)\n", ch, drive[ch], park[ch]);
  }
  return 0;
}

int RECORD_VVR_Start(const RECORD_VVR_START_PARAM* p, const CORREX_INFO* info) {
  const CORREX_INFO& i = *info;
  g_vvrFastStop = false;
  RECORD_VVR_TextOverlay_TempOn(i.tempOn);
  VVR_LOG(1, "Start(%d) - type:%d,timelapseDrive:%d,timelapsePark:%d,fmd:%d,adas:%d,fBit:%d(%d M)/%d(%d M),"
             "memory:%d,volume:%d,mute:%d\n",
          0, p->kind, p->timelapse.timelapseDrive, p->timelapse.timelapsePark, p->motion.frontMotionSense, p->adas,
          p->driveBitrate[0], p->driveBitrate[0] / 1000000, p->parkBitrate[0], p->parkBitrate[0] / 1000000,
          p->memoryManage, p->audioWord & 0xff, p->audioWord >> 8);
  // Rear camera r has its bitrate at r + 1, as the front holds 0. Three channels give turns 0 and
  // 1.
  for (int r = 0; r < 3 && r + 1 < VvrChannelCount(i); r++) {
    VVR_LOG(1, "Start - rmd%d:%d,r%dBit:%d(%d M)/%d(%d M)\n", r, p->motion.rearMotionSense[r], r,
            p->driveBitrate[r + 1], p->driveBitrate[r + 1] / 1000000, p->parkBitrate[r + 1],
            p->parkBitrate[r + 1] / 1000000);
  }
  VRKBB_HANDLE h = VvrHandle();
  if (h == nullptr) {
    VVR_LOG(-1, "VRKBB_Start failed ret(%d)\n", -1);
    RecordErrorReport(-1);
    return -1;
  }
  // A pipeline still running (live view, say) is stopped first.
  VRKBB_Stop(h, 0);

  // Time-lapse and the start kind of each card.
  const CORREX_SD_RATIO& sd1 = i.sdRatio[0];
  const CORREX_SD_RATIO& sd2 = i.sdRatio[1];
  if (p->timelapse.timelapseDrive)
    VVR_LOG(1, "VVR SD0 Set Drive Timelapse(fps:%d, dur:%lld)\n", VvrRate(p->timelapse.timelapseDriveCapFPS[0], 15),
            p->timelapse.timelapseDriveDuration * 1000LL);
  if (p->timelapse.timelapsePark)
    VVR_LOG(1, "VVR SD0 Set Park Timelapse(fps:%d, dur:%lld)\n", VvrRate(p->timelapse.timelapseParkCapFPS[0], 15),
            p->timelapse.timelapseParkDuration * 1000LL);
  // Kind 1 starts as DRIVE. Kind 4 starts as PARK with parking time-lapse and as READY without it,
  // and other kinds start as LIVE. A missing card is only logged here and does not end the start.
  int startType = VRKBB_START_LIVE;
  if (p->kind == 1) {
    startType = VRKBB_STATUS_DRIVE;
    if (sd1.infEnable) VVR_LOG(1, "VVR SD0 Start Drive\n");
    else if (sd2.infEnable) VVR_LOG(1, "VVR SD1 Start Drive\n");
    else VVR_LOG(0, "[ERROR] VVR Start Drive Error\n");
  } else if (p->kind == 4) {
    const bool motion = !p->timelapse.timelapsePark;
    startType = motion ? VRKBB_STATUS_READY : VRKBB_STATUS_PARK;
    const int card = sd1.parkEnable ? 0 : sd2.parkEnable ? 1 : -1;
    if (card < 0) VVR_LOG(0, "[ERROR] VVR Start Park Error\n");
    else VVR_LOG(1, motion ? "VVR SD%d Start Motion\n" : "VVR SD%d Start Park\n", card);
  } else {
    VVR_LOG(1, "VVR Start Live\n");
  }

  // A board with too little memory cannot record two cameras.
  const uint64_t ram = TotalRamBytes();
  if (ram < kRecordMinRamBytes) {
    VVR_LOG(-1, "DRAM SIZE IS TIGHT! (%dMB)", static_cast<int>(ram >> 20));
    VVR_LOG(-1, "Rear resolution is not HD! (Not enough memory)");
    // The recorder cannot run: corvad hears it as an error, and the exit
    // status says so too.
    // Other threads still run: end at once, without the static
    // destructors.
    RecordAppIPCParamCommand(IPC_MSG_ID_CORVAD_ENCODING_ERROR_REPORT, -1);
    // _Exit does not flush stdio buffers, so the log lines above would be lost without this. The
    // report to corvad also has to go out before it.
    std::fflush(nullptr);
    std::_Exit(1);
  }

  // Clears the warnings, the given speed and the waiting time of the previous run.
  VvrAdasReset();
  RECORD_VVR_MediaReconfig(p->driveBitrate, p->parkBitrate);
  VRKBB_MEDIA_PARAM media = VvrBuildMedia(i, p->kind == 4);
  int rc = VRKBB_SetMedia(h, &media);
  // A refused media set-up is logged and the start goes on; the result of VRKBB_Start decides what
  // is returned.
  if (rc != 0) VVR_LOG(0, "VRKBB_SetMedia failed ret(%d)\n", rc);

  // The cards: each kind on the first card, else on the second.
  const int t1 = (sd1.infEnable ? 1 : 0) | (sd1.evtEnable ? 2 : 0) | (sd1.parkEnable ? 4 : 0) | (sd1.userEnable ? 8 : 0);
  const int t2all = (sd2.infEnable ? 1 : 0) | (sd2.evtEnable ? 2 : 0) | (sd2.parkEnable ? 4 : 0) | (sd2.userEnable ? 8 : 0);
  VRKBB_START_PARAM sp;
  std::memset(&sp, 0, sizeof sp);
  VvrFillCard(&sp.card[0], 0, i, *p, t1, startType);
  // The mask drops kinds the first card already takes. With inf and evt on the first card (3) and
  // all four on the second (15), the second gets 15 & ~3 = 12, park and user.
  VvrFillCard(&sp.card[1], 1, i, *p, t2all & ~t1, startType);
  {
    // Stored before VRKBB_Start, because RECORD_VVR_ExtAdasCallback reads the start type and may
    // run once the pipeline does.
    std::lock_guard<std::mutex> lock(Vvr().mu);
    Vvr().startKind = p->kind;
    Vvr().startType = startType;
  }

  RECORD_VVR_SetDisplay(0, info);
  const bool nv = i.nightVision != 0;
  // Each kind looks at its own time-lapse switch, and a live start counts as none.
  const bool tl = p->kind == 1 ? p->timelapse.timelapseDrive != 0 : p->kind == 4 ? p->timelapse.timelapsePark != 0 : false;
  VvrSetIsp(VvrIspType(tl, nv), i.wdr);

  rc = VRKBB_Start(h, &sp);
  if (rc != 0) {
    VVR_LOG(-1, "VRKBB_Start failed ret(%d)\n", rc);
    RecordErrorReport(-1);
    return rc;
  }
  {
    std::lock_guard<std::mutex> lock(Vvr().mu);
    // Set only once the pipeline has really started.
    Vvr().running = true;
    Vvr().stop67 = 0;
  }
  // The phone app's server runs from the program's start on (this edition
  // has Wi-Fi); the streams follow the pipeline.
  RECORD_NET_StreamStart(h, RECORD_VVR_NetPost);
  return 0;
}

// Returns 0 even without a handle or when the pipeline's stop fails; the thumbnails are closed and
// the running flag drops either way.
int RECORD_VVR_Stop() {
  VVR_LOG(1, "Stop - Start(%d)\n", 0);
  VRKBB_HANDLE h = VvrHandle();
  if (h != nullptr) {
    int rc = VRKBB_Stop(h, 0);
    if (rc != 0) VVR_LOG(0, "VRKBB_Stop failed ret(%d)\n", rc);
  }
  thumb_db_close_all();
  {
    std::lock_guard<std::mutex> lock(Vvr().mu);
    Vvr().running = false;
  }
  VVR_LOG(1, "Stop - End(%d)\n", 0);
  return 0;
}

int RECORD_VVR_FastStop(int flag) {
  // The flag is set before the pipeline is stopped, so code that runs during the stop can already
  // see it.
  g_vvrFastStop = flag != 0;
  VRKBB_HANDLE h = VvrHandle();
  if (h != nullptr) {
    // The 1 asks for the fast stop where RECORD_VVR_Stop passes 0. The thumbnail databases are not
    // closed on this path.
    int rc = VRKBB_Stop(h, 1);
    if (rc != 0) VVR_LOG(0, "VRKBB_FastStop failed ret(%d)\n", rc);
  }
  {
    std::lock_guard<std::mutex> lock(Vvr().mu);
    Vvr().running = false;
  }
  VVR_LOG(1, "RECORD_VVR_FastStop DONE\n");
  return 0;
}
