// The file index and the thumbnail database as the card initialisation
// uses them.
#include "filedb/thumb_db.h"
#include "filedb/vflist.h"
#include "media/record_media.h"
#include "record_log.h"
#include "storage/record_names.h"
#include "storage/record_storage.h"

// Hands the card initialisation's calls on to the file index and the thumbnail database. The index
// opens with five record kinds, each given its size from the record, while the thumbnail calls
// work on card 0 and open its database before using it.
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
  // Closed first, so the steps below start from a newly opened database.
  thumb_db_close_all();
  if (thumb_db_open(0) != 0) {
    VVR_LOG(0, "thumbnail database of %s not opened\n", kRecordMount[0]);
    return -1;
  }
  int dropped = thumb_db_cleanup(0);
  if (dropped > 0) VVR_LOG(1, "thumbnails of %d removed recording(s) dropped\n", dropped);
  // The inflate stands first in the test, so it runs even after a cleanup that returned a negative
  // count; success needs both.
  return thumb_db_inflate(0, totalFiles) == 0 && dropped >= 0 ? 0 : -1;
}

int RECORD_VVR_ThumbDelete(const char* baseName) {
  if (thumb_db_open(0) != 0) return -1;
  return thumb_db_delete(0, baseName);
}
