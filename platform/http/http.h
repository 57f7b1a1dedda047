// HTTP server library: the phone app's requests, one procedure call per
// request, and the replies that procedure sends.
//
// Every request (GET, or POST with a multipart/form-data upload) is handed
// to the context procedure on the library's own threads. A procedure may
// block, except for the paths the configuration names quick: those run on
// the few threads that carry every connection, the others on worker
// threads while their connection waits. The procedure answers through the
// KSR_HttpCtxRespond* calls; when it returns 0 without answering the
// library sends its default success reply ("200 OK"), a non-zero result
// sends the failure reply ("400 Bad Request", or "403 Forbidden" for
// KSR_HTTP_DENIED). A POST from a client address that holds no live
// session is refused ("403 Forbidden") before its body is read and never
// reaches the procedure, except a POST to /verifypassword (the login),
// whose body is dropped.
//
// Connections: at most 64 at once, 16 from one client address, 8 of the 64
// kept for addresses with a live session; when the table is full, the
// oldest connection of an address without a session that is still sending
// its request is closed to make room. A request must arrive whole within 5
// library seconds of the connection (or of its previous request); an
// upload's body earns more time at 16 KiB a library second. Refused and
// closed connections are logged once per address and interval.
//
// Paths given to the library (document root, files to send, upload paths)
// are board paths ("/mnt/mmc/INF/x.avi"); the library maps them to the
// board. On the simulated board the server listens on 127.0.0.1 only, on a
// free port that it writes to RuntimeDir()/http_<port>.port (port being the
// configured one, e.g. http_80.port), so parallel boards never collide.
//
// Time in this library (session seconds, the synchronous wait limit) is
// counted in library seconds: 1000 ms unless the environment variable
// BB_HTTP_SECOND_MS says otherwise (tests shorten it).
//
// Query strings are never logged: they carry the login password.
#pragma once
#include <cstddef>
#include <cstdint>

struct KSR_HTTP_CTX;
struct KSR_HTTP_SERVER;
typedef KSR_HTTP_SERVER* KSR_HTTP_HANDLE;

// Called for every request with its path (without the query). Returns 0 for
// success, non-zero for failure.
typedef int (*KSR_HttpContextProc)(KSR_HTTP_CTX* ctx, const char* path);
// Called when the last live session has expired or was ended.
typedef void (*KSR_HttpSessionTimeoutCB)(void);
// Non-zero for a path whose procedure answers at once (it never waits on
// a peer, a lock or a slow device).
typedef int (*KSR_HttpQuickProc)(const char* path);

// A context procedure's result that makes the failure reply "403
// Forbidden" (a request refused for want of a session).
constexpr int KSR_HTTP_DENIED = -403;

struct KSR_HTTP_CONFIG {
  int port;              // 80 on the device
  int reserved0;
  int timeoutMs;         // a connection idle this long is closed (60000)
  int reserved1;
  const char* docRoot;   // "/mnt/mmc": uploads are kept in its UPLOAD folder
  int reserved2;
  KSR_HttpContextProc contextProc;
  KSR_HttpSessionTimeoutCB sessionTimeout;
  // Paths answered on the server's own threads; every other procedure runs
  // on a worker thread of its own, so it may block. nullptr: none is quick.
  KSR_HttpQuickProc quick;
};

// Starts a server. Returns its handle, or nullptr when it cannot listen
// (logged).
KSR_HTTP_HANDLE KSR_HttpCreate(const KSR_HTTP_CONFIG* config);
// Stops the server: waits for the requests in progress, ends the sessions
// without calling the time-out callback, removes the port file.
void KSR_HttpDestroy(KSR_HTTP_HANDLE server);
// The port the server listens on (on the simulated board the loopback port
// written to the port file).
int KSR_HttpBoundPort(KSR_HTTP_HANDLE server);

// Keeps every live session for seconds more (at most 3600); 0 ends them,
// which runs the time-out callback.
int KSR_HttpKeepSession(KSR_HTTP_HANDLE server, int seconds);
// Keeps the session of the requesting client's address for seconds (at
// most 3600), opening it when there is none; 0 ends it.
int KSR_HttpCtxKeepSession(KSR_HTTP_CTX* ctx, int seconds);
// 1 when the requesting client's address holds a live session.
int KSR_HttpCtxSessionAlive(KSR_HTTP_CTX* ctx);
// The requesting client's address as text ("127.0.0.1").
const char* KSR_HttpCtxClientAddress(KSR_HTTP_CTX* ctx);

