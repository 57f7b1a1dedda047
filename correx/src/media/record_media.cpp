// The media layer over the recording pipeline: the recorder's configuration
// becomes the pipeline's set-up, start parameters and status changes; the
// pipeline's callbacks become the recorder's file reports, thumbnails and
// motion requests.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "board/board.h"
#include "filedb/thumb_db.h"
#include "filedb/vflist.h"
#include "ipc/ipc_ids.h"
#include "media/record_media.h"
#include "media/record_media_pipeline.h"
#include "media/record_osd.h"
#include "record/record_thread.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_log.h"
#include "storage/record_names.h"
#include "storage/record_storage.h"
#include "timer/timer.h"

namespace {

constexpr int kThumbWidth = 320, kThumbHeight = 180, kThumbQuality = 50;
constexpr size_t kThumbMaxBytes = 16384;
constexpr const char* kFontFile = "/mnt/blackbox/res/tavenor_wifi_no_lcd/font/osd.ttf";
constexpr const char* kIspIni[2] = {"/mnt/blackbox/bin/isp-ini/linear/isp-config.ini",
                                    "/mnt/blackbox/bin/isp-ini/wdr/isp-config.ini"};
constexpr const char* kIspCardFile = "/mnt/mmc/isp_config/v5_kx_normal_isp_data.ini";
constexpr const char* kIspKeys[4] = {"NORMAL", "TIMELAPSE", "NORMAL_NV", "TIMELAPSE_NV"};
constexpr const char* kCardStatus[2] = {"/sys/devices/platform/soc/sdc0/sunxi_identify_sd_status",
                                        "/sys/devices/platform/soc/sdc1/sunxi_identify_sd_status"};
constexpr const char* kWeightFile = "/mnt/blackbox/adas/weight.dat";

struct MediaState {
  std::mutex mu;
  VRKBB_HANDLE handle = nullptr;
  int channels = 1;
  bool running = false;
  bool lowMemory = false;
  char audioDump[65] = {0};
  std::string isp[4];
  bool ispRead = false;
  int ispWdr = -1;
  int mdParam1[4] = {0, 0, 0, 0};
  int mdParam2[4] = {0, 0, 0, 0};
  int32_t driveBitrate[4] = {0, 0, 0, 0};
  int32_t parkBitrate[4] = {0, 0, 0, 0};
  VRKBB_DISPLAY_PARAM display{};  // the windows as the record sets them
  bool displayOff = false;
  int stop67 = 0;
  int startKind = 0;
  VRKBB_ADAS_CONTROL adas{};
  char adasModel[16] = {0};
};

MediaState& M() {
  static MediaState m;
  return m;
}

std::atomic<bool> g_fastStop{false};

VRKBB_HANDLE Handle() {
  std::lock_guard<std::mutex> lock(M().mu);
  return M().handle;
}

int ChannelCount(const CORREX_INFO& i) {
  return 1 + (i.rearConnect[0] ? 1 : 0) + (i.rearConnect[1] ? 1 : 0) + (i.rearConnect[2] ? 1 : 0);
}

// Resolution classes: sizes and the index of each class's name in
// "UHD", "QHD", "SFHD", "FHD", "HD", "D1".
struct ResClass {
  int width, height, nameIndex;
};
constexpr ResClass kClasses[6] = {{1920, 1080, 3}, {1280, 720, 4}, {720, 480, 5},
                                  {2560, 1440, 1}, {3840, 2160, 0}, {2304, 1296, 2}};

// The picture size of a channel: the record's encoding size of the mode,
// else its capture size, else the size of the camera's class.
bool ChannelSize(const CORREX_INFO& i, int ch, bool park, int* w, int* h) {
  const CORREX_RESOLUTION& r = i.resolution;
  int ew = park ? r.parkEncWidth[ch] : r.driveEncWidth[ch], eh = park ? r.parkEncHeight[ch] : r.driveEncHeight[ch];
  if (ew > 0 && eh > 0) {
    *w = ew;
    *h = eh;
  } else if (r.captureWidth[ch] > 0 && r.captureHeight[ch] > 0) {
    *w = r.captureWidth[ch];
    *h = r.captureHeight[ch];
  } else {
    int cls = -1;
    if (ch >= 1 && i.rearResolution[ch - 1] >= 0 && i.rearResolution[ch - 1] < 6) cls = i.rearResolution[ch - 1];
    if (cls < 0 && RECORD_VVR_GetResolution(ch, w, h) >= 0 && ch <= 1) return true;
    if (cls < 0) return false;
    *w = kClasses[cls].width;
    *h = kClasses[cls].height;
  }
  *w &= ~1;
  *h &= ~1;
  return *w >= 16 && *h >= 16;
}

// An encoding rate of 0 or 1 (the stand-alone default) keeps every picture.
int EncodeRate(int enc, int cap) { return enc > 1 && enc <= cap ? enc : cap; }
int Rate(uint8_t r, int fallback) { return r > 0 ? r : fallback; }

// ---- callbacks with the pipeline's signatures ----------------------------------

int NameCb(void* manager, int channel, int kind, char* out, size_t size) {
  return RECORD_VVR_GetFileName(static_cast<KSR_FILEMAN*>(manager), channel, kind, out, size);
}
void DoneCb(void* manager, int kind, const char* path, int channel, int bad) {
  RECORD_VVR_RecDone(static_cast<KSR_FILEMAN*>(manager), kind, path, channel, bad);
}
int JpegNameCb(void* manager, int channel, int kind, char* out, size_t size) {
  return RECORD_VVR_JPGGetFileName(static_cast<KSR_FILEMAN*>(manager), channel, kind, out, size);
}
void JpegDoneCb(void* manager, int kind, const char* path, int channel) {
  RECORD_VVR_JPEGEncDone(static_cast<KSR_FILEMAN*>(manager), kind, path, channel);
}
void OpenedCb(void* manager, int kind, const char* path, int channel) {
  RECORD_VVR_NewFileOpened(static_cast<KSR_FILEMAN*>(manager), kind, path, channel);
}
int CardCheckCb(void*) { return RECORD_VVR_CardCheck(); }

// The storage-table stubs (a card the file index runs as kind 2).
// They name no file, so the pipeline records nothing on such a card.
int SfatNameCb(void* manager, int channel, int kind, char* out, size_t size) {
  if (size > 0) out[0] = '\0';
  RECORD_VVR_SFAT_GetFileName(manager, channel, kind, out, size);
  return -1;
}
void SfatDoneCb(void* manager, int kind, const char* path, int channel, int bad) {
  RECORD_VVR_SFAT_RecDone(manager, kind, path, channel, bad);
}
int SfatJpegNameCb(void* manager, int channel, int kind, char* out, size_t size) {
  if (size > 0) out[0] = '\0';
  RECORD_VVR_SFAT_JPGGetFileName(manager, channel, kind, out, size);
  return -1;
}
void SfatJpegDoneCb(void* manager, int kind, const char* path, int channel) {
  RECORD_VVR_SFAT_JPEGEncDone(manager, kind, path, channel);
}

void ThumbCb(const char* tag, const uint8_t* jpeg, size_t size) {
  if (jpeg == nullptr || size == 0) {
    VVR_LOG(1, "no thumbnail for %s\n", tag);
    return;
  }
  if (g_fastStop) return;
  const int card = std::strncmp(tag, "/mnt/mmc1/", 10) == 0 ? 1 : 0;
  if (thumb_db_open(card) != 0 || thumb_db_insert(card, tag, 0, jpeg, size) != 0)
    VVR_LOG(0, "thumbnail of %s not stored\n", tag);
}

// ---- the image-tuning files --------------------------------------------------------

// Reads "KEY=value" lines (one key a line, at most 255 characters).
void ReadIspIni(MediaState& m, int wdr) {
  if (m.ispRead && m.ispWdr == wdr) return;
  m.ispRead = true;
  m.ispWdr = wdr;
  for (auto& p : m.isp) p.clear();
  FILE* f = std::fopen(bb::board::Path(kIspIni[wdr ? 1 : 0]).c_str(), "r");
  if (f == nullptr) return;
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    char* eq = std::strchr(line, '=');
    if (eq == nullptr) continue;
    *eq = '\0';
    std::string key(line), value(eq + 1);
    auto trim = [](std::string& s) {
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
      size_t b = s.find_first_not_of(" \t");
      s = b == std::string::npos ? std::string() : s.substr(b);
    };
    trim(key);
    trim(value);
    for (int t = 0; t < 4; t++) {
      if (key == kIspKeys[t] && value.size() < 128) {
        m.isp[t] = value;
        VVR_LOG(1, "ISP Config: %s = %s\n", kIspKeys[t], value.c_str());
      }
    }
  }
  std::fclose(f);
}

