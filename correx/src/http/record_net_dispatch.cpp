// The dispatcher over the request paths.
#include <cstring>

#include "record_net.h"
#include "record_net_internal.h"

namespace {

struct NetPath {
  const char* path;
  const char* trace;  // name in the failure trace
  NetHandler handler;
};

// Searched in this order; the first exact match runs.
constexpr NetPath kNetPaths[] = {
    {"/verifypassword", "verifypassword", NetVerifyPassword},
    {"/keepalive", "keepalive", NetKeepAlive},
    {"/getthumbnail", "getthumbnail", NetGetThumbnail},
    {"/changevtrack", "changevtrack", NetChangeVTrack},
    {"/setinformation", "setinformation", NetSetInformation},
    {"/getinformation", "getinformation", NetGetInformation},
    {"/startrecordvod", "startrecordvod", NetStartRecordVod},
    {"/stoprecordvod", "stoprecordvod", NetStopRecordVod},
    {"/startliveview", "startliveview", NetStartLiveView},
    {"/stopliveview", "stopliveview", NetStopLiveView},
    {"/ldwslineget", "ldwslineget", NetLdwsLineGet},
    {"/ldwslineset", "ldwslineset", NetLdwsLineSet},
    {"/adasget", "adasget", NetAdasGet},
    {"/adasset", "adasset", NetAdasSet},
    {"/adastriggerget", "adastriggerget", NetAdasTriggerGet},
    {"/adastriggerset", "adastriggerset", NetAdasTriggerSet},
    {"/setnetwork", "setnetwork", NetSetNetwork},
    {"/getconfiguration", "getconfiguration", NetGetConfiguration},
    {"/setconfiguration", "setconfiguration", NetSetConfiguration},
    {"/setcommand", "setcommand", NetSetCommand},
    {"/newfirmware", "newfirmware", NetNewFirmware},
    {"/newbinaryfile", "newbinary", NetNewBinaryFile},
    {"/getstatus", "getstatus", NetGetStatus},
    {"/getstatusfactory", "getstatusfactory", NetGetStatusFactory},
    {"/getfilelist", "getfilelist", NetGetFileList},
    {"/getfileinfo", "getfileinfo", NetGetFileInfo},
    {"/filedownload", "filedownload", NetFileDownload},
    {"/changeliveview", "changeliveview", NetChangeLiveView},
    {"/getdriverecord", "makezippedfile", NetGetDriveRecord},
    {"/getgpsrecord", "makezippedfile", NetGetGpsRecord},
    {"/deldrvrecdbrange", "deldriverecordDBrange", NetDelDriveRecordDbRange},
    {"/setbookmark", "setbookmark", NetSetBookmark},
    {"/getbookmarkstat", "getbookmarkstat", NetGetBookmarkStat},
    {"/bookmarkcancel", "bookmarkcancel", NetBookmarkCancel},
    {"/deletefile", "deletefile", NetDeleteFile},
    {"/testvolume", "testvolume", NetTestVolume},
    {"/sendsignal", "sendsignal", NetSendSignal},
};
static_assert(sizeof kNetPaths / sizeof kNetPaths[0] == 37, "the app speaks 37 paths");

}  // namespace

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
  NetPrintYellow("[HTTP] %s", shown);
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
