/*
 * Turns the recorder's settings into a storage table and into entry lists for the file managers,
 * one manager per card. RECORD_VVR_SDInit brings the cards up: it takes the index path if the
 * first card supports it, else keeps managers that exist, else builds them through
 * RECORD_VVR_FileMan_Init. File names are then asked of a manager, which is handed
 * RECORD_VVR_FileMan_MakeFileName to compose them. The manager slots are guarded by
 * g_managerMutex; the storage table has no lock, so RECORD_VVR_StorageInit must be done before
 * others read it.
 */
#include "storage/record_storage.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "board/board.h"
#include "fileman/fileman_files.h"
#include "http/http.h"
#include "ipc/ipc_ids.h"
#include "media/record_media.h"
#include "process/process.h"
#include "record/record_thread.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_log.h"
#include "storage/record_names.h"
#include "timer/timer.h"

namespace {

constexpr const char* kFolderPattern = "^[0-9]{8}+_[0-9]{6}$";
constexpr const char* kFilePattern = "^[0-9]{8}+_[0-9]{6}+_[A-Z]{3}+_[1-9]{1}\\.[A-Z]{2}[A-Z0-9]{1}$";
// Must keep matching names built from kReservePrefix and kReserveExtension: in
// .TFF_REC_RESERVED0001.SYS the D fills the [A-Z0-9] place and 0001 the four digits. Change the
// three together.
constexpr const char* kReservePattern =
    "^.[T]{1}[F]{1}[F]{1}+_[R]{1}[E]{1}[C]{1}+_[R]{1}[E]{1}[S]{1}[E]{1}[R]{1}[V]{1}[E]{1}[A-Z0-9]{1}[0-9]{4}\\.[S]{1}[Y]{1}[S]{1}$";
constexpr const char* kReserveExtension = "SYS";
constexpr const char* kReservePrefix = ".TFF_REC_RESERVED";
// 5 MiB (5 * 1024 * 1024), the minimum free space of the photo entries; the video entries use
// their own file size for that.
constexpr int64_t kJpegMinFree = 5242880;

// Guards the two slots of g_manager. It is not recursive: code that holds it must not call
// RECORD_VVR_FileManGet or RECORD_VVR_FileMan_GetTotalFileNum, which lock it themselves.
std::mutex g_managerMutex;
KSR_FILEMAN* g_manager[2] = {nullptr, nullptr};
RECORD_VVR_STORAGE g_storage;

const char* ResolutionName(int cls) {
  static const char* names[] = {"FHD", "HD", "D1", "QHD", "UHD", "SFHD"};
  return cls >= 0 && cls < 6 ? names[cls] : nullptr;
}

// Cuts text to the field and always terminates it; a null text, such as the missing prefix of the
// park-event kind, becomes "".
void Text(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

// Path and prefix are copied into the entry, while the pattern pointers refer to constants that
// live as long as the program. Fields not set here stay 0 through the memset.
KSR_FILEMAN_ENTRY MakeEntry(const RECORD_KIND_INFO& kind, int ratio, int64_t fileSize, int64_t fileNum,
                            int64_t minFree, int perFolder, int useRename, KSR_FILEMAN_RECOVERY recovery) {
  KSR_FILEMAN_ENTRY e;
  std::memset(&e, 0, sizeof e);
  e.m_recMode = kind.kind;
  Text(e.m_mainPath, sizeof e.m_mainPath, kind.folder);
  e.m_useNewfolder = 0;
  e.m_ratio = ratio;
  e.m_sizeAllocType = kind.allocType;
  e.m_fileSize = fileSize;
  e.m_fileNum = fileNum;
  e.m_minFreeSize = minFree;
  e.m_fileNumPerFolder = perFolder;
  e.m_useRename = useRename;
  e.m_param1 = 17;
  e.m_param2 = 4;
  Text(e.m_prefix, sizeof e.m_prefix, kind.prefix);
  e.folderPattern = kFolderPattern;
  e.filePattern = kFilePattern;
  e.reservePattern = kReservePattern;
  e.reserveExtension = kReserveExtension;
  e.reservePrefix = kReservePrefix;
  e.recovery = recovery;
  return e;
}

// Camera 0 is logged as FHD whatever the settings say. The rear arrays start at camera 1, so
// camera c reads index c - 1; one that is not connected, or whose class is outside 0-5, is shown
// as NON.
void LogCameraSet(const CORREX_INFO& i) {
  char cams[4][32];
  for (int c = 0; c < 4; ++c) {
    const char* name = nullptr;
    if (c == 0) {
      name = ResolutionName(0);
    } else if (c < 4 && i.rearConnect[c - 1]) {
      name = ResolutionName(i.rearResolution[c - 1]);
    }
    if (name) {
      std::snprintf(cams[c], sizeof cams[c], "%dth Cam %s", c, name);
    } else {
      std::snprintf(cams[c], sizeof cams[c], "%dth Cam NON", c);
    }
  }
  VVR_LOG(1, "<< %s + %s + %s + %s Fixed >>\n", cams[0], cams[1], cams[2], cams[3]);
}

void LogParams(const CORREX_INFO& i) {
  VVR_LOG(3, "FileMan param.fixedEnable\t   = %d\n", i.fixedEnable);
  for (int c = 0; c < 2; ++c) {
    const CORREX_SD_RATIO& s = i.sdRatio[c];
    VVR_LOG(3, "FileMan param.sd%d ratio\t   = %d/%d/%d/%d, num %d/%d/%d\n", c + 1, s.ratioDrive, s.ratioEvent,
            s.ratioPark, s.ratioManual, s.numManual, s.numEventJpeg, s.numUserJpeg);
    VVR_LOG(3, "FileMan param.sd%d enable\t   = %d/%d/%d/%d/%d/%d\n", c + 1, s.infEnable, s.evtEnable,
            s.parkEnable, s.userEnable, s.ejpegEnable, s.ujpegEnable);
  }
  VVR_LOG(3, "FileMan param.fixed\t   = %d/%d/%d/%d/%d/%d\n", i.fixedSize.fixedDrv[0], i.fixedSize.fixedEvt[0],
          i.fixedSize.fixedPark[0], i.fixedSize.fixedUser[0], i.fixedSize.fixedJpeg[0], i.fixedSize.fixedParkEvt[0]);
  VVR_LOG(3, "FileMan param.memoryManage\t   = %d\n", i.memoryManage);
}

// The mount is the first card's for each entry, so the table does not describe the second card.
// Only fileSize[0] is filled; any further sizes stay 0.
void FileEntry(RECORD_VVR_STORAGE_FILE* f, int enable, int duration, int pre, int lapse, int ratio, int32_t size,
               int num, const char* folder, const char* ext, const char* prefix) {
  std::memset(f, 0, sizeof *f);
  f->enable = enable;
  f->duration = duration;
  f->preDuration = pre;
  f->timelapseDuration = lapse;
  f->ratio = ratio;
  f->fileSize[0] = size;
  f->fileNum = num;
  Text(f->mountPath, sizeof f->mountPath, kRecordMount[0]);
  Text(f->folderName, sizeof f->folderName, folder);
  Text(f->extension, sizeof f->extension, ext);
  Text(f->prefix, sizeof f->prefix, prefix);
}

}  // namespace

int RecordDurationMs(int64_t ms, int defaultMs, const char* what) {
  // Zero means not set and takes the default without a log line. The range test runs on the 64-bit
  // value, before the cast to int could cut it.
  if (ms == 0) return defaultMs;
  if (ms < 0 || ms > kRecordDurationMaxMs) {
    VVR_LOG(-1, "[ERROR] %s length %lld ms is not believable; %d ms used\n", what, static_cast<long long>(ms),
            defaultMs);
    return defaultMs;
  }
  return static_cast<int>(ms);
}

int RecordBounded(int32_t value, int most, const char* what) {
  if (value >= 0 && value <= most) return value;
  // Goes to the nearer bound instead of a default: with most 100, a value of 120 gives 100 and -5
  // gives 0.
  const int used = value < 0 ? 0 : most;
  VVR_LOG(-1, "[ERROR] %s %d is outside 0-%d; %d used\n", what, value, most, used);
  return used;
}

void RecordBuildStorageTable(const CORREX_INFO& i, int startKind, RECORD_VVR_STORAGE* out) {
  std::memset(out, 0, sizeof *out);
  const CORREX_SD_RATIO& s = i.sdRatio[0];
  const CORREX_FIXED_SIZE& z = i.fixedSize;
  const int32_t* d = i.fileDuration;
  out->enable = 1;
  out->margin = 10000;
  out->startKind = startKind;
  out->timelapseDrive = i.timelapse.timelapseDrive;
  out->timelapsePark = i.timelapse.timelapsePark;
  out->timelapseDriveCapFPS = i.timelapse.timelapseDriveCapFPS[0];
  out->timelapseParkCapFPS = i.timelapse.timelapseParkCapFPS[0];
  out->syncFlush = 1;
  // Reads fileDuration by fixed positions: 0 drive, 2 and 3 pre-event and event, 5 and 6 pre-park
  // and park, 7 and 8 pre-manual and manual. Drive has a default of its own; the others fall back
  // to 0, both when unset and when out of range.
  auto ms = [d](int index, int def, const char* what) { return RecordDurationMs(d[index], def, what); };
  FileEntry(&out->file[0], s.infEnable, ms(0, kRecordDriveDefaultMs, "drive"), 0, i.timelapse.timelapseDriveDuration,
            s.ratioDrive, z.fixedDrv[0], 9999, "INF", "avi", "INF");
  FileEntry(&out->file[1], s.evtEnable, ms(3, 0, "event"), ms(2, 0, "pre-event"), 0, s.ratioEvent, z.fixedEvt[0],
            9999, "EVENT", "avi", "EVT");
  FileEntry(&out->file[2], s.parkEnable, ms(6, 0, "park"), ms(5, 0, "pre-park"), i.timelapse.timelapseParkDuration,
            s.ratioPark, z.fixedPark[0], 9999, "PARK", "avi", "PRK");
  // From here on the kinds are not shared by ratio: manual and the two photo entries carry their
  // file count in the ratio field and 0 in fileNum, whereas the three entries above carry a share
  // and 9999.
  FileEntry(&out->file[3], s.userEnable, ms(8, 0, "manual"), ms(7, 0, "pre-manual"), 0, s.numManual, z.fixedUser[0],
            0, "USER", "avi", "USR");
  // The event photo entry is disabled here whatever ejpegEnable says; that switch acts in
  // RecordBuildFileManEntries. The prefix JPG is not the one in photo file names, which comes from
  // kRecordKinds.
  FileEntry(&out->file[4], 0, 0, 0, 0, s.numEventJpeg, z.fixedJpeg[0], 0, "JPEG", "jpg", "JPG");
  FileEntry(&out->file[5], s.ujpegEnable, 0, 0, 0, s.numUserJpeg, z.fixedJpeg[0], 0, "JPEG", "jpg", "JPG");
  FileEntry(&out->file[6], 0, 0, 0, 0, 0, z.fixedParkEvt[0], 0, "PEVENT", "avi", "PEV");
  for (int n = 0; n < 7; ++n) {
    const RECORD_VVR_STORAGE_FILE& f = out->file[n];
    VVR_LOG(3, "recordVRParam.storage[%d].enable = %d, duration = %d, preDuration = %d, timelapseDuration = %d\n", n,
            f.enable, f.duration, f.preDuration, f.timelapseDuration);
    VVR_LOG(3, "recordVRParam.storage[%d].ratio = %d, fileSize = %d, fileNum = %d, path = %s/%s, %s.%s\n", n, f.ratio,
            f.fileSize[0], f.fileNum, f.mountPath, f.folderName, f.prefix, f.extension);
  }
}

int RECORD_VVR_StorageInit(const CORREX_INFO* info) {
  // Record mode 1 starts with kind 4 (park), any other mode with kind 1 (drive). The table is
  // zeroed and refilled in place, so a pointer from RECORD_VVR_GetStorage sees the change.
  RecordBuildStorageTable(*info, info->recordMode == 1 ? 4 : 1, &g_storage);
  return 0;
}

const RECORD_VVR_STORAGE* RECORD_VVR_GetStorage() { return &g_storage; }

// Packs the enabled kinds into out without gaps, in the order drive, event, park, manual, event
// photo, user photo, and returns how many there are. out must have room for six; 0 means the card
// has nothing to manage.
int RecordBuildFileManEntries(const CORREX_INFO& i, int card, KSR_FILEMAN_ENTRY out[6]) {
  const CORREX_SD_RATIO& s = i.sdRatio[card];
  const CORREX_FIXED_SIZE& z = i.fixedSize;
  const int rename = i.fixedEnable ? 1 : 0;
  // Only the first card's unfinished files go to the repair tool.
  KSR_FILEMAN_RECOVERY recovery = card == 0 ? RECORD_VVR_FileMan_Recovery : nullptr;
  int n = 0;
  struct SizeKind {
    int kind;
    uint8_t enable;
    int ratio;
    int32_t size;
    const char* what;
  } sized[] = {{RECORD_KIND_DRIVE, s.infEnable, s.ratioDrive, z.fixedDrv[0], "drive share"},
               {RECORD_KIND_EVENT, s.evtEnable, s.ratioEvent, z.fixedEvt[0], "event share"},
               {RECORD_KIND_PARK, s.parkEnable, s.ratioPark, z.fixedPark[0], "park share"}};
  for (const auto& k : sized) {
    if (!k.enable || k.ratio == 0) continue;
    // A negative share is raised to 0 here and dropped by the next test; one that is too large
    // stays in at kRecordShareMax. On the second card the size is passed as 0 but still sets the
    // minimum free space.
    const int ratio = RecordBounded(k.ratio, kRecordShareMax, k.what);
    if (ratio == 0) continue;
    // The second card keeps no fixed file size for the shared kinds.
    out[n++] = MakeEntry(*RecordKindFind(k.kind), ratio, card == 0 ? k.size : 0, 0, k.size, 10, rename, recovery);
  }
  // Manual files are limited by number, so the ratio is 0. Unlike the shared kinds, a count of 0
  // still makes an entry.
  if (s.userEnable) {
    out[n++] = MakeEntry(*RecordKindFind(RECORD_KIND_MANUAL), 0, z.fixedUser[0],
                         RecordBounded(s.numManual, kRecordCountMax, "manual file count"), z.fixedUser[0], 10, rename,
                         recovery);
  }
  // Photos get 50 files per folder instead of 10 and no recovery function: they are named .jpg
  // from the start, so there is no temporary file to repair.
  if (s.ejpegEnable) {
    out[n++] = MakeEntry(*RecordKindFind(RECORD_KIND_EVENT_JPEG), 0, z.fixedJpeg[0],
                         RecordBounded(s.numEventJpeg, kRecordCountMax, "event JPEG count"), kJpegMinFree, 50, rename,
                         nullptr);
  }
  if (s.ujpegEnable) {
    out[n++] = MakeEntry(*RecordKindFind(RECORD_KIND_USER_JPEG), 0, z.fixedJpeg[0],
                         RecordBounded(s.numUserJpeg, kRecordCountMax, "user JPEG count"), kJpegMinFree, 50, rename,
                         nullptr);
  }
  return n;
}

// Returns 0, or the number (1 or 2) of a card that needs formatting. A card that fails to open
// does not change the result, so the caller has to look at the slots. newest stays zeroed if no
// dated file turns up, and fileCount stays unknown unless the first card opens.
int RECORD_VVR_FileMan_Init(int startKind, struct tm* newest, int* fileCount) {
  CORREX_INFO i = RecordInfoSnapshot();
  std::memset(newest, 0, sizeof *newest);
  *fileCount = kRecordFileCountUnknown;
  VVR_LOG(1, "FileMan Init - Start(0x%x). Manage:%d, Fixed:%d\n", startKind, i.memoryManage, i.fixedEnable);
  for (int c = 0; c < 2; ++c) {
    const CORREX_SD_RATIO& s = i.sdRatio[c];
    VVR_LOG(1, "SD%d ratio - Drive:%d, Event:%d, Park:%d, Manual:%d(%d), EJpeg:%d, UJpeg:%d\n", c + 1, s.ratioDrive,
            s.ratioEvent, s.ratioPark, s.ratioManual, s.numManual, s.numEventJpeg, s.numUserJpeg);
    VVR_LOG(1, "SD%d enable - Drive:%d, Event:%d, Park:%d, Manual:%d, EJpeg:%d, UJpeg:%d\n", c + 1, s.infEnable,
            s.evtEnable, s.parkEnable, s.userEnable, s.ejpegEnable, s.ujpegEnable);
  }
  const CORREX_FIXED_SIZE& z = i.fixedSize;
  VVR_LOG(1, "size Drive:%d(%dM), Evt:%d(%dM), Park:%d(%dM), User:%d(%dM), Jpeg:%d(%dK)\n", z.fixedDrv[0],
          z.fixedDrv[0] >> 20, z.fixedEvt[0], z.fixedEvt[0] >> 20, z.fixedPark[0], z.fixedPark[0] >> 20,
          z.fixedUser[0], z.fixedUser[0] >> 20, z.fixedJpeg[0], z.fixedJpeg[0] >> 10);

  KSR_FILEMAN_SHARED shared;
  std::memset(&shared, 0, sizeof shared);
  for (int c = 0; c < 2; ++c) {
    const CORREX_SD_RATIO& s = i.sdRatio[c];
    // The bits equal the RECORD_KIND values: drive and park enabled give 1 | 4 = 5. Photo kinds
    // are not part of this mask.
    shared.recModes[c] = (s.infEnable ? 1 : 0) | (s.evtEnable ? 2 : 0) | (s.parkEnable ? 4 : 0) | (s.userEnable ? 8 : 0);
    shared.minRetention[c] = z.fixedDrv[0];
  }
  shared.activeRecMode = startKind;

  // Held through the scan of both cards, so other users of the slots wait until it ends. Callbacks
  // that the managers run meanwhile must not take this mutex.
  std::lock_guard<std::mutex> lock(g_managerMutex);
  for (int c = 0; c < 2; ++c) {
    KSR_FILEMAN_ENTRY entries[6];
    int n = RecordBuildFileManEntries(i, c, entries);
    if (n == 0) {
      VVR_LOG(1, "KSR_FileMan_Init SD%d Skip. Total:%d\n", c + 1, n);
      continue;
    }
    // The first card holds the phone app's uploads: their share stays out
    // of the recordings' shares.
    KSR_FILEMAN* fm = KSR_FileMan_Init(kRecordMount[c], entries, n, c == 0 ? KSR_FILEMAN_KEEP_UPLOAD_SHARE : 0,
                                       c == 0 ? &shared : nullptr);
    // One failing card does not stop the other from being set up; its slot is simply not filled.
    if (fm == nullptr) {
      VVR_LOG(0, c == 0 ? "KSR_FileMan_Init SD1 Fail!!. check SD card!\n"
                        : "KSR_FileMan_Init SD2 Fail!!. check SD2 is empty.\n");
      continue;
    }
    // Told of every deletion from the start, whatever the other card does.
    KSR_FileMan_SetRecFileRemovedCB(fm, RECORD_VVR_RecRemovedCallback, nullptr);
    if (KSR_FileMan_IsNeedFormat(fm) > 0) {
      VVR_LOG(0, "----------------------------------------\n FileMan Init - Error. SD%d need format. \n"
                 "----------------------------------------\n", c + 1);
      // Not kept: the next initialisation looks at the card again.
      KSR_FileMan_DeInit(fm);
      // The card number is the result, and the loop ends here: when the first card needs
      // formatting, the second is not opened.
      return c + 1;
    }
    g_manager[c] = fm;
    char latest[kRecordPathMax];
    if (KSR_FileMan_GetLatestFilePath(fm, latest, sizeof latest) == 0) {
      VVR_LOG(1, "SD%d Filemanager last file:%s\n", c + 1, latest);
      struct tm t;
      if (RECORD_VVR_GetFileTime(latest, &t) == 0) {
        struct tm later = *newest;
        // Day 0 exists in no real date, so it marks that nothing was found yet. After that the
        // later time wins, and on a tie the second card's file replaces an equal one.
        if (newest->tm_mday == 0 || RECORD_VVR_FileMan_TMCompare(&later, &t)) *newest = t;
      }
    } else {
      VVR_LOG(1, "SD%d Filemanager last file:NULL\n", c + 1);
    }
    // Counts the first card alone; RECORD_VVR_FileMan_GetTotalFileNum adds up both.
    if (c == 0) *fileCount = KSR_FileMan_GetTotalFileNum(fm, 0);
  }
  VVR_LOG(1, "FileMan Init - End(fileCount:%d)\n", *fileCount);
  return 0;
}

// Returns 0 when storage is ready, the number of a card that needs formatting, or -1 when neither
// card has a manager. Calling it again while a manager exists just reports the count.
int RECORD_VVR_SDInit(int startKind, const struct tm* clock, int* fileCount) {
  (void)clock;
  CORREX_INFO i = RecordInfoSnapshot();
  // With an index on the first card no file managers are built here, so the count and the
  // thumbnails are based on the index.
  if (RECORD_VVR_IndexSupported(kRecordMount[0])) {
    RECORD_VVR_IndexOpen(&i);
    *fileCount = RECORD_VVR_IndexMaxFileNum(0);
    RECORD_VVR_ThumbPrepare(*fileCount);
    return 0;
  }
  VVR_LOG(1, "SD Init - Start(0x%x)\n", startKind);
  bool ready;
  {
    // The lock covers just this look at the slots. It has to be released before
    // RECORD_VVR_FileMan_GetTotalFileNum below, which takes the same mutex and would otherwise
    // deadlock.
    std::lock_guard<std::mutex> lock(g_managerMutex);
    ready = g_manager[0] || g_manager[1];
  }
  if (ready) {
    *fileCount = RECORD_VVR_FileMan_GetTotalFileNum(0);
    return 0;
  }
  LogParams(i);
  LogCameraSet(i);
  // What the phone app uploaded and nobody took up within a day goes.
  KSR_HttpRemoveOldUploads(kRecordMount[0]);
  // A full card takes long to scan; the run notices keep corvad waiting.
  StartTimer(RECORD_TIMER_RUN_NOTICE, RECORD_RUN_NOTICE_PERIOD_MS);
  struct tm newest;
  int ret = RECORD_VVR_FileMan_Init(startKind, &newest, fileCount);
  // Stopped before any result is examined, so the notices end on the error returns as well.
  KillTimer(RECORD_TIMER_RUN_NOTICE);
  if (newest.tm_mday != 0) {
    VVR_LOG(1, "Last file time : %4d-%02d-%02d %02d:%02d:%02d\n", newest.tm_year + 1900, newest.tm_mon + 1,
            newest.tm_mday, newest.tm_hour, newest.tm_min, newest.tm_sec);
  }
  // Sent ahead of the error checks, so the time also goes out when a card needs formatting.
  // Without a dated recording it is all zeros.
  RecordAppIPCRtcCommand(IPC_MSG_ID_CORVAD_ENCODING_RTC_UPDATE, &newest);
  if (ret > 0) {
    VVR_LOG(0, "SD Init - Error. Need Format(%d)\n", ret);
    return ret;
  }
  if (ret < 0) {
    VVR_LOG(0, "SD Init - Error. Check SD card(%d)\n", ret);
    return ret;
  }
  {
    std::lock_guard<std::mutex> lock(g_managerMutex);
    // The initialisation gives 0 even when both cards failed to open, so the empty slots are what
    // reveals it here.
    if (!g_manager[0] && !g_manager[1]) {
      VVR_LOG(0, "check out storage\n");
      VVR_LOG(0, "SD Error. Check or Format SD\n");
      return -1;
    }
  }
  VVR_LOG(1, "SD Init - End(fileCount:%d)\n", *fileCount);
  RECORD_VVR_ThumbPrepare(RECORD_VVR_FileMan_GetTotalFileNum(0));
  return 0;
}

void RECORD_VVR_FileMan_DeInit() {
  VVR_LOG(1, "FileMan DeInit - Start\n");
  std::lock_guard<std::mutex> lock(g_managerMutex);
  // Clearing the slots makes RECORD_VVR_FileManGet return nullptr and lets the next
  // RECORD_VVR_SDInit build the managers again.
  for (auto& fm : g_manager) {
    KSR_FileMan_DeInit(fm);
    fm = nullptr;
  }
  VVR_LOG(1, "FileMan DeInit - End\n");
}

// The lock covers reading the slot, not the use of the manager afterwards. Callers must be done
// with the pointer before RECORD_VVR_FileMan_DeInit runs.
KSR_FILEMAN* RECORD_VVR_FileManGet(int card) {
  if (card < 0 || card > 1) return nullptr;
  std::lock_guard<std::mutex> lock(g_managerMutex);
  return g_manager[card];
}

namespace {

// logKind is the kind the caller was asked for, which for photos differs from the manager's kind:
// an event photo logs 2 while kind is 16.
int NameFrom(KSR_FILEMAN* manager, int channel, int kind, const char* prefix, const char* ext, char* out,
             size_t outSize, int logKind) {
  int rc = KSR_FileMan_GetFileName(manager, kind, channel, prefix, ext, nullptr, RECORD_VVR_FileMan_MakeFileName, out,
                                   outSize);
  // Nothing may be overwritten to make room: the name is emptied, the recorder is told to stop,
  // and the code still goes back to the caller. Other results pass through unchanged.
  if (rc == KSR_FILEMAN_NO_OVERWRITE) {
    VVR_LOG(-1, "RECORD_VVR_GetFileName(%d) can not overwrite.\n", logKind);
    out[0] = '\0';
    RecordStopOverwrite();
  }
  return rc;
}

}  // namespace

int RECORD_VVR_GetFileName(KSR_FILEMAN* manager, int channel, int kind, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return -1;
  out[0] = '\0';
  const RECORD_KIND_INFO* k = RecordKindFind(kind);
  // Kinds above 8 are refused: photos have their own function below, and the park-event kind has
  // no prefix. kind must be a single bit, as a mix such as 3 matches no row.
  if (k == nullptr || kind > RECORD_KIND_MANUAL) return -1;
  return NameFrom(manager, channel, kind, k->prefix, kRecordTempExtension, out, outSize, kind);
}

int RECORD_VVR_JPGGetFileName(KSR_FILEMAN* manager, int channel, int kind, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return -1;
  out[0] = '\0';
  int fmKind;
  // Maps the recording kind to its photo kind, 2 to 16 and 8 to 32. Drive and park have none and
  // are refused.
  if (kind == 2) {
    fmKind = RECORD_KIND_EVENT_JPEG;
  } else if (kind == 8) {
    fmKind = RECORD_KIND_USER_JPEG;
  } else {
    return -1;
  }
  return NameFrom(manager, channel, fmKind, RecordKindFind(fmKind)->prefix, "jpg", out, outSize, kind);
}

int RECORD_VVR_RecRemove(const REMOVE_FILE_INFO* info) {
  // One byte longer than the field, so a path that fills it without a closing zero still ends
  // properly.
  char path[sizeof info->path + 1];
  std::memcpy(path, info->path, sizeof info->path);
  path[sizeof info->path] = '\0';
  VVR_LOG(1, "RECORD_VVR_RecRemove(%d) type:%d, ch:%d, path:%s\n", 0, info->type, info->ch, path);
  if (RECORD_VVR_FileManGet(0) == nullptr) return -1;
  // Only finished recordings of the first card: a file still being written
  // is never removed from under its channel.
  const size_t mountLen = std::strlen(kRecordMount[0]);
  const char* slash = std::strrchr(path, '/');
  // The character after the mount must be a slash: with the mount /mnt/mmc, a path in /mnt/mmc2
  // begins with the same text but has a 2 there and is refused. The prefix test comes first, so
  // that index lies within the text.
  if (std::strncmp(path, kRecordMount[0], mountLen) != 0 || path[mountLen] != '/' || slash == nullptr) return -1;
  std::string dir(path, static_cast<size_t>(slash - path));
  return KSR_FileMan_DeleteFile(dir.c_str(), slash + 1, 0);
}

// Thumbnails are looked up by the recording's base name without extension, so the name is cut that
// way before the thumbnail is deleted.
void RECORD_VVR_RecRemovedCallback(const char* path, void*) {
  char name[64];
  RecordBaseName(path, name, sizeof name);
  RECORD_VVR_ThumbDelete(name);
}

int RECORD_VVR_FileMan_GetTotalFileNum(int kind) {
  if (RECORD_VVR_IndexSupported(kRecordMount[0])) return RECORD_VVR_IndexMaxFileNum(kind);
  std::lock_guard<std::mutex> lock(g_managerMutex);
  int n = 0;
  for (auto* fm : g_manager) {
    if (fm) n += KSR_FileMan_GetTotalFileNum(fm, kind);
  }
  return n;
}

// Returns 0 on success, 1 when the tool cannot run or the rename fails, and otherwise the tool's
// own status.
int RECORD_VVR_FileMan_Recovery(const char* path) {
  VVR_LOG(1, "RECORD_VVR_FileMan_Recovery. path:%s Start\n", path);
  // The tool takes the device path and maps it onto the board itself.
  int status = bb::proc::Run({bb::board::Path(kRecordRepairTool), path});
  const size_t len = std::strlen(path);
  // Drops three characters and keeps the dot: x.tmp becomes x.avi. The match is case-sensitive, so
  // a repaired file with another ending keeps its name and 0 is returned.
  if (status == 0 && len > 3 && std::strcmp(path + len - 3, "tmp") == 0) {
    std::string finalPath(path, len - 3);
    finalPath += "avi";
    VVR_LOG(1, "changed name (%s)\n", finalPath.c_str());
    // Never over a finished recording of that name: the file then stays
    // unfinished.
    if (bb::fileman::RenameNoReplace(path, finalPath) != 0) {
      VVR_LOG(0, "%s (%s) failed!\n", "rename", path);
      status = 1;
    }
  } else if (status == -1 || status == 127) {
    VVR_LOG(0, "can't execute %s!\n", kRecordRepairTool);
    status = 1;
  } else if (status != 0) {
    VVR_LOG(0, "%s (%s) failed!\n", "avimend", path);
  }
  VVR_LOG(1, "RECORD_VVR_FileMan_Recovery. path:%s End\n", path);
  return status;
}

// This and the functions below do nothing and return 0.
int RECORD_VVR_FileMan_ChangeRecMode(int) { return 0; }
int RECORD_VVR_FileMan_GetPrefix(int) { return 0; }
int RECORD_VVR_FileMan_Sort(int) { return 0; }
int RECORD_VVR_DirtyRatio_tune(int) { return 0; }
int RECORD_VVR_SFAT_Recovery(const char*) { return 0; }
// Here 0 does not mean that a name was made: out is left unwritten, so it must not be read as text
// afterwards. The same holds for the photo variant.
int RECORD_VVR_SFAT_GetFileName(void*, int, int, char*, size_t) { return 0; }
int RECORD_VVR_SFAT_JPGGetFileName(void*, int, int, char*, size_t) { return 0; }
int RECORD_VVR_SFAT_RecDone(void*, int, const char*, int, int) { return 0; }
int RECORD_VVR_SFAT_JPEGEncDone(void*, int, const char*, int) { return 0; }