void SetIspType(int type, int wdr) {
  VRKBB_HANDLE h;
  std::string path;
  {
    std::lock_guard<std::mutex> lock(M().mu);
    h = M().handle;
    ReadIspIni(M(), wdr);
    path = M().isp[type];
  }
  struct stat st;
  if (::stat(bb::board::Path(kIspCardFile).c_str(), &st) == 0) path = kIspCardFile;
  VVR_LOG(1, "ISPSetConfig type:%d, path:%s\n", type, path.c_str());
  if (h != nullptr && !path.empty()) {
    int rc = VRKBB_SetISP(h, path.c_str(), nullptr);
    if (rc != 0) VVR_LOG(0, "VRKBB_SetISP failed ret(%d)\n", rc);
  }
}

// The tuning type of a recording: time-lapse or not, with night vision or
// not.
int IspType(bool timelapse, bool nightVision) { return (timelapse ? 1 : 0) + (nightVision ? 2 : 0); }

// ---- the pipeline's set-up ----------------------------------------------------------

VRKBB_MEDIA_PARAM BuildMedia(const CORREX_INFO& i, bool park) {
  MediaState& m = M();
  VRKBB_MEDIA_PARAM p;
  std::memset(&p, 0, sizeof p);
  RecordContext& ctx = RecordCtx();
  VVR_LOG(1, "Media Init - Start. fmd:%d, adas:%d, wdr:%d\n", i.motion.frontMotionSense, i.adas, i.wdr);
  const int channels = ChannelCount(i);
  p.videoCount = channels;
  for (int ch = 0; ch < channels; ch++) {
    VRKBB_VIDEO_PARAM& v = p.video[ch];
    int w = 0, h = 0;
    if (!ChannelSize(i, ch, park, &w, &h)) {
      VVR_LOG(0, "channel %d has no picture size; not recorded\n", ch);
      continue;
    }
    v.enable = 1;
    v.channel = ch;
    v.deviceIndex = ch;
    std::snprintf(v.device, sizeof v.device, "/dev/video%d", ch);
    v.width = w;
    v.height = h;
    v.driveBitrate = m.driveBitrate[ch] > 0 ? m.driveBitrate[ch] : 4000000;
    v.parkBitrate = m.parkBitrate[ch] > 0 ? m.parkBitrate[ch] : v.driveBitrate;
    v.driveCaptureRate = Rate(i.fps.driveCapFPS[ch], 30);
    v.parkCaptureRate = Rate(i.fps.parkCapFPS[ch], 30);
    v.driveEncodeRate = EncodeRate(i.fps.driveEncFPS[ch], v.driveCaptureRate);
    v.parkEncodeRate = EncodeRate(i.fps.parkEncFPS[ch], v.parkCaptureRate);
    v.gop = v.driveEncodeRate;
    v.pCount = 0;
    const int values[5] = {30, 45, 3, 50, 80};
    std::memcpy(v.encoderValues, values, sizeof values);
    v.userData = 1;
    v.motionDetect = 1;
    v.mdParam1 = m.mdParam1[ch];
    v.mdParam2 = m.mdParam2[ch];
    v.textOverlay = 1;
    const bool ejpeg = i.sdRatio[0].ejpegEnable || i.sdRatio[1].ejpegEnable;
    const bool ujpeg = i.sdRatio[0].ujpegEnable || i.sdRatio[1].ujpegEnable;
    v.jpeg = ejpeg || ujpeg;
    v.eventJpeg = ejpeg;
    v.userJpeg = ujpeg;
    v.jpegText = 1;
    v.wifi = 1;
    std::snprintf(v.captureFormat, sizeof v.captureFormat, "NV21");
    std::snprintf(v.encoder, sizeof v.encoder, "H264");
    v.previewWidth = 800;
    v.previewHeight = 480;
    v.statusWord = ch < 3 ? &ctx.status.channel[ch] : nullptr;
    v.textOverlay_cb = RECORD_VVR_TextOverlayCallBack;
    v.ispDebug_cb = RECORD_VVR_TextISPDebugCallBack;
    v.motion_cb = RECORD_VVR_Motion_Callback;
    // The driver-assistance engine on the front camera, and on the first
    // rear one when the rear warning is on.
    if (ch == 0 || (ch == 1 && (i.adas & 0x10))) v.adas_cb = RECORD_VVR_ExtAdasCallback;
    v.raw_cb = RECORD_VVR_RawCallback;
    v.stopngo_cb = RECORD_VVR_StopNGoCallback;
    VVR_LOG(1, ch == 0 ? "<< FRONT(%dX%d)(%dX%d) FPS:%d(%d) ENC:%d(%d) GOP:%d P:%d >>\n"
                       : "<< REAR(%dX%d)(%dX%d) FPS:%d(%d) ENC:%d(%d) GOP:%d P:%d >>\n",
            w, h, w, h, v.driveCaptureRate, v.parkCaptureRate, v.driveEncodeRate, v.parkEncodeRate, v.gop, v.pCount);
    const int capenc = channels > 2 || m.lowMemory ? 5 : 6, capdisp = channels > 2 ? 3 : 5;
    VVR_LOG(1, "[%d] capencbufs: %d, capdispbufs: %d (dispdev: %s, preview_en: %d)\n", ch, capenc, capdisp, v.device,
            1);
  }
  p.audio.enable = 1;
  std::snprintf(p.audio.device, sizeof p.audio.device, "default");
  p.audio.sampleRate = 16000;
  p.audio.bits = 16;
  p.audio.channels = 1;
  p.audio.frameCount = 2400;
  p.audio.volume = i.micVolume;
  p.audio.mute = i.micMute;
  p.audio.dump_cb = RECORD_VVR_AudioDumpCallBack;
  p.userDataRate = 20;
  struct stat st;
  if (::stat(bb::board::Path(kFontFile).c_str(), &st) == 0) {
    // The pipeline draws the line itself with the configured font.
    p.font.enable = 1;
    std::snprintf(p.font.file, sizeof p.font.file, "%s", kFontFile);
    p.font.size = 20;
    p.font.x = 4;
    p.font.y = (p.video[0].height > 0 ? p.video[0].height : 1080) - 24;
    p.font.direct = 1;
    p.font.text_cb = RECORD_VVR_FontOverlayCallBack;
  }
  p.generalStatus = &ctx.status.general;
  return p;
}

