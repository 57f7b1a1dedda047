// The phone app's HTTP control server inside the recorder: its start, the
// "NetHttp" thread that receives corvad's answers on queue 7000, the
// dispatcher over the request paths, the recording flag that keeps file
// access and recording apart, and the end of the app's session.
//
// Every path but /verifypassword needs a live session of the client's
// address; a session is opened by the right password (the settings store's
// HTTP password) and kept by /keepalive.
#pragma once
#include <cstddef>
#include <cstdint>

#include "http/http.h"

// Values of the recording flag.
enum RECORD_NET_RECORDING {
  RECORD_NET_REC_STOPPED = 0,    // recording stopped for file access
  RECORD_NET_REC_REQUESTED = 1,  // the app asked for recording to start
  RECORD_NET_REC_RUNNING = 2,    // the state outside file access
};

// The server configuration: port 80, a 60 s connection time-out, the card
// as document root, the dispatcher and the session end.
KSR_HTTP_CONFIG RECORD_NET_DefaultConfig();

// Starts thread "NetHttp" once (a second call returns 0 and changes
// nothing); the thread creates the server. Returns 0, or -1 when the
// thread cannot be created.
int RECORD_NET_HttpStart(const KSR_HTTP_CONFIG* config);
// Ends the thread, which destroys the server.
int RECORD_NET_HttpStop();

// The dispatcher: 0 success, non-zero failure.
int RECORD_NET_HttpContextProc(KSR_HTTP_CTX* ctx, const char* path);
// 1 for a path whose handler answers at once: it waits for no answer of
// corvad, no recording stop, no lock and no slow file work.
int RECORD_NET_HttpQuickPath(const char* path);
// Keeps the app's session for seconds; 0 ends it (drive changed to park).
int RECORD_NET_HttpSessionKeep(int seconds);
// The app's session has ended: streams stop and recording resumes.
void RECORD_NET_HttpSessionTimeoutCB();
// The same without the session notice to corvad.
int RECORD_NET_StreamReset();
int RECORD_NET_SetVodListRenewFlag();

// Sends id with up to 800 bytes of data to corvad. Returns 0.
int RECORD_NET_AppCommand(uint32_t id, uint32_t length, const void* data);

void RECORD_NET_SetRecording(int value);
int RECORD_NET_GetRecording();
void RECORD_NET_SetVodRunning(int value);
int RECORD_NET_GetVodRunning();
