// Shared by the server's own files: the reply stores, the synchronous
// requests to corvad, the traces and the query-key helpers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "fileman/fileman.h"
#include "http/http.h"
#include "log/bb_log.h"
#include "records/http_answers.h"
#include "records/network.h"

// What a synchronous request waits for: the answer id on queue 7000, and for
// 7006 which of its two records.
enum NET_ANSWER : uint32_t {
  NET_ANSWER_INFORMATION = 7001,
  NET_ANSWER_CONFIGURATION = 7002,
  NET_ANSWER_STATUS = 7003,
  NET_ANSWER_LDWS_LINE = 7004,
  NET_ANSWER_LDWS_LINE_SET_DONE = 7005,
  NET_ANSWER_ADAS = 7006,
  NET_ANSWER_ADAS_TRIGGER = 0x10000u | 7006,
  NET_ANSWER_SET_DONE = 7007,
  NET_ANSWER_READY = 7009,
  NET_ANSWER_RECORD_STARTED = 7011,
  NET_ANSWER_RECORD_STOPPED = 7012,
};

// The wait limit of every synchronous request, in library seconds.
constexpr int kNetWaitLimit = 20;

// corvad's latest answers, filled by the server thread only.
struct NetStores {
  NET_INFORMATION information;
  NETDEVICE_CONFIG configuration;
  NET_STATUS status;
  NET_LDWS_LINE ldws;
  NET_ADAS adas;
  NET_ADAS_TRIGGER adasTrigger;
};
// A consistent copy of the stores.
NetStores NetStoresCopy();

// Sends id with data to corvad and waits for answer. Returns 0 and the
// posted value in *result (when given), or -1 when no answer came within
// the limit. Requests for the same answer queue behind one another; those
// for different answers wait at the same time.
int NetSyncRequest(uint32_t id, const void* data, size_t length, NET_ANSWER answer, int* result = nullptr);

// The file-list busy flag (set while /getfilelist builds its reply).
void NetSetFileListBusy(bool busy);
bool NetFileListBusy();

// The file stores the server uses beside the card: every thumbnail
// database closed (before the settings are read, the recorder stops), and
// the file index's pending entries handed back (after recording resumes).
void NetCloseThumbnails();
void NetFileIndexPutAll();

// The folder of a recording kind from the file index: 0 with the folder's
// board path, 1 when the card has no index (the file manager's folder is
// used), -1 when the index failed (traced).
int NetFileIndexFolder(int kind, std::string* folderPath);

// The recordings of a kind in the order of the index (folder nullptr) or of
// the file manager's folder.
class NetFileCursor {
 public:
  NetFileCursor(KSR_FILEMAN_FOLDER* folder, int kind) : folder_(folder), kind_(kind) {}
  // The next file name; false at the end.
  bool Next(std::string* name);

 private:
  KSR_FILEMAN_FOLDER* folder_;
  int kind_;
  int cursor_ = 0;
  bool started_ = false;
};

// The thumbnail of a recording as Base64 text (channel 0), or false.
bool NetThumbnailBase64(const std::string& folderPath, const std::string& name, std::string* b64);
// The thumbnail JPEG of a recording name and channel, or false.
bool NetThumbnailJpeg(const std::string& name, int channel, std::string* jpeg);

// Waits up to 30 x 100 ms for recording to be stopped for file access.
// Returns true when it is.
bool NetWaitFileAccess();

// Sleeps ms milliseconds (the handlers' 100-ms polling steps).
void NetSleepMs(int ms);

// Handler traces: module "record_net", level 1, with the handler's name.
bb::LogModule& NetLog();
bb::LogModule& NetPrint();
#define NET_TRACE(name, ...)                                  \
  do {                                                        \
    if (NetLog().On(1)) NetTraceWrite(name, __VA_ARGS__);     \
  } while (0)
void NetTraceWrite(const char* name, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Prints in yellow (always, at the recorder's level 0).
void NetPrintYellow(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Prints "[HTTP] path" in yellow, written by a thread of its own.
void NetPrintRequest(const char* path);

// Reads a text key that must fit whole: 1 present (copied), 0 missing, -1
// longer than size - 1 or holding a zero byte.
int NetKeyText(KSR_HTTP_CTX* ctx, const char* key, char* buf, size_t size);

// Length of a fixed text field up to its first zero (the field need not
// hold one).
size_t NetFieldLength(const char* field, size_t size);

// The handlers of the dispatcher table.
using NetHandler = int (*)(KSR_HTTP_CTX* ctx);
int NetVerifyPassword(KSR_HTTP_CTX* ctx);
int NetKeepAlive(KSR_HTTP_CTX* ctx);
int NetGetThumbnail(KSR_HTTP_CTX* ctx);
int NetChangeVTrack(KSR_HTTP_CTX* ctx);
int NetSetInformation(KSR_HTTP_CTX* ctx);
int NetGetInformation(KSR_HTTP_CTX* ctx);
int NetStartRecordVod(KSR_HTTP_CTX* ctx);
int NetStopRecordVod(KSR_HTTP_CTX* ctx);
int NetStartLiveView(KSR_HTTP_CTX* ctx);
int NetStopLiveView(KSR_HTTP_CTX* ctx);
int NetLdwsLineGet(KSR_HTTP_CTX* ctx);
int NetLdwsLineSet(KSR_HTTP_CTX* ctx);
int NetAdasGet(KSR_HTTP_CTX* ctx);
int NetAdasSet(KSR_HTTP_CTX* ctx);
int NetAdasTriggerGet(KSR_HTTP_CTX* ctx);
int NetAdasTriggerSet(KSR_HTTP_CTX* ctx);
int NetSetNetwork(KSR_HTTP_CTX* ctx);
int NetGetConfiguration(KSR_HTTP_CTX* ctx);
int NetSetConfiguration(KSR_HTTP_CTX* ctx);
int NetSetCommand(KSR_HTTP_CTX* ctx);
int NetNewFirmware(KSR_HTTP_CTX* ctx);
int NetNewBinaryFile(KSR_HTTP_CTX* ctx);
int NetGetStatus(KSR_HTTP_CTX* ctx);
int NetGetStatusFactory(KSR_HTTP_CTX* ctx);
int NetGetFileList(KSR_HTTP_CTX* ctx);
int NetGetFileInfo(KSR_HTTP_CTX* ctx);
int NetFileDownload(KSR_HTTP_CTX* ctx);
int NetChangeLiveView(KSR_HTTP_CTX* ctx);
int NetGetDriveRecord(KSR_HTTP_CTX* ctx);
int NetGetGpsRecord(KSR_HTTP_CTX* ctx);
int NetDelDriveRecordDbRange(KSR_HTTP_CTX* ctx);
int NetSetBookmark(KSR_HTTP_CTX* ctx);
int NetGetBookmarkStat(KSR_HTTP_CTX* ctx);
int NetBookmarkCancel(KSR_HTTP_CTX* ctx);
int NetDeleteFile(KSR_HTTP_CTX* ctx);
int NetTestVolume(KSR_HTTP_CTX* ctx);
int NetSendSignal(KSR_HTTP_CTX* ctx);