VRKBB_TIMELAPSE Timelapse(const CORREX_TIMELAPSE& t, bool drive) {
  VRKBB_TIMELAPSE tl;
  std::memset(&tl, 0, sizeof tl);
  tl.enable = 1;
  tl.captureRate = Rate(drive ? t.timelapseDriveCapFPS[0] : t.timelapseParkCapFPS[0], 15);
  tl.playRate = Rate(drive ? t.timelapseDrivePlayFPS[0] : t.timelapseParkPlayFPS[0], 30);
  tl.gop = drive ? t.timelapseDriveGOP[0] : t.timelapseParkGOP[0];
  tl.pCount = drive ? t.timelapseDrivePCnt[0] : t.timelapseParkPCnt[0];
  tl.durationMs = (drive ? t.timelapseDriveDuration : t.timelapseParkDuration) * 1000;
  if (tl.durationMs <= 0) tl.durationMs = 60000;
  return tl;
}

void FillCard(VRKBB_CARD_PARAM* c, int card, const CORREX_INFO& i, const RECORD_VVR_START_PARAM& p, int types,
              int startType) {
  std::memset(c, 0, sizeof *c);
  KSR_FILEMAN* fm = RECORD_VVR_FileManGet(card);
  const int indexKind = vflist_card_kind(kRecordMount[card]);
  c->enable = (fm != nullptr || indexKind != 0 || startType == VRKBB_START_LIVE) ? 1 : 0;
  c->noOverwrite = 1;
  c->deleteShortDrive = 0;
  std::snprintf(c->name, sizeof c->name, "%s", card == 0 ? "SD-1" : "SD-2");
  std::snprintf(c->maker, sizeof c->maker, "%s", kRecordMaker);
  c->recordTypes = fm != nullptr || indexKind == 2 ? types : 0;
  c->startType = startType;
  const int32_t* d = i.fileDuration;
  c->driveMs = d[0] > 0 ? d[0] * 1000 : 60000;
  c->preEventMs = d[2] * 1000;
  c->eventMs = d[3] * 1000;
  c->preParkMs = d[5] * 1000;
  c->parkMs = d[6] * 1000;
  c->preUserMs = d[7] * 1000;
  c->userMs = d[8] * 1000;
  c->marginMs = 10000;
  c->syncFlush = 1;
  if (i.fixedEnable && card == 0) {
    c->fileSize[0] = i.fixedSize.fixedDrv[0];
    c->fileSize[1] = i.fixedSize.fixedEvt[0];
    c->fileSize[2] = i.fixedSize.fixedPark[0];
    c->fileSize[3] = i.fixedSize.fixedUser[0];
  }
  if (p.timelapse.timelapseDrive) c->driveTimelapse = Timelapse(p.timelapse, true);
  if (p.timelapse.timelapsePark) c->parkTimelapse = Timelapse(p.timelapse, false);
  c->parkControl = p.timelapse.timelapsePark ? 0 : 1;
  c->motionUse = p.timelapse.timelapsePark ? 0 : 1;
  c->manager = fm;
  if (indexKind == 2) {
    c->name_cb = SfatNameCb;
    c->done_cb = SfatDoneCb;
    c->jpegName_cb = SfatJpegNameCb;
    c->jpegDone_cb = SfatJpegDoneCb;
  } else if (indexKind != 3) {
    c->name_cb = NameCb;
    c->done_cb = DoneCb;
    c->jpegName_cb = JpegNameCb;
    c->jpegDone_cb = JpegDoneCb;
  }
  c->opened_cb = OpenedCb;
  c->cardCheck_cb = CardCheckCb;
  c->stop_cb = RECORD_VVR_StopCallback;
  VVR_LOG(3, "Recordparam.storage[%d].enable = %d, type = 0x%x, start = %d, drive = %d, event = %d/%d, park = %d/%d, "
             "user = %d/%d\n",
          card, c->enable, c->recordTypes, c->startType, c->driveMs, c->preEventMs, c->eventMs, c->preParkMs,
          c->parkMs, c->preUserMs, c->userMs);
}

uint64_t TotalRamBytes() {
  // The board's own memory figures when it has them, else the machine's.
  std::string text;
  if (bb::board::ReadNode("/proc/meminfo", &text) == 0) {
    const char* p = std::strstr(text.c_str(), "MemTotal:");
    unsigned long long kb = 0;
    if (p != nullptr && std::sscanf(p + 9, "%llu", &kb) == 1) return kb * 1024;
  }
  struct sysinfo si;
  if (::sysinfo(&si) == 0) return static_cast<uint64_t>(si.totalram) * si.mem_unit;
  return ~0ull;
}

int SetStatus(int status, bool seamless) {
  VRKBB_HANDLE h = Handle();
  if (h == nullptr) return -1;
  VRKBB_SetSeamless(h, seamless ? 1 : 0);
  return VRKBB_SetStatus(h, status);
}

int StatusChange(const char* name, int status, int motion /* 1 start, -1 stop first, 0 none */,
                 bool seamless = true) {
  if (motion < 0) RECORD_VVR_MD_Stop();
  int rc = SetStatus(status, seamless);
  if (rc != 0) VVR_LOG(0, "%s failed ret(%d)\n", name, rc);
  if (motion > 0) RECORD_VVR_MD_Start();
  return rc;
}

}  // namespace

// ---- life cycle ---------------------------------------------------------------------

int RECORD_VVR_DebugInit() {
  VVR_LOG(1, "RECORD_VVR debug level %d\n", VvrLog().Level());
  return 0;
}
void RECORD_VVR_DebugDeinit() {}

VRKBB_HANDLE RECORD_VVR_PipelineHandle() { return Handle(); }

int RECORD_VVR_GetResolution(int channel, int* width, int* height) {
  // Channels 0 and 1 are full-HD cameras; the others have no built-in class.
  if (channel == 0 || channel == 1) {
    if (width) *width = kClasses[0].width;
    if (height) *height = kClasses[0].height;
    return kClasses[0].nameIndex;
  }
  return 3;
}

