// Requests for recordings, thumbnails, the history databases and
// bookmarks. Files on the card are touched only while recording is stopped
// for file access (the recording flag is 0), and only recordings inside the
// card's recording folders.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "fileman/fileman.h"
#include "history/history.h"
#include "ipc/ids_corvad.h"
#include "record_net.h"
#include "record_net_avi.h"
#include "record_net_check.h"
#include "record_net_gzip.h"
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

// The recording kinds of the app's list types 0-3: drive, event, park,
// manual.
constexpr int kListKinds[4] = {1, 2, 4, 8};

// Clears the file-list busy flag on every way out of /getfilelist.
struct FileListBusy {
  FileListBusy() { NetSetFileListBusy(true); }
  ~FileListBusy() { NetSetFileListBusy(false); }
};

// Sends a history database gzip'ed, under its name without the leading
// dot and with ".gz".
int SendHistory(KSR_HTTP_CTX* ctx, const char* devicePath, int (*sync)()) {
  if (!NetWaitFileAccess()) {
    NET_TRACE("makezippedfile", "Recording Now! Stop recording first!\n");
    return -1;
  }
  // A failed sync is only traced: the download goes on with the database file as it stands, so it
  // may lack the latest entries.
  if (sync() != 0) NET_TRACE("makezippedfile", "history sync failed (%s)\n", devicePath);
  std::string gz;
  if (NetGzipFile(bb::board::Path(devicePath), &gz) != 0) {
    NET_TRACE("makezippedfile", "src file open fail (%s)\n", devicePath);
    return -1;
  }
  // devicePath must hold a '/', since strrchr gives null otherwise. A path ending in "/.trip.db"
  // becomes ".trip.db", then "trip.db", and goes out as "trip.db.gz".
  std::string base = std::strrchr(devicePath, '/') + 1;
  if (!base.empty() && base[0] == '.') base.erase(0, 1);
  std::string name = base + ".gz";
  return KSR_HttpCtxRespondZip(ctx, gz.data(), gz.size(), name.c_str());
}

}  // namespace

// The flag is tested before each sleep, so a recorder already stopped costs no delay; otherwise it
// is polled every 100 ms for about 3 seconds. The calling thread sleeps meanwhile, so the handlers
// here that the dispatcher marks quick test the flag once instead.
bool NetWaitFileAccess() {
  for (int i = 0; i < 30; ++i) {
    if (RECORD_NET_GetRecording() == RECORD_NET_REC_STOPPED) return true;
    NetSleepMs(100);
  }
  // The loop's last test comes before its last sleep, so a stop during those final 100 ms is only
  // seen here.
  return RECORD_NET_GetRecording() == RECORD_NET_REC_STOPPED;
}

// Checks the recording flag, then the two keys, then the file, and only with NET_CHECK_OK hands
// the path to the library. A refused name and a missing file both give -1; they differ only in
// what is logged.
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
  // Only a missing key is refused. A text too long for its buffer gives -1 and passes, as neither
  // text goes into the block sent below.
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

// Builds the list in three steps: settle which folder holds the wanted kind, walk its names with
// one cursor, and write each entry into the reply at once. A recorder still running after the wait
// is traced and the list is built all the same.
int NetGetFileList(KSR_HTTP_CTX* ctx) {
  if (!NetWaitFileAccess()) NET_TRACE("getfilelist", "Waiting for recstop is timedout!\n");
  // Set up after the wait, so the busy flag covers the listing alone; its destructor clears the
  // flag on each return below.
  FileListBusy busy;
  int type;
  int thumb;
  if (!KSR_HttpCtxKeyValueInt(ctx, "type", &type) || !KSR_HttpCtxKeyValueInt(ctx, "thumb", &thumb)) return -1;
  // Guards the array index in kListKinds: type 2, for instance, picks kind 4.
  if (type < 0 || type > 3) {
    NET_TRACE("getfilelist", "Not supported recmode: %d\n", type);
    return -1;
  }
  int kind = kListKinds[type];
  std::string folderPath;
  KSR_FILEMAN_FOLDER* folder = nullptr;
  // With 0 the index has filled folderPath and folder stays null, which makes the cursor below
  // read the index. With 1 both come from the file manager instead.
  int index = NetFileIndexFolder(kind, &folderPath);
  if (index < 0) return -1;
  if (index > 0) {
    if (KSR_FileMan_GetHandleNum() < 1) {
      NET_TRACE("getfilelist_base", "KSR_FileMan_GetHandleNum returns 0\n");
      return -1;
    }
    folder = KSR_FileMan_GetHandleMain(0, kind);
    if (folder == nullptr) {
      NET_TRACE("getfilelist_base", "KSR_FileMan_GetHandleMain returns NULL\n");
      return -1;
    }
    folderPath = KSR_FileMan_GetPath(folder);
  }
  // Written in one pass straight into the reply's buffer, in the bytes
  // json-c would write: {"path":...,"list":[{"filename":...,"thumbsize":...,
  // "thumbdata":...},...]}.
  std::string reply;
  reply.reserve(4096);
  reply += "{\"path\":";
  NetJsonAppendString(&reply, folderPath.data(), folderPath.size());
  reply += ",\"list\":[";
  NetFileCursor cursor(folder, kind);
  std::string name;
  std::string b64;
  bool first = true;
  while (cursor.Next(&name)) {
    reply += first ? "{\"filename\":" : ",{\"filename\":";
    first = false;
    NetJsonAppendString(&reply, name.data(), name.size());
    // Entries without a picture, whether not asked for or not found, share the else branch; only
    // the second case is traced.
    if (thumb != 0 && NetThumbnailBase64(folderPath, name, &b64)) {
      // The size is that of the Base64 text, not of the JPEG: 10000 bytes of picture give 13336.
      reply += ",\"thumbsize\":" + std::to_string(static_cast<int>(b64.size())) + ",\"thumbdata\":";
      NetJsonAppendString(&reply, b64.data(), b64.size());
      reply += "}";
    } else {
      if (thumb != 0) NET_TRACE("getfilelist", "No thumbnail found for (%s)\n", name.c_str());
      reply += ",\"thumbsize\":0,\"thumbdata\":\"NUL\"}";
    }
  }
  reply += "]}";
  return KSR_HttpCtxRespondJson(ctx, reply.c_str());
}

