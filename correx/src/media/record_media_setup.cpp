// The pipeline's set-up built from the record: each channel's picture,
// rates and callbacks, the audio and the overlay font, and each card's
// recording parameters with the file callbacks of the card's kind.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "filedb/vflist.h"
#include "media/record_media_internal.h"
#include "media/record_media_pipeline.h"
#include "media/record_osd.h"
#include "record_context.h"
#include "record_log.h"
#include "record_options.h"
#include "storage/record_storage.h"

namespace {

// Turns the record into the two blocks the pipeline takes: one for the media, with a slot per
// channel, and one per card. Both are zeroed first, so a field left unset means 0 or a null
// callback. The small functions at the top carry the pipeline's untyped manager pointer over to
// the layer's typed entries, and VvrFillCard picks the set that fits the card's index kind.
// Pointers to the status words of the global context go into the media block, so that context must
// outlive the pipeline's use of them.
constexpr const char* kFontFile = "/mnt/blackbox/res/tavenor_wifi_no_lcd/font/osd.ttf";

// An encoding rate of 0 or 1 (the stand-alone default) keeps every picture.
int EncodeRate(int enc, int cap) { return enc > 1 && enc <= cap ? enc : cap; }

// ---- callbacks with the pipeline's signatures ----

int NameCb(void* manager, int channel, int kind, char* out, size_t size) {
  // The cast holds as long as VvrFillCard stores a KSR_FILEMAN in c->manager; the same goes for
  // the three casts below.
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
  // Ended first, so out holds a string even if the stub writes nothing; a size of 0 leaves no byte
  // to write. The stub's own result is not used.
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

// Builds the block of one mode, reading element 0 of each rate, GOP and count array. A rate of 0
// becomes 15 for capture and 30 for play.
VRKBB_TIMELAPSE Timelapse(const CORREX_TIMELAPSE& t, bool drive) {
  VRKBB_TIMELAPSE tl;
  std::memset(&tl, 0, sizeof tl);
  tl.enable = 1;
  tl.captureRate = VvrRate(drive ? t.timelapseDriveCapFPS[0] : t.timelapseParkCapFPS[0], 15);
  tl.playRate = VvrRate(drive ? t.timelapseDrivePlayFPS[0] : t.timelapseParkPlayFPS[0], 30);
  tl.gop = drive ? t.timelapseDriveGOP[0] : t.timelapseParkGOP[0];
  tl.pCount = drive ? t.timelapseDrivePCnt[0] : t.timelapseParkPCnt[0];
  // Time-lapse lengths come in seconds.
  tl.durationMs = RecordDurationMs(int64_t{drive ? t.timelapseDriveDuration : t.timelapseParkDuration} * 1000, 60000,
                                   drive ? "drive time-lapse" : "park time-lapse");
  return tl;
}

}  // namespace

// A size counts when both sides are above 0: an encoding size of 1920x0 falls through to the
// capture size. On false, w and h may have been changed and must not be used.
bool VvrChannelSize(const CORREX_INFO& i, int ch, bool park, int* w, int* h) {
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
    // The front camera has no entry here; without the ch >= 1 test it would read index -1.
    if (ch >= 1 && i.rearResolution[ch - 1] >= 0 && i.rearResolution[ch - 1] < 6) cls = i.rearResolution[ch - 1];
    // Reached without a class, as the front camera is. The answer is accepted for channels 0 and 1
    // and returned as it is, past the rounding and the minimum below.
    if (cls < 0 && RECORD_VVR_GetResolution(ch, w, h) >= 0 && ch <= 1) return true;
    if (cls < 0) return false;
    *w = kVvrClasses[cls].width;
    *h = kVvrClasses[cls].height;
  }
  *w &= ~1;
  *h &= ~1;
  // Clearing the low bit has made 1281 into 1280; NV21 needs even sides, since one colour sample
  // pair covers 2x2 pixels. A side under 16 counts as no size.
  return *w >= 16 && *h >= 16;
}