int RECORD_VVR_ChReconfig(const CORREX_INFO* info) {
  std::lock_guard<std::mutex> lock(M().mu);
  M().channels = ChannelCount(*info);
  for (int r = 0; r < 4; r++) {
    const int index = r < 3 ? info->rearIndex[r] : 0;
    const int res = r < 3 ? info->rearResolution[r] : -1;
    VVR_LOG(1, "Init Total Channel:%d, rearStatus.rearIndex[%d]:%d,rearResolution[%d]:%d\n", M().channels, r, index,
            r, res);
  }
  return 0;
}

int RECORD_VVR_Init(const CORREX_INFO* info) {
  {
    std::lock_guard<std::mutex> lock(M().mu);
    if (M().handle != nullptr) return 0;
    std::memset(M().mdParam1, 0, sizeof M().mdParam1);
    std::memset(M().mdParam2, 0, sizeof M().mdParam2);
    M().ispRead = false;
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
  if (VRKBB_Init(&h, &init) != 0) {
    VVR_LOG(-1, "VRKBB_Init failed\n");
    VVR_LOG(-1, "RECORD_VVR_Init Error - End\n");
    return -1;
  }
  std::lock_guard<std::mutex> lock(M().mu);
  M().handle = h;
  return 0;
}

int RECORD_VVR_DeInit() {
  VRKBB_HANDLE h;
  {
    std::lock_guard<std::mutex> lock(M().mu);
    h = M().handle;
    M().handle = nullptr;
    M().running = false;
  }
  if (h != nullptr) {
    VRKBB_Stop(h, 0);
    VRKBB_Deinit(h);
  }
  RECORD_VVR_FileMan_DeInit();
  thumb_db_close_all();
  vflist_close();
  ::sync();
  return 0;
}

int RECORD_VVR_MediaReconfig(const int32_t drive[4], const int32_t park[4]) {
  std::lock_guard<std::mutex> lock(M().mu);
  for (int ch = 0; ch < 4; ch++) {
    M().driveBitrate[ch] = drive[ch];
    M().parkBitrate[ch] = park[ch];
    VVR_LOG(1, "Media Reconfig - Bitrate ch%d:%d(%d)\n", ch, drive[ch], park[ch]);
  }
  return 0;
}

int RECORD_VVR_Start(const RECORD_VVR_START_PARAM* p, const CORREX_INFO* info) {
  const CORREX_INFO& i = *info;
  g_fastStop = false;
  RECORD_VVR_TextOverlay_TempOn(i.tempOn);
  VVR_LOG(1, "Start(%d) - type:%d,timelapseDrive:%d,timelapsePark:%d,fmd:%d,adas:%d,fBit:%d(%d M)/%d(%d M),"
             "memory:%d,volume:%d,mute:%d\n",
          0, p->kind, p->timelapse.timelapseDrive, p->timelapse.timelapsePark, p->motion.frontMotionSense, p->adas,
          p->driveBitrate[0], p->driveBitrate[0] / 1000000, p->parkBitrate[0], p->parkBitrate[0] / 1000000,
          p->memoryManage, p->audioWord & 0xff, p->audioWord >> 8);
  for (int r = 0; r < 3 && r + 1 < ChannelCount(i); r++) {
    VVR_LOG(1, "Start - rmd%d:%d,r%dBit:%d(%d M)/%d(%d M)\n", r, p->motion.rearMotionSense[r], r,
            p->driveBitrate[r + 1], p->driveBitrate[r + 1] / 1000000, p->parkBitrate[r + 1],
            p->parkBitrate[r + 1] / 1000000);
  }
  VRKBB_HANDLE h = Handle();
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
    VVR_LOG(1, "VVR SD0 Set Drive Timelapse(fps:%d, dur:%d)\n", Rate(p->timelapse.timelapseDriveCapFPS[0], 15),
            p->timelapse.timelapseDriveDuration * 1000);
  if (p->timelapse.timelapsePark)
    VVR_LOG(1, "VVR SD0 Set Park Timelapse(fps:%d, dur:%d)\n", Rate(p->timelapse.timelapseParkCapFPS[0], 15),
            p->timelapse.timelapseParkDuration * 1000);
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
    std::fflush(nullptr);
    std::_Exit(1);
  }

  RECORD_VVR_MediaReconfig(p->driveBitrate, p->parkBitrate);
  VRKBB_MEDIA_PARAM media = BuildMedia(i, p->kind == 4);
  int rc = VRKBB_SetMedia(h, &media);
  if (rc != 0) VVR_LOG(0, "VRKBB_SetMedia failed ret(%d)\n", rc);

  // The cards: each kind on the first card, else on the second.
  const int t1 = (sd1.infEnable ? 1 : 0) | (sd1.evtEnable ? 2 : 0) | (sd1.parkEnable ? 4 : 0) | (sd1.userEnable ? 8 : 0);
  const int t2all = (sd2.infEnable ? 1 : 0) | (sd2.evtEnable ? 2 : 0) | (sd2.parkEnable ? 4 : 0) | (sd2.userEnable ? 8 : 0);
  VRKBB_START_PARAM sp;
  std::memset(&sp, 0, sizeof sp);
  FillCard(&sp.card[0], 0, i, *p, t1, startType);
  FillCard(&sp.card[1], 1, i, *p, t2all & ~t1, startType);
  {
    std::lock_guard<std::mutex> lock(M().mu);
    M().startKind = p->kind;
  }

  RECORD_VVR_SetDisplay(0, info);
  const bool nv = i.nightVision != 0;
  const bool tl = p->kind == 1 ? p->timelapse.timelapseDrive != 0 : p->kind == 4 ? p->timelapse.timelapsePark != 0 : false;
  SetIspType(IspType(tl, nv), i.wdr);

  rc = VRKBB_Start(h, &sp);
  if (rc != 0) {
    VVR_LOG(-1, "VRKBB_Start failed ret(%d)\n", rc);
    RecordErrorReport(-1);
    return rc;
  }
  std::lock_guard<std::mutex> lock(M().mu);
  M().running = true;
  M().stop67 = 0;
  return 0;
}

int RECORD_VVR_Stop() {
  VVR_LOG(1, "Stop - Start(%d)\n", 0);
  VRKBB_HANDLE h = Handle();
  if (h != nullptr) {
    int rc = VRKBB_Stop(h, 0);
    if (rc != 0) VVR_LOG(0, "VRKBB_Stop failed ret(%d)\n", rc);
  }
  thumb_db_close_all();
  {
    std::lock_guard<std::mutex> lock(M().mu);
    M().running = false;
  }
  VVR_LOG(1, "Stop - End(%d)\n", 0);
  return 0;
}

int RECORD_VVR_FastStop(int flag) {
  g_fastStop = flag != 0;
  VRKBB_HANDLE h = Handle();
  if (h != nullptr) {
    int rc = VRKBB_Stop(h, 1);
    if (rc != 0) VVR_LOG(0, "VRKBB_FastStop failed ret(%d)\n", rc);
  }
  {
    std::lock_guard<std::mutex> lock(M().mu);
    M().running = false;
  }
  VVR_LOG(1, "RECORD_VVR_FastStop DONE\n");
  return 0;
}