int NetGetFileInfo(KSR_HTTP_CTX* ctx) {
  char path[64];
  char name[64];
  if (NetKeyText(ctx, "path", path, sizeof path) < 0 || NetKeyText(ctx, "name", name, sizeof name) < 0) {
    NET_TRACE("getfileinfo", "'path' or 'name' value too long!\n");
    return -1;
  }
  char full[160];
  int check = NetCheckRecording(path, name, full, sizeof full);
  if (check != NET_CHECK_OK) {
    NET_TRACE("getfileinfo", check == NET_CHECK_MISSING ? "No such file! (%s/%s)\n" : "not a recording (%s/%s)\n",
              path, name);
    return -1;
  }
  std::string host = bb::board::Path(full);
  int tracks = NetAviVideoTracks(host);
  if (tracks < 0) {
    NET_TRACE("getfileinfo", "KSRReaderGetInfo (%s) failed\n", full);
    return -1;
  }
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return -1;
  NetJson j;
  j.Text("path", path);
  j.Text("name", name);
  // The size goes out as a signed 32-bit number, so from 2 GiB on it wraps: 3221225472 bytes is
  // sent as -1073741824.
  j.Int("size", static_cast<int>(static_cast<int32_t>(st.st_size)));
  j.Int("vtracks", tracks);
  return j.Respond(ctx);
}

int NetDeleteFile(KSR_HTTP_CTX* ctx) {
  if (RECORD_NET_GetRecording() != RECORD_NET_REC_STOPPED) {
    NET_TRACE("deletefile", "Recording Now! Stop recording first!\n");
    return -1;
  }
  char name[128];
  char path[128];
  int gotName = NetKeyText(ctx, "name", name, sizeof name);
  if (gotName == 0) return -1;
  // A name too long is acted on only after the path is read, so a bad path is traced in that case
  // as well.
  if (PathKey(ctx, "deletefile", "path", path, sizeof path) != 1 || gotName < 0) return -1;
  char full[160];
  int check = NetCheckRecording(path, name, full, sizeof full);
  if (check == NET_CHECK_REFUSED) {
    NET_TRACE("deletefile", "not a recording: refused (%s, %s)\n", path, name);
    return -1;
  }
  if (check == NET_CHECK_MISSING) return 0;  // already gone
  // The result is only traced, since the lstat below decides the reply: a reported failure still
  // counts as success when the file is gone. The check above ran first, so only a recording it
  // found gets here.
  int rc = KSR_FileMan_DeleteFile(path, name, 0);
  if (rc != 0) NET_TRACE("deletefile", "KSR_FileMan_DeleteFile (%s, %s, %d) failed!\n", path, name, 0);
  // Success means the recording is gone.
  struct stat st;
  // lstat looks at the entry itself, not at a link's target, so a leftover link whose target is
  // gone still answers -1.
  return ::lstat(bb::board::Path(full).c_str(), &st) != 0 ? 0 : -1;
}

// The sync function must be the one for the database beside it: SendHistory runs it just before
// reading the file.
int NetGetDriveRecord(KSR_HTTP_CTX* ctx) { return SendHistory(ctx, HISTORY_DRIVE_DB, history_sync_drive); }

int NetGetGpsRecord(KSR_HTTP_CTX* ctx) { return SendHistory(ctx, HISTORY_GPS_DB, history_sync_gps); }

int NetGetThumbnail(KSR_HTTP_CTX* ctx) {
  if (RECORD_NET_GetRecording() != RECORD_NET_REC_STOPPED) {
    NET_TRACE("getthumbnail", "Stop recording first!\n");
    return -1;
  }
  char name[64];
  if (PathKey(ctx, "getthumbnail", "name", name, sizeof name) != 1) return -1;
  int channel = 0;
  if (!KSR_HttpCtxKeyValueInt(ctx, "channel", &channel)) {
    NET_TRACE("getthumbnail", "No 'channel' value given! (Use '0' as default)\n");
    channel = 0;
  }
  if (!NetRecordingName(name)) {
    NET_TRACE("getthumbnail", "not a recording name: refused\n");
    return -1;
  }
  // The reply is named after the recording, with the extension "jpg".
  std::string replyName(name);
  // The last dot starts the extension: "a.b.avi" becomes "a.b.jpg". Without a dot rfind gives
  // npos, substr keeps the whole name, and ".jpg" is added.
  replyName = replyName.substr(0, replyName.rfind('.')) + ".jpg";
  std::string jpeg;
  if (!NetThumbnailJpeg(name, channel, &jpeg)) {
    NET_TRACE("getthumbnail", "No thumbnail found for (%s)\n", name);
    return -1;
  }
  if (KSR_HttpCtxRespondJpeg(ctx, replyName.c_str(), jpeg.data(), jpeg.size()) != 0) {
    NET_TRACE("getthumbnail", "KSR_HttpCtxRespondJpeg (%s) failed!\n", replyName.c_str());
    return -1;
  }
  return 0;
}