VRKBB_MEDIA_PARAM VvrBuildMedia(const CORREX_INFO& i, bool park) {
  VvrState& m = Vvr();
  VRKBB_MEDIA_PARAM p;
  std::memset(&p, 0, sizeof p);
  RecordContext& ctx = RecordCtx();
  VVR_LOG(1, "Media Init - Start. fmd:%d, adas:%d, wdr:%d\n", i.motion.frontMotionSense, i.adas, i.wdr);
  const int channels = VvrChannelCount(i);
  p.videoCount = channels;
  for (int ch = 0; ch < channels; ch++) {
    VRKBB_VIDEO_PARAM& v = p.video[ch];
    int w = 0, h = 0;
    if (!VvrChannelSize(i, ch, park, &w, &h)) {
      VVR_LOG(0, "channel %d has no picture size; not recorded\n", ch);
      // The slot stays zeroed but is still counted in videoCount, so the slot index of later
      // channels keeps matching their channel number.
      continue;
    }
    v.enable = 1;
    v.channel = ch;
    v.deviceIndex = ch;
    std::snprintf(v.device, sizeof v.device, "/dev/video%d", ch);
    v.width = w;
    v.height = h;
    v.driveBitrate = m.driveBitrate[ch] > 0 ? m.driveBitrate[ch] : 4000000;
    // Park falls back to the drive rate just chosen: with neither set both are 4000000, with drive
    // 6000000 and park 0 both are 6000000.
    v.parkBitrate = m.parkBitrate[ch] > 0 ? m.parkBitrate[ch] : v.driveBitrate;
    v.driveCaptureRate = VvrRate(i.fps.driveCapFPS[ch], 30);
    v.parkCaptureRate = VvrRate(i.fps.parkCapFPS[ch], 30);
    // A rate above the capture rate is cut to it: at 30 captured, 15 stays 15 and 60 becomes 30.
    v.driveEncodeRate = EncodeRate(i.fps.driveEncFPS[ch], v.driveCaptureRate);
    v.parkEncodeRate = EncodeRate(i.fps.parkEncFPS[ch], v.parkCaptureRate);
    // As many pictures as one second of drive recording holds, so about one key picture a second.
    v.gop = v.driveEncodeRate;
    v.pCount = 0;
    const int values[5] = {30, 45, 3, 50, 80};
    std::memcpy(v.encoderValues, values, sizeof values);
    v.userData = 1;
    v.motionDetect = 1;
    v.mdParam1 = m.mdParam1[ch];
    v.mdParam2 = m.mdParam2[ch];
    v.textOverlay = 1;
    // The slot serves both cards, so one card that wants JPEGs is enough to turn them on.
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
    // Channel 3 gets no status word.
    v.statusWord = ch < 3 ? &ctx.status.channel[ch] : nullptr;
    v.textOverlay_cb = RECORD_VVR_TextOverlayCallBack;
    // The image-tuning debug page only in image-tuning debug mode.
    v.ispDebug_cb = Record_isp_get_debug_mode() != 0 ? RECORD_VVR_TextISPDebugCallBack : nullptr;
    v.motion_cb = RECORD_VVR_Motion_Callback;
    // The driver-assistance engine on the front camera, and on the first
    // rear one when the rear warning is on.
    if (ch == 0 || (ch == 1 && (i.adas & 0x10))) v.adas_cb = RECORD_VVR_ExtAdasCallback;
    v.raw_cb = RECORD_VVR_RawCallback;
    v.stopngo_cb = RECORD_VVR_StopNGoCallback;
    VVR_LOG(1, ch == 0 ? "<< FRONT(%dX%d)(%dX%d) FPS:%d(%d) ENC:%d(%d) GOP:%d P:%d >>\n"
                       : "<< REAR(%dX%d)(%dX%d) FPS:%d(%d) ENC:%d(%d) GOP:%d P:%d >>\n",
            w, h, w, h, v.driveCaptureRate, v.parkCaptureRate, v.driveEncodeRate, v.parkEncodeRate, v.gop, v.pCount);
    // These two numbers go into the log line alone, not into the block.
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
  // Without the font file the font block stays zeroed and the overlay font is off.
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
  // The record is handed over before the engine's set-up is read on the next line; keep this
  // order.
  RECORD_VVR_ExtAdasConfig(&i);
  p.adas = VvrAdasSetup();
  // The option files' image-tuning debug aids and codec clock.
  p.ispDebugMode = Record_isp_get_debug_mode();
  // A null path would be undefined behaviour for %s, so opdPath then stays empty.
  if (const char* opd = Record_isp_opd_path_get()) std::snprintf(p.opdPath, sizeof p.opdPath, "%s", opd);
  if (RecordIsCustomClockSet() && RecordGetCustomCodecCLK() != 0) p.codecClock = RecordGetCustomCodecCLK();
  p.codecTrick = RecordIsCodecTricky();
  return p;
}

void VvrFillCard(VRKBB_CARD_PARAM* c, int card, const CORREX_INFO& i, const RECORD_VVR_START_PARAM& p, int types,
              int startType) {
  std::memset(c, 0, sizeof *c);
  KSR_FILEMAN* fm = RECORD_VVR_FileManGet(card);
  const int indexKind = vflist_card_kind(kRecordMount[card]);
  // A live start enables the card even when it has neither a manager nor an index.
  c->enable = (fm != nullptr || indexKind != 0 || startType == VRKBB_START_LIVE) ? 1 : 0;
  c->noOverwrite = 1;
  c->deleteShortDrive = 0;
  std::snprintf(c->name, sizeof c->name, "%s", card == 0 ? "SD-1" : "SD-2");
  std::snprintf(c->maker, sizeof c->maker, "%s", kRecordMaker);
  // The || binds tighter than the ?:, so a manager or index kind 2 gives the types. A card enabled
  // for another reason records none.
  c->recordTypes = fm != nullptr || indexKind == 2 ? types : 0;
  c->startType = startType;
  const int32_t* d = i.fileDuration;
  // Entries 1 and 4 of the durations are not read here.
  c->driveMs = RecordDurationMs(d[0], kRecordDriveDefaultMs, "drive");
  c->preEventMs = RecordDurationMs(d[2], 0, "pre-event");
  c->eventMs = RecordDurationMs(d[3], 0, "event");
  c->preParkMs = RecordDurationMs(d[5], 0, "pre-park");
  c->parkMs = RecordDurationMs(d[6], 0, "park");
  c->preUserMs = RecordDurationMs(d[7], 0, "pre-manual");
  c->userMs = RecordDurationMs(d[8], 0, "manual");
  c->marginMs = 10000;
  c->syncFlush = 1;
  // Fixed sizes apply to card 0, in the order drive, event, park, manual; otherwise the sizes stay
  // 0.
  if (i.fixedEnable && card == 0) {
    c->fileSize[0] = i.fixedSize.fixedDrv[0];
    c->fileSize[1] = i.fixedSize.fixedEvt[0];
    c->fileSize[2] = i.fixedSize.fixedPark[0];
    c->fileSize[3] = i.fixedSize.fixedUser[0];
  }
  // The time-lapse switches come from the start parameters, not from the record's own copy.
  if (p.timelapse.timelapseDrive) c->driveTimelapse = Timelapse(p.timelapse, true);
  if (p.timelapse.timelapsePark) c->parkTimelapse = Timelapse(p.timelapse, false);
  // With time-lapse parking this and motionUse are both 0, without it both are 1.
  c->parkControl = p.timelapse.timelapsePark ? 0 : 1;
  c->motionUse = p.timelapse.timelapsePark ? 0 : 1;
  c->manager = fm;
  // Kind 2 gets the stubs, whose name callbacks return -1. Kind 3 gets neither set, so its four
  // pointers stay null from the memset. Other kinds, 0 included, use the file manager.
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
  // These three are set for every index kind, also where the four above stay null.
  c->opened_cb = OpenedCb;
  c->cardCheck_cb = CardCheckCb;
  c->stop_cb = RECORD_VVR_StopCallback;
  VVR_LOG(3, "Recordparam.storage[%d].enable = %d, type = 0x%x, start = %d, drive = %d, event = %d/%d, park = %d/%d, "
             "user = %d/%d\n",
          card, c->enable, c->recordTypes, c->startType, c->driveMs, c->preEventMs, c->eventMs, c->preParkMs,
          c->parkMs, c->preUserMs, c->userMs);
}