// ---- status ---------------------------------------------------------------------------

int RECORD_VVR_Drive_Start() { return StatusChange("RECORD_VVR_Drive_Start", VRKBB_STATUS_DRIVE, 0); }
int RECORD_VVR_Drive_Stop() { return StatusChange("RECORD_VVR_Drive_Stop", VRKBB_STATUS_READY, 0); }
int RECORD_VVR_Park_Start() { return StatusChange("KSRVR_Park_Start", VRKBB_STATUS_PARK, 0); }
int RECORD_VVR_Park_Stop() { return StatusChange("RECORD_VVR_Park_Stop", VRKBB_STATUS_READY, 0); }
int RECORD_VVR_Motion_Start() { return StatusChange("RECORD_VVR_Motion_Start", VRKBB_STATUS_READY, 1); }
int RECORD_VVR_Motion_Stop() { return StatusChange("RECORD_VVR_Motion_Stop", VRKBB_STATUS_READY, -1); }
int RECORD_VVR_Timelapse_Start() { return StatusChange("RECORD_VVR_Timelapse_Start", VRKBB_STATUS_PARK, 1); }
int RECORD_VVR_Timelapse_Stop() { return StatusChange("RECORD_VVR_Timelapse_Stop", VRKBB_STATUS_READY, 0); }

namespace {

// A mode change also changes the image tuning: drive 0 or 2, time-lapse
// park 1 or 3 (2 and 3 with night vision).
void ModeIsp(int imageFlags, bool timelapse) { SetIspType(IspType(timelapse, imageFlags & 0xff), (imageFlags >> 16) & 0xff); }

}  // namespace

int RECORD_VVR_DriveToMotion(int flags) {
  ModeIsp(flags, false);
  return StatusChange("RECORD_VVR_DriveToMotion", VRKBB_STATUS_READY, 1);
}
int RECORD_VVR_DriveToTimelapse(int flags) {
  ModeIsp(flags, true);
  return StatusChange("RECORD_VVR_DriveToTimelapse", VRKBB_STATUS_PARK, 0);
}
int RECORD_VVR_DriveToTimelapseNoSave(int flags) {
  ModeIsp(flags, true);
  return StatusChange("RECORD_VVR_DriveToTimelapseNoSave", VRKBB_STATUS_PARK, 0, false);
}
int RECORD_VVR_MotionToDrive(int flags) {
  ModeIsp(flags, false);
  return StatusChange("RECORD_VVR_MotionToDrive", VRKBB_STATUS_DRIVE, -1);
}
int RECORD_VVR_TimelapseToDrive(int flags) {
  ModeIsp(flags, false);
  return StatusChange("RECORD_VVR_TimelapseToDrive", VRKBB_STATUS_DRIVE, -1);
}

int RECORD_VVR_TimelapseSaveStart() {
  VRKBB_HANDLE h = Handle();
  return h ? VRKBB_SetSeamless(h, 1) : -1;
}

int RECORD_VVR_SetSeamless(int on) {
  VRKBB_HANDLE h = Handle();
  return h ? VRKBB_SetSeamless(h, on) : -1;
}

int RECORD_VVR_EventStart(int kind) {
  VRKBB_HANDLE h = Handle();
  if (h == nullptr) return -1;
  int rc;
  CORREX_INFO i = RecordInfoSnapshot();
  switch (kind) {
    case 1:
      rc = SetStatus(VRKBB_STATUS_EVENT, true);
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
  VRKBB_HANDLE h = Handle();
  return h ? VRKBB_Pause(h) : -1;
}
int RECORD_VVR_Resume() {
  VRKBB_HANDLE h = Handle();
  return h ? VRKBB_Resume(h) : -1;
}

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
  VRKBB_HANDLE h = Handle();
  return h ? VRKBB_CaptureJpeg(h, kind) : -1;
}

// ---- motion detection --------------------------------------------------------------------

int RECORD_VVR_Set_MD_Param(const CORREX_MOTION* motion) {
  std::lock_guard<std::mutex> lock(M().mu);
  VVR_LOG(1, "Set_MD_Param - Start. Ch0:%d/%d/%d\n", motion->frontMotionSense, motion->frontMotionParam[0],
          motion->frontMotionParam[1]);
  M().mdParam1[0] = motion->frontMotionParam[0];
  M().mdParam2[0] = motion->frontMotionParam[1];
  for (int r = 0; r < 3; r++) {
    VVR_LOG(1, "Set_MD_Param - Start. Rear%d:%d/%d/%d\n", r, motion->rearMotionSense[r], motion->rearMotionParam[r][0],
            motion->rearMotionParam[r][1]);
    M().mdParam1[r + 1] = motion->rearMotionParam[r][0];
    M().mdParam2[r + 1] = motion->rearMotionParam[r][1];
  }
  return 0;
}

int RECORD_VVR_MD_Start() {
  VRKBB_ADAS_CONTROL c;
  {
    std::lock_guard<std::mutex> lock(M().mu);
    std::memset(&c, 0, sizeof c);
    for (int ch = 0; ch < 4; ch++) c.motion[ch] = {1, M().mdParam1[ch], 10};
    M().adas = c;
  }
  VRKBB_HANDLE h = Handle();
  return h ? VRKBB_AdasControl(h, &c) : -1;
}

int RECORD_VVR_MD_Stop() {
  VRKBB_ADAS_CONTROL c;
  std::memset(&c, 0, sizeof c);
  {
    std::lock_guard<std::mutex> lock(M().mu);
    M().adas = c;
  }
  VRKBB_HANDLE h = Handle();
  return h ? VRKBB_AdasControl(h, &c) : -1;
}

void RECORD_VVR_Motion_Callback(int channel, int value) {
  int threshold;
  {
    std::lock_guard<std::mutex> lock(M().mu);
    if (channel < 0 || channel > 3) return;
    threshold = M().mdParam1[channel];
  }
  if (threshold != 0 && value >= threshold) RecordMotionEventCheck(channel, value);
}

// ---- files --------------------------------------------------------------------------------

static_assert(static_cast<int>(VRKBB_DONE_UNFINISHED) == static_cast<int>(KSR_FILEMAN_DONE_UNFINISHED),
              "the pipeline's unfinished value is handed to the manager as it is");