// Copies the query value of key into buffer, cut to size - 1 characters and
// zero-terminated. Returns 0 when the key is missing, else the value's full
// length plus one: a result above size means the value was cut. A value
// holding a zero byte is reported by its full length too.
int KSR_HttpCtxKeyValueStr(KSR_HTTP_CTX* ctx, const char* key, char* buffer, size_t size);
// The query value of key as a decimal 32-bit number. Returns 1 and sets
// *value, or 0 (value untouched) when the key is missing or not a number.
int KSR_HttpCtxKeyValueInt(KSR_HTTP_CTX* ctx, const char* key, int* value);
// The board path of the file this request uploaded, or nullptr. The upload
// is moved into place (replacing a file of its name in the UPLOAD folder)
// only by this call; an upload never asked for is dropped, and so is one
// whose request then fails.
const char* KSR_HttpCtxGetDownloadPath(KSR_HTTP_CTX* ctx);

// Uploads together may take at most this share of the card: a sixteenth of
// it, and never more than 64 MiB (the largest firmware image taken). The
// recording file manager keeps the share out of the recordings' shares
// (KSR_FILEMAN_KEEP_UPLOAD_SHARE), so an upload never displaces a
// recording. An upload that would pass the share is refused ("413 Content
// Too Large") before a byte of it is stored.
constexpr uint64_t KSR_HTTP_UPLOAD_SHARE_MAX = 64ull << 20;
constexpr uint64_t KSR_HttpUploadShare(uint64_t cardBytes) {
  return cardBytes / 16 < KSR_HTTP_UPLOAD_SHARE_MAX ? cardBytes / 16 : KSR_HTTP_UPLOAD_SHARE_MAX;
}
// Removes what the upload folder of docRoot has held for a day or longer
// (uploads never taken up, parts of uploads cut by a power loss); links
// are not followed. Called at card start. Returns the number removed.
constexpr long KSR_HTTP_UPLOAD_MAX_AGE = 24 * 60 * 60;
int KSR_HttpRemoveOldUploads(const char* docRoot);

// Replies. Each returns 0 when the reply was queued, -1 when it could not
// be (a second reply, a name that cannot go into a header, a file that
// cannot be opened). Names go into the Content-Disposition header and are
// refused when they hold a line break, a quote, a backslash or another
// control character.
int KSR_HttpCtxRespondJson(KSR_HTTP_CTX* ctx, const char* json);
int KSR_HttpCtxRespondHtml(KSR_HTTP_CTX* ctx, const char* html);
// Sends a regular file straight from the file system (no copy in memory).
int KSR_HttpCtxRespondFile(KSR_HTTP_CTX* ctx, const char* fullPath, const char* name);
int KSR_HttpCtxRespondJpeg(KSR_HTTP_CTX* ctx, const char* name, const void* data, size_t size);
// data is already gzip; it is sent as a download under name.
int KSR_HttpCtxRespondZip(KSR_HTTP_CTX* ctx, const void* data, size_t size, const char* name);

// 1 when this board may send a stream to the IPv4 address text (dotted
// quad): on the simulated board only loopback addresses (127.0.0.0/8).
int KSR_HttpStreamTargetAllowed(const char* address);

// The synchronous waits between request handlers and the thread that
// receives the peer's answers. An answer names only its key (its id), so
// the waits of one key queue behind one another: KSR_HttpSyncReadyKey arms
// the caller's wait once the waits of that key before it have ended, for at
// most limit library seconds: it returns 0 once armed, -1 when the limit
// passed first (nothing is armed; the request must not be sent). Waits of
// different keys are armed at the same time. A wait armed with a key takes
// only posts of that key; a wait armed without one (key 0) takes a post of
// any key that no wait of its own key takes. A thread has one wait at a
// time.
constexpr int KSR_HTTP_SYNC_SLOT_LIMIT = 20;
int KSR_HttpSyncReady(int limit = KSR_HTTP_SYNC_SLOT_LIMIT);
int KSR_HttpSyncReadyKey(uint32_t key, int limit = KSR_HTTP_SYNC_SLOT_LIMIT);
// Blocks until a matching post or limit library seconds. Returns 0 and sets
// *result to the posted value, or non-zero when the limit passed (or no
// wait was armed by this thread). Disarms the wait either way. A wait that
// timed out leaves its answer owed: the next post of its key is dropped.
int KSR_HttpSyncWait(int limit, int* result);
// Disarms this thread's wait without waiting (a request that failed between
// arming and sending).
void KSR_HttpSyncCancel(void);
// Ends the armed wait with value. Returns 1 when a wait took it, 0 when it
// was lost (no wait armed, armed for another key, or the late answer of a
// wait of this key that timed out).
int KSR_HttpSyncPost(int value);
int KSR_HttpSyncPostKey(uint32_t key, int value);
