// The pipeline's file callbacks: a file opened gets its thumbnail, a file
// closed goes to its manager and, by the report rule of its kind, to the
// recorder; JPEGs go the same way; motion above a channel's threshold asks
// the recorder for a motion event.
#include <cstring>
#include <string>

#include "filedb/thumb_db.h"
#include "media/record_media_internal.h"
#include "media/record_media_pipeline.h"
#include "record/record_thread.h"
#include "record_context.h"
#include "record_log.h"
#include "storage/record_names.h"

namespace {

constexpr int kThumbWidth = 320, kThumbHeight = 180, kThumbQuality = 50;
constexpr size_t kThumbMaxBytes = 16384;

void ThumbCb(const char* tag, const uint8_t* jpeg, size_t size) {
  if (jpeg == nullptr || size == 0) {
    VVR_LOG(1, "no thumbnail for %s\n", tag);
    return;
  }
  if (g_vvrFastStop) return;
  const int card = std::strncmp(tag, "/mnt/mmc1/", 10) == 0 ? 1 : 0;
  if (thumb_db_open(card) != 0 || thumb_db_insert(card, tag, 0, jpeg, size) != 0)
    VVR_LOG(0, "thumbnail of %s not stored\n", tag);
}

// The report rule of each video kind.
struct DoneRule {
  int kind;
  const char* doneLine;  // (fast, mode, bad, channel, name)
  const char* skipLine;  // a file over its size (name); nullptr: always reported
};

constexpr DoneRule kDoneRules[] = {
    {RECORD_KIND_DRIVE, "RECORD_VVR_FileMan_InfRecDone. fast:%d, mode:%d, bad:%d, channel:%d, name:%s\n", nullptr},
    {RECORD_KIND_EVENT, "RECORD_VVR_FileMan_EvtRecDone. fast:%d, mode:%d, bad:%d, channel:%d, name:%s\n",
     "EvtRecDone skip : %s\n"},
    {RECORD_KIND_PARK, "RECORD_VVR_FileMan_ParkRecDone. fast:%d, mode:%d, bad:%d, channel:%d, name:%s\n",
     "ParkRecDone skip : %s\n"},
    {RECORD_KIND_MANUAL, "RECORD_VVR_FileMan_UserRecDone. fast:%d, mode:%d, bad:%d, channel:%d, name:%s\n",
     "UserRecDone skip : %s\n"},
};

const DoneRule* FindDoneRule(int kind) {
  for (const DoneRule& r : kDoneRules) {
    if (r.kind == kind) return &r;
  }
  return nullptr;
}

}  // namespace

void RECORD_VVR_Motion_Callback(int channel, int value) {
  int threshold;
  {
    std::lock_guard<std::mutex> lock(Vvr().mu);
    if (channel < 0 || channel > 3) return;
    threshold = Vvr().mdParam1[channel];
  }
  if (threshold != 0 && value >= threshold) RecordMotionEventCheck(channel, value);
}

static_assert(static_cast<int>(VRKBB_DONE_UNFINISHED) == static_cast<int>(KSR_FILEMAN_DONE_UNFINISHED),
              "the pipeline's unfinished value is handed to the manager as it is");

void RECORD_VVR_RecDone(KSR_FILEMAN* manager, int kind, const char* path, int channel, int bad) {
  const CORREX_INFO i = RecordInfoSnapshot();
  // A drive or time-lapse park file goes on in the next one.
  const bool followed = kind == RECORD_KIND_DRIVE || (kind == RECORD_KIND_PARK && i.timelapse.timelapsePark != 0);
  if (bad == VRKBB_DONE_UNFINISHED) {
    // Kept under its temporary name for repair; it still ends its event and
    // is reported closed by that name, as a removed bad file is.
    VVR_LOG(-1, "RecDone(%d) error: %s (not finished, kept for repair)\n", kind, path);
  } else if (bad > 0) {
    VVR_LOG(-1, bad == 2 ? "RecDone(%d) error: %s (shorter than event prevsec, remove)\n"
                         : "RecDone(%d) error: %s (too short, remove)\n",
            kind, path);
  } else if (bad < 0 && followed) {
    // Reaching the size is then a file change like reaching the length.
    VVR_LOG(1, "RecDone(%d): %s reached its size; the next file follows\n", kind, path);
  } else if (bad < 0) {
    VVR_LOG(-1, "RecDone(%d) error: %s (file size over)\n", kind, path);
  }
  // The manager gives the file its final name, or removes it.
  const DoneRule* rule = FindDoneRule(kind);
  if (rule == nullptr) return;
  std::string reported = path;
  if (manager != nullptr && KSR_FileMan_RecDone(manager, kind, path, "avi", channel, bad) == 0 && bad <= 0) {
    size_t n = reported.size();
    if (n > 4 && reported.compare(n - 4, 4, ".tmp") == 0) reported = reported.substr(0, n - 3) + "avi";
  }
  // A file that went over its size is reported only as a time-lapse park
  // file.
  if (rule->skipLine != nullptr && bad < 0 && !followed) {
    VVR_LOG(1, rule->skipLine, reported.c_str());
    return;
  }
  VVR_LOG(1, rule->doneLine, g_vvrFastStop ? 1 : 0, i.recordMode, bad, channel, reported.c_str());
  RecordEventStop(kind, channel, reported.c_str());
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
  VRKBB_HANDLE h = VvrHandle();
  if (h == nullptr) return;
  int rc = VRKBB_CaptureJpegCustom(h, 0, kThumbWidth, kThumbHeight, kThumbQuality, kThumbMaxBytes, path, ThumbCb);
  if (rc != 0) VVR_LOG(0, "VRKBB_CaptureJpegCustom failed ret(%d)\n", rc);
}
