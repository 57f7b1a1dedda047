// The dispatcher over the request paths.
#include <cstring>

#include "record_net.h"
#include "record_net_internal.h"

namespace {

struct NetPath {
  const char* path;
  const char* trace;  // name in the failure trace
  NetHandler handler;
  bool quick;         // answers at once (RECORD_NET_HttpQuickPath)
};

constexpr bool kWaits = false;
constexpr bool kQuick = true;

// Searched in this order; the first exact match runs.
constexpr NetPath kNetPaths[] = {
    {"/verifypassword", "verifypassword", NetVerifyPassword, kWaits},  // reads the settings under their lock
    {"/keepalive", "keepalive", NetKeepAlive, kQuick},
    {"/getthumbnail", "getthumbnail", NetGetThumbnail, kWaits},        // the database may be busy
    {"/changevtrack", "changevtrack", NetChangeVTrack, kQuick},
    {"/setinformation", "setinformation", NetSetInformation, kQuick},
    {"/getinformation", "getinformation", NetGetInformation, kWaits},
    {"/startrecordvod", "startrecordvod", NetStartRecordVod, kWaits},
    {"/stoprecordvod", "stoprecordvod", NetStopRecordVod, kWaits},
    {"/startliveview", "startliveview", NetStartLiveView, kWaits},
    {"/stopliveview", "stopliveview", NetStopLiveView, kWaits},
    {"/ldwslineget", "ldwslineget", NetLdwsLineGet, kWaits},
    {"/ldwslineset", "ldwslineset", NetLdwsLineSet, kWaits},
    {"/adasget", "adasget", NetAdasGet, kWaits},
    {"/adasset", "adasset", NetAdasSet, kWaits},
    {"/adastriggerget", "adastriggerget", NetAdasTriggerGet, kWaits},
    {"/adastriggerset", "adastriggerset", NetAdasTriggerSet, kWaits},
    {"/setnetwork", "setnetwork", NetSetNetwork, kQuick},
    {"/getconfiguration", "getconfiguration", NetGetConfiguration, kWaits},
    {"/setconfiguration", "setconfiguration", NetSetConfiguration, kQuick},
    {"/setcommand", "setcommand", NetSetCommand, kWaits},
    {"/newfirmware", "newfirmware", NetNewFirmware, kWaits},
    {"/newbinaryfile", "newbinary", NetNewBinaryFile, kWaits},
    {"/getstatus", "getstatus", NetGetStatus, kWaits},
    {"/getstatusfactory", "getstatusfactory", NetGetStatusFactory, kWaits},
    {"/getfilelist", "getfilelist", NetGetFileList, kWaits},
    {"/getfileinfo", "getfileinfo", NetGetFileInfo, kWaits},
    {"/filedownload", "filedownload", NetFileDownload, kQuick},        // the file is sent by the library
    {"/changeliveview", "changeliveview", NetChangeLiveView, kQuick},
    {"/getdriverecord", "makezippedfile", NetGetDriveRecord, kWaits},
    {"/getgpsrecord", "makezippedfile", NetGetGpsRecord, kWaits},
    {"/deldrvrecdbrange", "deldriverecordDBrange", NetDelDriveRecordDbRange, kQuick},
    {"/setbookmark", "setbookmark", NetSetBookmark, kQuick},
    {"/getbookmarkstat", "getbookmarkstat", NetGetBookmarkStat, kQuick},
    {"/bookmarkcancel", "bookmarkcancel", NetBookmarkCancel, kQuick},
    {"/deletefile", "deletefile", NetDeleteFile, kWaits},              // the file manager may be busy
    {"/testvolume", "testvolume", NetTestVolume, kQuick},
    {"/sendsignal", "sendsignal", NetSendSignal, kQuick},
};
static_assert(sizeof kNetPaths / sizeof kNetPaths[0] == 37, "the app speaks 37 paths");

}  // namespace

int RECORD_NET_HttpQuickPath(const char* path) {
  for (const NetPath& p : kNetPaths) {
    if (std::strcmp(path, p.path) == 0) return p.quick ? 1 : 0;
  }
  return 1;  // an unknown path is refused at once
}

int RECORD_NET_HttpContextProc(KSR_HTTP_CTX* ctx, const char* path) {
  // The path comes decoded from the client: it is printed without its
  // control characters, so it cannot forge log lines.
  char shown[128];
  size_t n = 0;
  for (const char* p = path; *p != '\0' && n + 1 < sizeof shown; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    shown[n++] = (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
  }
  shown[n] = '\0';
  NetPrintRequest(shown);
  // Only the login is open to a client without a live session.
  if (std::strcmp(path, "/verifypassword") != 0 && KSR_HttpCtxSessionAlive(ctx) == 0) {
    NET_TRACE("dispatcher", "'%s' refused: no session for %s\n", shown, KSR_HttpCtxClientAddress(ctx));
    return KSR_HTTP_DENIED;
  }
  for (const NetPath& p : kNetPaths) {
    if (std::strcmp(path, p.path) != 0) continue;
    int result = p.handler(ctx);
    if (result != 0) NET_TRACE(p.trace, "[HTTP] %s error!\n", shown);
    return result;
  }
  NET_TRACE("dispatcher", "'%s' is unknown request!\n", shown);
  return -1;
}