void RECORD_VVR_RecDone(KSR_FILEMAN* manager, int kind, const char* path, int channel, int bad) {
  if (bad == VRKBB_DONE_UNFINISHED) {
    // Kept under its temporary name for repair; it still ends its event and
    // is reported closed by that name, as a removed bad file is.
    VVR_LOG(-1, "RecDone(%d) error: %s (not finished, kept for repair)\n", kind, path);
  } else if (bad > 0) {
    VVR_LOG(-1, bad == 2 ? "RecDone(%d) error: %s (shorter than event prevsec, remove)\n"
                         : "RecDone(%d) error: %s (too short, remove)\n",
            kind, path);
  } else if (bad < 0) {
    VVR_LOG(-1, "RecDone(%d) error: %s (file size over)\n", kind, path);
  }
  // The manager gives the file its final name, or removes it.
  std::string reported = path;
  if (kind == 1 || kind == 2 || kind == 4 || kind == 8) {
    if (manager != nullptr && KSR_FileMan_RecDone(manager, kind, path, "avi", channel, bad) == 0 && bad <= 0) {
      size_t n = reported.size();
      if (n > 4 && reported.compare(n - 4, 4, ".tmp") == 0) reported = reported.substr(0, n - 3) + "avi";
    }
  }
  const bool fast = g_fastStop;
  const int mode = RecordInfoSnapshot().recordMode;
  const bool timelapsePark = RecordInfoSnapshot().timelapse.timelapsePark != 0;
  switch (kind) {
    case 1:
      VVR_LOG(1, "RECORD_VVR_FileMan_InfRecDone. fast:%d, mode:%d, bad:%d, channel:%d, name:%s\n", fast, mode, bad,
              channel, reported.c_str());
      RecordEventStop(kind, channel, reported.c_str());
      break;
    case 2:
      if (bad < 0) {
        VVR_LOG(1, "EvtRecDone skip : %s\n", reported.c_str());
        break;
      }
      VVR_LOG(1, "RECORD_VVR_FileMan_EvtRecDone. fast:%d, mode:%d, bad:%d, channel:%d, name:%s\n", fast, mode, bad,
              channel, reported.c_str());
      RecordEventStop(kind, channel, reported.c_str());
      break;
    case 4:
      if (bad < 0 && !timelapsePark) {
        VVR_LOG(1, "ParkRecDone skip : %s\n", reported.c_str());
        break;
      }
      VVR_LOG(1, "RECORD_VVR_FileMan_ParkRecDone. fast:%d, mode:%d, bad:%d, channel:%d, name:%s\n", fast, mode, bad,
              channel, reported.c_str());
      RecordEventStop(kind, channel, reported.c_str());
      break;
    case 8:
      if (bad < 0) {
        VVR_LOG(1, "UserRecDone skip : %s\n", reported.c_str());
        break;
      }
      VVR_LOG(1, "RECORD_VVR_FileMan_UserRecDone. fast:%d, mode:%d, bad:%d, channel:%d, name:%s\n", fast, mode, bad,
              channel, reported.c_str());
      RecordEventStop(kind, channel, reported.c_str());
      break;
    default:
      break;
  }
}

void RECORD_VVR_JPEGEncDone(KSR_FILEMAN* manager, int kind, const char* path, int channel) {
  // The manager takes the JPEG into its folder; then the snapshot report.
  // A JPEG ends no event: the event's own file reports that.
  if (manager != nullptr && (kind == VRKBB_JPEG_EVENT || kind == VRKBB_JPEG_USER))
    KSR_FileMan_RecDone(manager, kind == VRKBB_JPEG_EVENT ? RECORD_KIND_EVENT_JPEG : RECORD_KIND_USER_JPEG, path,
                        "jpg", channel, 0);
  VVR_LOG(1, "RECORD_VVR_JPEGEncDone(%d) channel:%d, name:%s\n", kind, channel, path);
  RecordEventStop(RECORD_CLOSED_USER_JPEG, channel, path);
}

void RECORD_VVR_NewFileOpened(KSR_FILEMAN*, int kind, const char* path, int channel) {
  VVR_LOG(2, "NewFileOpened(%d) channel:%d, name:%s\n", kind, channel, path);
  VRKBB_HANDLE h = Handle();
  if (h == nullptr) return;
  int rc = VRKBB_CaptureJpegCustom(h, 0, kThumbWidth, kThumbHeight, kThumbQuality, kThumbMaxBytes, path, ThumbCb);
  if (rc != 0) VVR_LOG(0, "VRKBB_CaptureJpegCustom failed ret(%d)\n", rc);
}

// ---- pipeline reports -----------------------------------------------------------------------

void RECORD_VVR_StopCallback(int code, const char* text) {
  bool report = true;
  {
    std::lock_guard<std::mutex> lock(M().mu);
    if (code < 2) {
      M().stop67 = 0;
      report = false;
    } else if (code == 67) {
      // Reported only when it keeps coming.
      report = ++M().stop67 >= 5;
    } else {
      M().stop67 = 0;
    }
  }
  if (report) RecordStopCallBack(code, text);
}

int RECORD_VVR_CardCheck() {
  for (const char* node : kCardStatus) {
    std::string text;
    if (bb::board::ReadNode(node, &text) != 0) continue;
    // The node holds the status word; a text form is read as a number.
    uint32_t value = 0;
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
      value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    } else {
      std::memcpy(&value, text.data(), std::min<size_t>(4, text.size()));
    }
    if (value == 130) {
      VVR_LOG(-1, "Storage Error! Checking %s --> %d (ERROR)", node, static_cast<int>(value));
      RecordStopCallBack(99, "SD-ERR");
      return -1;
    }
  }
  return 0;
}

void RECORD_VVR_Error_report(int type) { RecordErrorReport(type); }
void RECORD_VVR_RequestTimelapseNextFile() { RecordRequestTimelapseNextFile(); }

void RECORD_VVR_SendRecordUpdateMsg() {
  VVR_LOG(1, "Record run. it's not dead\n");
  RecordAppIPCCommand(IPC_MSG_ID_CORVAD_ENCODING_RUN);
}

void RECORD_VVR_StartDiskManager() {
  VVR_LOG(1, "Start VPM.\n");
  StartTimer(RECORD_TIMER_RUN_NOTICE, RECORD_RUN_NOTICE_PERIOD_MS);
}

void RECORD_VVR_StopDiskManager() {
  VVR_LOG(1, "Stop VPM.\n");
  KillTimer(RECORD_TIMER_RUN_NOTICE);
}

void RECORD_VVR_NetPost(int result) {
  VVR_LOG(1, "NET ready status (%d)\n", result);
  RecordIPCDataCommand(IPC_QUEUE_HTTP, IPC_MSG_ID_CORREX_NET_READY, sizeof result, &result);
}

void RECORD_VVR_SetSDFileOpenError() {}
int RECORD_VVR_ClockChange() { return 0; }
int RECORD_VVR_RecParkEvtTypeIsAI() { return 0; }
int RECORD_VVR_ExtDsmCallback() { return 0; }

