// Requests for recordings, thumbnails, the history databases and
// bookmarks. Files on the card are touched only while recording is stopped
// for file access (the recording flag is 0), and only recordings inside the
// card's recording folders.
#include <cstring>

#include "ipc/ids_corvad.h"
#include "record_net.h"
#include "record_net_check.h"
#include "record_net_internal.h"
#include "record_net_json.h"

namespace {

// Reads a key naming part of a recording: 1 present, 0 missing (traced),
// -1 too long.
int PathKey(KSR_HTTP_CTX* ctx, const char* handler, const char* key, char* buf, size_t size) {
  int got = NetKeyText(ctx, key, buf, size);
  if (got == 0) NET_TRACE(handler, "No '%s' value given!\n", key);
  if (got < 0) NET_TRACE(handler, "'%s' value too long!\n", key);
  return got;
}

}  // namespace

bool NetWaitFileAccess() {
  for (int i = 0; i < 30; ++i) {
    if (RECORD_NET_GetRecording() == RECORD_NET_REC_STOPPED) return true;
    NetSleepMs(100);
  }
  return RECORD_NET_GetRecording() == RECORD_NET_REC_STOPPED;
}

int NetFileDownload(KSR_HTTP_CTX* ctx) {
  if (RECORD_NET_GetRecording() != RECORD_NET_REC_STOPPED) {
    NET_TRACE("filedownload", "Stop recording first!\n");
    return -1;
  }
  char path[64];
  char name[64];
  if (PathKey(ctx, "filedownload", "path", path, sizeof path) != 1) return -1;
  if (PathKey(ctx, "filedownload", "name", name, sizeof name) != 1) return -1;
  char full[160];
  int check = NetCheckRecording(path, name, full, sizeof full);
  if (check == NET_CHECK_REFUSED) {
    NET_TRACE("filedownload", "not a recording: refused\n");
    return -1;
  }
  NetPrintYellow("[HTTP] %s (%s)", "filedownload", check == NET_CHECK_OK ? full : "");
  if (check != NET_CHECK_OK) return -1;
  return KSR_HttpCtxRespondFile(ctx, full, name);
}

int NetDelDriveRecordDbRange(KSR_HTTP_CTX* ctx) {
  if (RECORD_NET_GetRecording() != RECORD_NET_REC_STOPPED) {
    NET_TRACE("deldriverecordDBrange", "Recording Now! Stop recording first!\n");
    return -1;
  }
  int v;
  if (!KSR_HttpCtxKeyValueInt(ctx, "start", &v)) {
    NET_TRACE("deldriverecordDBrange", "No 'start' value given!\n");
    return -1;
  }
  if (!KSR_HttpCtxKeyValueInt(ctx, "end", &v)) {
    NET_TRACE("deldriverecordDBrange", "No 'end' value given!\n");
    return -1;
  }
  return 0;
}

int NetSetBookmark(KSR_HTTP_CTX* ctx) {
  if (RECORD_NET_GetRecording() != RECORD_NET_REC_STOPPED) {
    NET_TRACE("setbookmark", "Recording Now! Stop recording first!\n");
    return -1;
  }
  char name[128];
  char path[128];
  if (NetKeyText(ctx, "name", name, sizeof name) == 0) {
    NET_TRACE("setbookmark", "No 'name' value given!\n");
    return -1;
  }
  if (NetKeyText(ctx, "path", path, sizeof path) == 0) {
    NET_TRACE("setbookmark", "No 'path' value given!\n");
    return -1;
  }
  // corvad passes the block back unchanged and nothing reads it.
  NET_BOOKMARK block{};
  RECORD_NET_AppCommand(IPC_MSG_ID_CORVAD_NETWORK_BOOKMARK_START, sizeof block, &block);
  return 0;
}

int NetGetBookmarkStat(KSR_HTTP_CTX* ctx) {
  if (RECORD_NET_GetRecording() != RECORD_NET_REC_STOPPED) {
    NET_TRACE("getbookmarkstat", "Recording Now! Stop recording first!\n");
    return -1;
  }
  NetJson j;
  for (const char* key : {"wholefiles", "bookmarks", "wholesize", "bookmarksize", "done", "cancel"}) j.Int(key, 0);
  return j.Respond(ctx);
}

int NetBookmarkCancel(KSR_HTTP_CTX*) {
  if (RECORD_NET_GetRecording() != RECORD_NET_REC_STOPPED) {
    NET_TRACE("bookmarkcancel", "Recording Now! Stop recording first!\n");
  }
  return 0;
}
