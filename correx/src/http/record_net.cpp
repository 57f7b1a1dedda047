// Server state, the "NetHttp" thread, the reply stores, the synchronous
// requests and the session end.
#include "record_net.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "http/http_time.h"
#include "ipc/ids_corvad.h"
#include "ipc/ids_http.h"
#include "ipc/ipc.h"
#include "record_net_internal.h"

namespace {

bb::LogModule g_netLog("RECORD_NET", "[record_net] ");
// The recorder's own prints ("[HTTP] ..."), at the level of BB_DEBUG_RECORD.
bb::LogModule g_print("RECORD", "");

struct NetServer {
  std::mutex startMu;           // RECORD_NET_HttpStart / Stop
  std::thread* thread = nullptr;
  std::atomic<bool> run{false};
  KSR_HTTP_CONFIG config{};
  char docRoot[64] = {0};

  std::mutex serverMu;          // the handle, read by the session keep
  KSR_HTTP_HANDLE server = nullptr;

  std::mutex flagMu;            // writers of the two flags
  std::atomic<int> recording{RECORD_NET_REC_RUNNING};
  std::atomic<int> vodRunning{0};
  std::atomic<bool> fileListBusy{false};

  std::mutex storeMu;
  NetStores stores{};
};

NetServer& S() {
  static NetServer* s = new NetServer;  // outlives every thread at exit
  return *s;
}

template <size_t N>
void Terminate(char (&field)[N]) {
  field[N - 1] = '\0';
}

// Copies an answer into its store: the store is cleared first, so a short
// answer leaves no bytes of an older one, and every text is terminated.
template <typename T>
void Store(T* store, const IPC_MESSAGE& m) {
  std::memset(store, 0, sizeof *store);
  IpcCopyPayload(m, store, sizeof *store);
}

void CreateServer(NetServer& s) {
  std::lock_guard<std::mutex> lk(s.serverMu);
  if (s.server != nullptr) return;
  s.server = KSR_HttpCreate(&s.config);
  if (s.server == nullptr) NET_TRACE("bbHttpMsgProc", "BBHttp daemon crate FAIL. with %d port\n", s.config.port);
}

void DestroyServer(NetServer& s) {
  KSR_HTTP_HANDLE h;
  {
    std::lock_guard<std::mutex> lk(s.serverMu);
    h = s.server;
    s.server = nullptr;
  }
  if (h != nullptr) KSR_HttpDestroy(h);
}

void HandleAnswer(NetServer& s, const IPC_MESSAGE& m) {
  switch (m.id) {
    case IPC_MSG_ID_CORREX_NET_INFORMATION: {
      std::lock_guard<std::mutex> lk(s.storeMu);
      NET_INFORMATION& i = s.stores.information;
      Store(&i, m);
      Terminate(i.name), Terminate(i.company), Terminate(i.model), Terminate(i.version);
      Terminate(i.osversion), Terminate(i.protocol), Terminate(i.vchannels), Terminate(i.macaddress);
      Terminate(i.ongpsver), Terminate(i.ssid), Terminate(i.netpasswd);
      break;
    }
    case IPC_MSG_ID_CORREX_NET_CONFIGURATION: {
      std::lock_guard<std::mutex> lk(s.storeMu);
      Store(&s.stores.configuration, m);
      Terminate(s.stores.configuration.time);
      break;
    }
    case IPC_MSG_ID_CORREX_NET_STATUS: {
      std::lock_guard<std::mutex> lk(s.storeMu);
      Store(&s.stores.status, m);
      Terminate(s.stores.status.ongpsver);
      Terminate(s.stores.status.ssid);
      break;
    }
    case IPC_MSG_ID_CORREX_NET_LDWS_LINE: {
      std::lock_guard<std::mutex> lk(s.storeMu);
      Store(&s.stores.ldws, m);
      break;
    }
    case IPC_MSG_ID_CORREX_NET_ADAS: {
      if (m.length == sizeof(NET_ADAS)) {
        {
          std::lock_guard<std::mutex> lk(s.storeMu);
          Store(&s.stores.adas, m);
        }
        KSR_HttpSyncPostKey(NET_ANSWER_ADAS, 0);
      } else if (m.length == sizeof(NET_ADAS_TRIGGER)) {
        {
          std::lock_guard<std::mutex> lk(s.storeMu);
          Store(&s.stores.adasTrigger, m);
        }
        KSR_HttpSyncPostKey(NET_ANSWER_ADAS_TRIGGER, 0);
      } else {
        NET_TRACE("bbHttpMsgProc", "Unknown Structure! (size %d)\n", static_cast<int>(m.length));
      }
      return;
    }
    case IPC_MSG_ID_CORREX_NET_LDWS_LINE_SET_DONE:
    case IPC_MSG_ID_CORREX_NET_SET_DONE:
    case IPC_MSG_ID_CORREX_NET_RECORD_STARTED:
    case IPC_MSG_ID_CORREX_NET_RECORD_STOPPED:
      break;
    case IPC_MSG_ID_CORREX_NET_READY: {
      NET_READY r{-1};  // an answer without its result counts as a failure
      if (m.length >= sizeof r) IpcCopyPayload(m, &r, sizeof r);
      KSR_HttpSyncPostKey(NET_ANSWER_READY, r.status);
      return;
    }
    case IPC_MSG_ID_CORREX_NET_HTTP_START:
      CreateServer(s);
      return;
    case IPC_MSG_ID_CORREX_NET_HTTP_STOP:
      DestroyServer(s);
      return;
    default:
      return;
  }
  KSR_HttpSyncPostKey(m.id, 0);
}

void bbHttpMsgProc() {
  NetServer& s = S();
  CreateServer(s);
  while (s.run.load()) {
    IPC_MESSAGE m;
    int r = IPCMessageReceiveBlocked(&m, IPC_QUEUE_HTTP);
    if (r < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    if (r == 1) HandleAnswer(s, m);
  }
  DestroyServer(s);
}

// Asks corvad to stop the streams and resume recording, and waits for the
// recording to have started. The recording flag returns to 2 whatever the
// wait gives.
void ResumeRecording(bool sessionNotice) {
  // Recording resumes even when other waits for its notice stay ahead past
  // the limit; only the wait for the notice is skipped then.
  bool armed = KSR_HttpSyncReadyKey(NET_ANSWER_RECORD_STARTED, kNetWaitLimit) == 0;
  if (sessionNotice) RECORD_NET_AppCommand(IPC_MSG_ID_CORVAD_NETWORK_ALIVE_TIMEOUT, 0, nullptr);
  RECORD_NET_AppCommand(IPC_MSG_ID_CORVAD_NETWORK_LIVEVIEW_STOP, 0, nullptr);
  RECORD_NET_AppCommand(IPC_MSG_ID_CORVAD_NETWORK_VOD_STOP, 0, nullptr);
  int32_t zero = 0;
  RECORD_NET_AppCommand(IPC_MSG_ID_CORVAD_NETWORK_RECORD_START_REQUEST, sizeof zero, &zero);
  int result = 0;
  if (armed) KSR_HttpSyncWait(kNetWaitLimit, &result);
  RECORD_NET_SetVodRunning(0);  // the stream stop above ended it
  RECORD_NET_SetRecording(RECORD_NET_REC_RUNNING);
}

}  // namespace

// ---- Shared helpers ----

bb::LogModule& NetLog() { return g_netLog; }
bb::LogModule& NetPrint() { return g_print; }

void NetTraceWrite(const char* name, const char* fmt, ...) {
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  g_netLog.Write("./src/record_net %s: %s", name, text);
}

void NetPrintYellow(const char* fmt, ...) {
  if (!g_print.On(0)) return;
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  size_t n = std::strlen(text);
  bool newline = n > 0 && text[n - 1] == '\n';
  if (newline) text[n - 1] = '\0';
  g_print.Write("\033[33m%s\033[0m\n", text);
}

namespace {

// Every request's line is written by a thread of its own: a write that
// blocks (a full page cache, a slow console) must not hold the requests up.
// Lines keep their order; past a bound they are counted, not kept.
class RequestLines {
 public:
  RequestLines() { std::thread([this] { Run(); }).detach(); }  // lives as long as the process
  void Add(std::string line) {
    std::lock_guard<std::mutex> lk(mu_);
    if (lines_.size() >= kMaxLines) {
      ++dropped_;
      return;
    }
    lines_.push_back(std::move(line));
    if (lines_.size() == 1) cv_.notify_one();  // the writer takes what has come meanwhile
  }