int RECORD_VVR_Write_Cmd(const char* path, const char* text) {
  if (path == nullptr || text == nullptr) return -1;
  int fd = ::open(bb::board::Path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  if (ok) {
    size_t n = std::strlen(text);
    ok = ::write(fd, text, n) == static_cast<ssize_t>(n);
    ::close(fd);
  }
  VVR_LOG(1, ok ? "Write OK:%s > %s" : "Write Fail:%s > %s", text, path);
  return ok ? 0 : -1;
}

// ---- output ------------------------------------------------------------------------------

int RECORD_VVR_SetDisplay(int set, const CORREX_INFO* info) {
  VVR_LOG(1, "SetDisplay - Start.set:%d\n", set);
  VRKBB_DISPLAY_PARAM d;
  std::memset(&d, 0, sizeof d);
  auto window = [](const CORREX_PIP_RECT& r) {
    return VRKBB_DISPLAY_WINDOW{r.startx, r.starty, r.width, r.height, r.enable, r.flip, r.top, r.lr, r.zoom};
  };
  d.window[0] = window(info->pip.front);
  for (int r = 0; r < 3; r++) d.window[r + 1] = window(info->pip.rear[r]);
  for (int n = 0; n < 4; n++) {
    const VRKBB_DISPLAY_WINDOW& w = d.window[n];
    VVR_LOG(2, "Display Reconfig %d - enable:%d, toporder:%d, startx:%d, starty:%d, width:%d, height:%d, flip:%d, "
               "lr:%d, zoom:%d\n",
            n, w.enable, w.top, w.startx, w.starty, w.width, w.height, w.flip, w.lr, w.zoom);
  }
  VRKBB_HANDLE h = Handle();
  int rc = h ? VRKBB_SetDisplay(h, &d) : -1;
  if (rc != 0) VVR_LOG(0, "VRKBB_SetDisplay failed ret(%d)\n", rc);
  std::lock_guard<std::mutex> lock(M().mu);
  M().display = d;
  M().displayOff = false;
  for (int n = 0; n < 4; n++)
    VVR_LOG(3, "recordVRParam.display[%d].enable = %d, x = %d, y = %d, w = %d, h = %d\n", n, d.window[n].enable,
            d.window[n].startx, d.window[n].starty, d.window[n].width, d.window[n].height);
  return rc;
}

int RECORD_VVR_Live_Display_Stop(int stop) {
  VRKBB_DISPLAY_PARAM d;
  {
    std::lock_guard<std::mutex> lock(M().mu);
    if (M().displayOff == (stop != 0)) return 0;  // no window changes state
    M().displayOff = stop != 0;
    d = M().display;
  }
  if (stop)
    for (auto& w : d.window) w.enable = 0;
  VRKBB_HANDLE h = Handle();
  return h ? VRKBB_SetDisplay(h, &d) : -1;
}

int RECORD_VVR_SetDisplayReverse() {
  VRKBB_HANDLE h = Handle();
  return h ? VRKBB_SetDisplayReverse(h, 1) : -1;
}

int RECORD_VVR_SetBitrate(int park, const CORREX_INFO*) {
  int32_t drive[4], parked[4];
  RecordTotalChGetBitrate(drive, parked);
  VRKBB_HANDLE h = Handle();
  int channels;
  {
    std::lock_guard<std::mutex> lock(M().mu);
    channels = M().channels;
  }
  int result = 0;
  for (int ch = 0; ch < channels; ch++) {
    int rc = h ? VRKBB_SetVBitRate(h, ch, park == 1 ? parked[ch] : drive[ch]) : -1;
    if (rc != 0) {
      VVR_LOG(0, "VRKBB_SetVBRate (%d)ch failed ret(%d)\n", ch, rc);
      result = rc;
    }
  }
  return result;
}

int RECORD_VVR_SetLiveChannel(int video) {
  // Video channels are counted from 1 here; the stream's from 0.
  if (video < 1 || video > VRKBB_MAX_VIDEO) {
    VVR_LOG(0, "SetLiveChannel: no video channel %d\n", video);
    return -1;
  }
  VRKBB_STREAM_CONTROL c;
  std::memset(&c, 0, sizeof c);
  c.command = 3;
  c.track = video - 1;
  VRKBB_HANDLE h = Handle();
  return h ? VRKBB_StreamingControl(h, &c) : -1;
}

int RECORD_VVR_SetAudioEncoder(uint16_t word) {
  VVR_LOG(1, "SetAudioEncoder - volume:%d, mute:%d\n", word & 0xff, word >> 8);
  return 0;
}

int RECORD_VVR_AudioDump(const char* name) {
  VRKBB_HANDLE h = Handle();
  if (name != nullptr && name[0] != '\0') {
    {
      std::lock_guard<std::mutex> lock(M().mu);
      std::snprintf(M().audioDump, sizeof M().audioDump, "%s", name);
    }
    return h ? VRKBB_PeekAudio(h, RECORD_VVR_AudioDumpCallBack) : -1;
  }
  {
    std::lock_guard<std::mutex> lock(M().mu);
    if (M().audioDump[0] != '\0') VVR_LOG(1, "audio dump %s done\n", M().audioDump);
    M().audioDump[0] = '\0';
  }
  return h ? VRKBB_PeekAudio(h, nullptr) : -1;
}

void RECORD_VVR_AudioDumpCallBack(const uint8_t* pcm, size_t size) {
  char name[65];
  {
    std::lock_guard<std::mutex> lock(M().mu);
    std::memcpy(name, M().audioDump, sizeof name);
  }
  if (name[0] == '\0') return;
  FILE* f = std::fopen(bb::board::Path(name).c_str(), "ab");
  if (f == nullptr) {
    VVR_LOG(0, "%s(): Failed to open '%s' (%d: %s)\n", __func__, name, errno, std::strerror(errno));
    return;
  }
  std::fwrite(pcm, 1, size, f);
  std::fclose(f);
}

void RECORD_VVR_MakeUserData(const USERDATA_RECORD& s, FSH_USERDATA* out) {
  std::memset(out, 0, sizeof *out);
  out->gsensorX = s.gsensorX;
  out->gsensorY = s.gsensorY;
  out->gsensorZ = s.gsensorZ;
  out->hemisphere = static_cast<uint8_t>((s.latHemisphere & 3) | ((s.lonHemisphere & 3) << 2));
  out->speed = static_cast<float>(s.speed);
  out->latitude = s.latitude;
  out->longitude = s.longitude;
  out->time = static_cast<uint32_t>(s.timeSec);
}

int RECORD_VVR_PutUserData(const USERDATA_RECORD* sample) {
  if (sample == nullptr) return -1;
  FSH_USERDATA u;
  RECORD_VVR_MakeUserData(*sample, &u);
  BB_LOG(VvrLog(), 4, "[PUT UDATA] %d.%03dsec, X:%1.2f, Y:%1.2f, Z:%1.2f, LAT:%f, LONG:%f, Speed:%d, Time:%lld\n",
         static_cast<int>(sample->timeSec), static_cast<int>(sample->timeUsec / 1000), u.gsensorX, u.gsensorY,
         u.gsensorZ, u.latitude, u.longitude, static_cast<int>(sample->speed), static_cast<long long>(u.time));
  VRKBB_HANDLE h = Handle();
  return h ? VRKBB_PutData(h, 0, &u, sizeof u) : -1;
}

int RECORD_VVR_NetStreamGetInfo(NETWORK_STREAM_INFO* info) {
  VRKBB_HANDLE h = Handle();
  VRKBB_STREAM_INFO s;
  if (info == nullptr || h == nullptr || VRKBB_StreamingGetInfo(h, &s) != 0) return -1;
  info->width = s.width;
  info->height = s.height;
  return 0;
}

// ---- driver assistance ------------------------------------------------------------------------

int RECORD_VVR_SetAdasStartStop(int type) {
  VRKBB_ADAS_CONTROL c;
  std::memset(&c, 0, sizeof c);
  CORREX_INFO i = RecordInfoSnapshot();
  switch (type) {
    case 1: {
      VVR_LOG(1, "RECORD_VVR_SetAdasStartStop ENCODER_ADS_LDWS_START type:%d\n", type);
      int w = 0, h = 0;
      if (!ChannelSize(i, 0, false, &w, &h)) w = 1920;
      c.ldws = 1;
      c.analysisWidth = 480;
      c.analysisHeight = 320;
      c.rate = 15;
      c.region[0] = i.adasParam.ldwsRightAngle * 480 / w;
      c.region[1] = i.adasParam.ldwsLeftAngle * 480 / w;
      c.region[2] = i.adasParam.bonnetY * 480 / w;
      c.region[3] = i.adasParam.centerX * 480 / w;
      break;
    }
    case 3:
      VVR_LOG(1, "RECORD_VVR_SetAdasStartStop ENCODER_ADS_STOPNGO_START type:%d\n", type);
      c.stopngo = 1;
      c.analysisWidth = 480;
      c.analysisHeight = 320;
      std::snprintf(c.weightFile, sizeof c.weightFile, "%s", kWeightFile);
      break;
    case 2: VVR_LOG(1, "RECORD_VVR_SetAdasStartStop ENCODER_ADS_LDWS_STOP type:%d\n", type); break;
    case 4: VVR_LOG(1, "RECORD_VVR_SetAdasStartStop ENCODER_ADS_STOPNGO_STOP type:%d\n", type); break;
    case 0: VVR_LOG(1, "RECORD_VVR_SetAdasStartStop ENCODER_ADS_ALL_STOP type:%d\n", type); break;
    default:
      VVR_LOG(0, "RECORD_VVR_SetAdasStartStop type error. type:%d\n", type);
      return -1;
  }
  VRKBB_HANDLE h = Handle();
  return h ? VRKBB_AdasControl(h, &c) : -1;
}

int RECORD_VVR_ExtAdasConfig(const CORREX_INFO* info) {
  std::lock_guard<std::mutex> lock(M().mu);
  if (M().adasModel[0] == '\0') std::snprintf(M().adasModel, sizeof M().adasModel, "%s", kRecordModel);
  (void)info;
  return 0;
}

int RECORD_VVR_ExtAdasMoveRegion(int channel, int vertical, int horizontal, int save, int display) {
  if (channel < 0 || channel > 1) {
    VVR_LOG(0, "%s: Invalid EXT_ADAS region channel (%d)!\n", __func__, channel);
    return -1;
  }
  VRKBB_HANDLE h = Handle();
  if (h == nullptr || VRKBB_AdasSetProperty(h, channel, vertical, horizontal, save, display) != 0) {
    VVR_LOG(0, "AdasMoveRegion(-x+:%d, -y+:%d) Failed! (Range Over!)", horizontal, vertical);
    return -1;
  }
  VVR_LOG(1, "AdasMoveRegion(ch:%d, -x+:%d, -y+:%d, rst:%d, dsp:%d)", channel, horizontal, vertical, save, display);
  return 0;
}

int RECORD_VVR_ExtAdasCallback(int channel, VRKBB_ADAS_CONFIG* config, const uint8_t*, const VRKBB_ADAS_RESULT* result) {
  if (result != nullptr) return 0;  // warnings: the driver-assistance link
  if (channel > 1) {
    VVR_LOG(0, "%s: Invalid ch[%d] for ADAS!\n", __func__, channel);
    if (config) config->enable = 0;
    return 0;
  }
  CORREX_INFO i;
  USERDATA_RECORD s;
  {
    auto lock = RecordContextLock();
    i = RecordCtx().info;
    s = RecordCtx().userData;
  }
  if (config == nullptr) return 0;
  if (!(i.recordStatus == 1 && i.recordMode == 0)) {
    config->enable = 0;
    return 0;
  }
  const bool valid = (s.status & 0x04) != 0;
  config->speedValid = valid ? 1 : 0;
  config->speed = valid ? s.speed : 0;
  config->enable = valid ? 1 : 0;
  return 1;
}

void RECORD_VVR_RawCallback(int channel, int value) {
  VVR_LOG(1, value == 1   ? "RECORD_VVR_RawCallback. value:LEFT(%d), channel:%d\n"
             : value == 2 ? "RECORD_VVR_RawCallback. value:RIGHT(%d), channel:%d\n"
                          : "RECORD_VVR_RawCallback. value:ETC(%d), channel:%d\n",
          value, channel);
}

void RECORD_VVR_StopNGoCallback(int channel, int value) {
  VVR_LOG(1, value == 0   ? "RECORD_VVR_StopNGoCallback. value:STOP(%d), channel:%d\n"
             : value == 1 ? "RECORD_VVR_StopNGoCallback. value:GO(%d), channel:%d\n"
                          : "RECORD_VVR_StopNGoCallback. value:WAIT(%d), channel:%d\n",
          value, channel);
}

// ---- file index and thumbnails -------------------------------------------------------------------

int RECORD_VVR_IndexSupported(const char* mount) { return vflist_supported(mount); }

int RECORD_VVR_IndexOpen(const CORREX_INFO* info) {
  const CORREX_FIXED_SIZE& z = info->fixedSize;
  const VFLIST_KIND kinds[5] = {{RECORD_KIND_DRIVE, "INF", z.fixedDrv[0], "avi"},
                                {RECORD_KIND_EVENT, "EVENT", z.fixedEvt[0], "avi"},
                                {RECORD_KIND_PARK, "PARK", z.fixedPark[0], "avi"},
                                {RECORD_KIND_MANUAL, "USER", z.fixedUser[0], "avi"},
                                {RECORD_KIND_PARK_EVENT, "PEVENT", z.fixedParkEvt[0], "avi"}};
  return vflist_open(kRecordMount, 2, 1, kinds, 5);
}

int RECORD_VVR_IndexMaxFileNum(int kind) { return vflist_get_maxfilenum(kind); }

int RECORD_VVR_ThumbPrepare(int totalFiles) {
  thumb_db_close_all();
  if (thumb_db_open(0) != 0) {
    VVR_LOG(0, "thumbnail database of %s not opened\n", kRecordMount[0]);
    return -1;
  }
  int dropped = thumb_db_cleanup(0);
  if (dropped > 0) VVR_LOG(1, "thumbnails of %d removed recording(s) dropped\n", dropped);
  return thumb_db_inflate(0, totalFiles) == 0 && dropped >= 0 ? 0 : -1;
}

int RECORD_VVR_ThumbDelete(const char* baseName) {
  if (thumb_db_open(0) != 0) return -1;
  return thumb_db_delete(0, baseName);
}