 private:
  static constexpr size_t kMaxLines = 1024;
  void Run() {
    std::unique_lock<std::mutex> lk(mu_);
    for (;;) {
      cv_.wait(lk, [&] { return !lines_.empty(); });
      std::deque<std::string> batch;
      batch.swap(lines_);
      unsigned dropped = dropped_;
      dropped_ = 0;
      lk.unlock();
      for (const auto& l : batch) g_print.Write("%s", l.c_str());
      if (dropped > 0) g_print.Write("(%u request lines not printed)\n", dropped);
      // A short pause gathers the lines of a busy moment into one wake-up.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      lk.lock();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> lines_;
  unsigned dropped_ = 0;
};

}  // namespace

void NetPrintRequest(const char* path) {
  if (!g_print.On(0)) return;
  static RequestLines* lines = new RequestLines;
  lines->Add(std::string("\033[33m[HTTP] ") + path + "\033[0m\n");
}

NetStores NetStoresCopy() {
  NetServer& s = S();
  std::lock_guard<std::mutex> lk(s.storeMu);
  return s.stores;
}

int NetSyncRequest(uint32_t id, const void* data, size_t length, NET_ANSWER answer, int* result) {
  // Not sent when the waits for the same answer stay ahead past the limit:
  // an answer no one waits for could end a later request's wait.
  if (KSR_HttpSyncReadyKey(answer, kNetWaitLimit) != 0) return -1;
  RECORD_NET_AppCommand(id, static_cast<uint32_t>(length), data);
  int value = 0;
  if (KSR_HttpSyncWait(kNetWaitLimit, &value) != 0) return -1;
  if (result != nullptr) *result = value;
  return 0;
}

void NetSetFileListBusy(bool busy) { S().fileListBusy.store(busy); }
bool NetFileListBusy() { return S().fileListBusy.load(); }

void NetSleepMs(int ms) {
  // Polling steps are counted in the HTTP library's seconds, which tests
  // shorten.
  long long scaled = static_cast<long long>(ms) * bb::http::SecondMs() / 1000;
  std::this_thread::sleep_for(std::chrono::milliseconds(scaled > 0 ? scaled : 1));
}

size_t NetFieldLength(const char* field, size_t size) { return strnlen(field, size); }

int NetKeyText(KSR_HTTP_CTX* ctx, const char* key, char* buf, size_t size) {
  int n = KSR_HttpCtxKeyValueStr(ctx, key, buf, size);
  if (n == 0) {
    buf[0] = '\0';
    return 0;
  }
  if (n > static_cast<int>(size) || std::strlen(buf) != static_cast<size_t>(n - 1)) {
    buf[0] = '\0';
    return -1;
  }
  return 1;
}

// ---- Interface ----

KSR_HTTP_CONFIG RECORD_NET_DefaultConfig() {
  return KSR_HTTP_CONFIG{80, 0, 60000, 0, "/mnt/mmc", 0, RECORD_NET_HttpContextProc,
                         RECORD_NET_HttpSessionTimeoutCB, RECORD_NET_HttpQuickPath};
}

int RECORD_NET_HttpStart(const KSR_HTTP_CONFIG* config) {
  NetServer& s = S();
  std::lock_guard<std::mutex> lk(s.startMu);
  if (s.thread != nullptr || config == nullptr) return 0;
  s.config = *config;
  std::snprintf(s.docRoot, sizeof s.docRoot, "%s", config->docRoot != nullptr ? config->docRoot : "/mnt/mmc");
  s.config.docRoot = s.docRoot;
  s.run = true;
  try {
    s.thread = new std::thread(bbHttpMsgProc);
  } catch (const std::system_error&) {
    s.run = false;
    NET_TRACE("RECORD_NET_HttpStart", "bbHttpMsgProc KSR_ThreadCreate error\n");
    return -1;
  }
  return 0;
}

int RECORD_NET_HttpStop() {
  NetServer& s = S();
  std::lock_guard<std::mutex> lk(s.startMu);
  if (s.thread == nullptr) return 0;
  s.run = false;
  s.thread->join();
  delete s.thread;
  s.thread = nullptr;
  return 0;
}

int RECORD_NET_HttpSessionKeep(int seconds) {
  NetServer& s = S();
  std::lock_guard<std::mutex> lk(s.serverMu);
  if (s.server == nullptr) return -1;
  return KSR_HttpKeepSession(s.server, seconds);
}

void RECORD_NET_HttpSessionTimeoutCB() {
  NetPrintYellow("[HTTP] Session timeout! Resume recording..");
  ResumeRecording(true);
}

int RECORD_NET_StreamReset() {
  ResumeRecording(false);
  return 0;
}

int RECORD_NET_SetVodListRenewFlag() { return 0; }

int RECORD_NET_AppCommand(uint32_t id, uint32_t length, const void* data) {
  IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORVAD, id, data, length));
  return 0;
}

void RECORD_NET_SetRecording(int value) {
  NetServer& s = S();
  std::lock_guard<std::mutex> lk(s.flagMu);
  s.recording.store(value);
}

int RECORD_NET_GetRecording() { return S().recording.load(); }

void RECORD_NET_SetVodRunning(int value) {
  NetServer& s = S();
  std::lock_guard<std::mutex> lk(s.flagMu);
  s.vodRunning.store(value);
}

int RECORD_NET_GetVodRunning() { return S().vodRunning.load(); }
