// The server over libmicrohttpd: a small pool of event-loop threads carries
// every connection; a request procedure that may block (on the daemon's
// answer) runs on a worker thread while its connection is suspended, one
// that answers at once (the configuration's quick paths) runs on the loop.
// Uploads are streamed to a temporary file and renamed into place only when
// the request procedure asks for the upload; files are sent with sendfile.
//
// A client without a live session may not upload: its POST is refused
// before a byte of the body is read, except for the login path (which
// takes no upload; its body is dropped). An upload the procedure never asks
// for, one whose body is cut short or lacks its closing boundary, or one
// whose request then fails, is removed. Uploads together stay within the
// upload share of the card: one that would pass it is refused before a byte
// is stored.
//
// The connection table (http_guard.h) closes connections that do not send
// their request in time and makes room for logged-in clients; the
// library's own messages are logged once per interval each, so a storm of
// refused connections costs one line.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "http/http.h"
#include "http/http_guard.h"
#include "http/http_listen.h"
#include "http/http_session.h"
#include "http/http_testing.h"
#include "log/bb_log.h"

namespace {

bb::LogModule g_log("HTTPD", "[httpd] ");

// Largest request body taken: an upload of the whole share and its
// multipart framing.
constexpr uint64_t kMaxBody = KSR_HTTP_UPLOAD_SHARE_MAX + (1ull << 20);
constexpr unsigned kMaxConnections = 64;
// Connections one client address may hold, so that one client cannot take
// them all.
constexpr unsigned kMaxConnectionsPerClient = 16;
// Of them, the ones kept for addresses with a live session.
constexpr unsigned kSessionRoom = 8;
// Event-loop threads: few threads that stay busy answer with less delay
// than a sleeping thread per connection.
constexpr unsigned kLoopThreads = 2;
// Library seconds a request has to arrive whole; an upload's body earns
// more at this rate.
constexpr int kRequestSeconds = 5;
constexpr uint64_t kUploadRate = 16 << 10;
// The only path a client without a session may ask for.
constexpr const char* kLoginPath = "/verifypassword";
constexpr const char* kUploadFolder = "/UPLOAD";

// Threads that run the procedures which may block: one is woken for each
// such request, idle ones are kept for the next, more are started while
// all are busy.
class Workers {
 public:
  ~Workers() { Stop(); }
  void Run(std::function<void()> job) {
    std::lock_guard<std::mutex> lk(mu_);
    jobs_.push_back(std::move(job));
    ++pending_;
    if (idle_ == 0) {
      threads_.emplace_back([this] { Loop(); });
    } else {
      cv_.notify_one();
    }
  }
  // Waits for every job given, then ends the threads.
  void Stop() {
    std::unique_lock<std::mutex> lk(mu_);
    done_.wait(lk, [&] { return pending_ == 0; });
    stop_ = true;
    cv_.notify_all();
    lk.unlock();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lk(mu_);
    for (;;) {
      if (jobs_.empty()) {
        if (stop_) return;
        ++idle_;
        cv_.wait(lk, [&] { return stop_ || !jobs_.empty(); });
        --idle_;
        continue;
      }
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lk.unlock();
      job();
      lk.lock();
      if (--pending_ == 0) done_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_, done_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  unsigned idle_ = 0;
  unsigned pending_ = 0;
  bool stop_ = false;
};

}  // namespace

struct KSR_HTTP_SERVER {
  KSR_HTTP_CONFIG config{};
  std::string docRoot;
  bb::http::ListenPlan plan;
  MHD_Daemon* daemon = nullptr;
  int port = 0;
  std::unique_ptr<bb::http::SessionTable> sessions;
  std::unique_ptr<bb::http::ConnectionGuard> guard;
  Workers workers;
  std::atomic<uint64_t> uploading{0};  // bytes the uploads in progress may still store
};

namespace {
struct Request;
}  // namespace

struct KSR_HTTP_CTX {
  KSR_HTTP_SERVER* server = nullptr;
  MHD_Connection* conn = nullptr;
  std::string client;
  Request* request = nullptr;
  bool responded = false;
  // The reply, queued when the procedure has returned.
  MHD_Response* reply = nullptr;
  unsigned status = 0;
};

namespace {

// The state of one request between the library's calls.
struct Request {
  KSR_HTTP_SERVER* server = nullptr;
  KSR_HTTP_CTX ctx;
  std::string url;
  // A worker's reply is read by the loop after the stage turns to kDone.
  enum Stage { kReceiving, kRunning, kDone };
  std::atomic<Stage> stage{kReceiving};
  int result = -1;
  MHD_PostProcessor* pp = nullptr;
  uint64_t bodyBytes = 0;
  bool tooLarge = false;
  bool failed = false;
  bool fileSeen = false;   // the first file part has begun
  bool ignoring = false;   // inside a later file part
  int fd = -1;
  uint64_t allowed = 0;    // body bytes this upload may take of the share
  uint64_t reserved = 0;   // of them, counted in the server's uploads in progress
  std::string tempPath;    // host path of the upload until it is moved into place
  std::string name;        // validated file name of the upload
  std::string devicePath;  // board path once the upload is in place

  ~Request() {
    if (ctx.reply != nullptr) MHD_destroy_response(ctx.reply);
    if (pp != nullptr) MHD_destroy_post_processor(pp);
    if (fd >= 0) ::close(fd);
    if (!tempPath.empty()) ::unlink(tempPath.c_str());
    if (reserved > 0) server->uploading -= reserved;
  }
};

}  // namespace

namespace {

// The library's messages, each at most once per interval: a storm of
// refused connections would otherwise write a line for every one.
bb::http::LogInterval& MhdLogInterval() {
  static bb::http::LogInterval* interval = new bb::http::LogInterval(std::chrono::seconds(10));
  return *interval;
}

void MhdLog(void*, const char* fmt, va_list ap) {
  if (!g_log.On(-1)) return;
  unsigned held = 0;
  if (!MhdLogInterval().Due(fmt, &held)) return;
  if (held > 0) g_log.Write("(%u more lines like the next since the last one)\n", held);
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  size_t n = std::strlen(buf);
  while (n > 0 && buf[n - 1] == '\n') buf[--n] = '\0';
  g_log.Write("%s\n", buf);
}

// A name fit for a quoted header parameter: no control characters, quotes
// or backslashes, at most 255 bytes.
bool HeaderSafeName(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  size_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p, ++n) {
    if (*p < 0x20 || *p == 0x7f || *p == '"' || *p == '\\') return false;
  }
  return n <= 255;
}

// An uploaded file keeps its base name when it is a plain one.
bool UploadNameOk(const std::string& n) {
  if (n.empty() || n.size() > 64 || n[0] == '.') return false;
  for (char c : n) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string BaseName(const char* filename) {
  std::string s(filename);
  size_t cut = s.find_last_of("/\\");
  return cut == std::string::npos ? s : s.substr(cut + 1);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

MHD_Result PostIterator(void* cls, MHD_ValueKind, const char*, const char* filename, const char*, const char*,
                        const char* data, uint64_t off, size_t size) {
  auto* r = static_cast<Request*>(cls);
  if (filename == nullptr || r->failed) return MHD_YES;
  if (off == 0) {
    if (r->fileSeen) {
      r->ignoring = true;  // one upload per request; later parts are dropped
      return MHD_YES;
    }
    r->fileSeen = true;
    r->ignoring = false;
    std::string name = BaseName(filename);
    if (!UploadNameOk(name)) {
      BB_LOG(g_log, 1, "upload refused: file name not accepted\n");
      r->failed = true;
      return MHD_YES;
    }
    std::string dir = bb::board::Path(r->server->docRoot + kUploadFolder);
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      BB_LOG(g_log, -1, "cannot create the upload folder (%s)\n", std::strerror(errno));
      r->failed = true;
      return MHD_YES;
    }
    std::string tmpl = dir + "/.up-XXXXXX";
    std::unique_ptr<char[]> buf(new char[tmpl.size() + 1]);
    std::memcpy(buf.get(), tmpl.c_str(), tmpl.size() + 1);
    int fd = ::mkostemp(buf.get(), O_CLOEXEC);
    if (fd < 0) {
      BB_LOG(g_log, -1, "cannot create an upload file (%s)\n", std::strerror(errno));
      r->failed = true;
      return MHD_YES;
    }
    r->fd = fd;
    r->tempPath = buf.get();
    r->name = name;
  }
  if (r->ignoring || r->fd < 0 || size == 0) return MHD_YES;
  if (!WriteAll(r->fd, data, size)) {
    BB_LOG(g_log, -1, "upload write failed (%s)\n", std::strerror(errno));
    r->failed = true;
  }
  return MHD_YES;
}

// Completes an upload on disk; it stays under its temporary name. Returns
// false on failure.
bool FinishUpload(Request* r) {
  if (r->fd < 0) return true;
  bool ok = ::fsync(r->fd) == 0;
  ok = ::close(r->fd) == 0 && ok;
  r->fd = -1;
  if (!ok) BB_LOG(g_log, -1, "cannot store the upload (%s)\n", std::strerror(errno));
  return ok;
}

// Moves a complete upload into place under its name. Returns false when
// there is none or it cannot be moved.
bool PlaceUpload(Request* r) {
  if (!r->devicePath.empty()) return true;
  if (r->tempPath.empty() || r->fd >= 0) return false;
  std::string device = r->server->docRoot + kUploadFolder + "/" + r->name;
  if (::rename(r->tempPath.c_str(), bb::board::Path(device).c_str()) != 0) {
    BB_LOG(g_log, -1, "cannot store the upload (%s)\n", std::strerror(errno));
    return false;
  }
  r->tempPath.clear();
  r->devicePath = device;
  return true;
}

// Keeps the procedure's reply; it goes out once the procedure has returned
// (from a worker, the connection is suspended until then).
int Queue(KSR_HTTP_CTX* ctx, unsigned status, MHD_Response* resp) {
  if (resp == nullptr) return -1;
  if (ctx->responded) {
    MHD_destroy_response(resp);
    return -1;
  }
  ctx->reply = resp;
  ctx->status = status;
  ctx->responded = true;
  return 0;
}

MHD_Response* TextResponse(const char* body, const char* type) {
  MHD_Response* resp =
      MHD_create_response_from_buffer(std::strlen(body), const_cast<char*>(body), MHD_RESPMEM_MUST_COPY);
  if (resp != nullptr) MHD_add_response_header(resp, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  return resp;
}

MHD_Result QueuePlain(MHD_Connection* conn, unsigned status, const char* body) {
  MHD_Response* resp = TextResponse(body, "text/plain");
  if (resp == nullptr) return MHD_NO;
  MHD_Result rc = MHD_queue_response(conn, status, resp);
  MHD_destroy_response(resp);
  return rc;
}

void AddDisposition(MHD_Response* resp, const char* kind, const char* name) {
  std::string v = std::string(kind) + "; filename=\"" + name + "\"";
  MHD_add_response_header(resp, MHD_HTTP_HEADER_CONTENT_DISPOSITION, v.c_str());
}

const char* FileType(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) return "application/octet-stream";
  if (strcasecmp(dot, ".avi") == 0) return "video/x-msvideo";
  if (strcasecmp(dot, ".jpg") == 0 || strcasecmp(dot, ".jpeg") == 0) return "image/jpeg";
  if (strcasecmp(dot, ".gz") == 0) return "application/gzip";
  return "application/octet-stream";
}

std::string AddressText(const sockaddr* sa);

std::string ClientAddress(MHD_Connection* conn) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(conn, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  return info != nullptr ? AddressText(info->client_addr) : "";
}

// Bytes of regular files in a folder (host path); links are not followed.
uint64_t FolderBytes(const std::string& dir) {
  uint64_t sum = 0;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  while (struct dirent* e = ::readdir(d)) {
    struct stat st;
    if (::fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      sum += static_cast<uint64_t>(st.st_size);
    }
  }
  ::closedir(d);
  return sum;
}

// What the upload share of the card has left: the share, less what the
// upload folder holds and what the uploads in progress may still store.
uint64_t UploadRoom(KSR_HTTP_SERVER* server) {
  struct statfs st;
  uint64_t card = 0;
  if (bb::board::Statfs(server->docRoot, &st) == 0) {
    card = static_cast<uint64_t>(st.f_blocks) * static_cast<uint64_t>(st.f_frsize ? st.f_frsize : st.f_bsize);
  }
  uint64_t used = FolderBytes(bb::board::Path(server->docRoot + kUploadFolder)) + server->uploading.load();
  uint64_t share = KSR_HttpUploadShare(card);
  return share > used ? share - used : 0;
}

// Admits an upload's body into the share before a byte of it is stored:
// by its announced length, or, without one, by what the share has left.
bool ReserveUpload(Request* r, MHD_Connection* conn) {
  const uint64_t room = UploadRoom(r->server);
  const char* length = MHD_lookup_connection_value(conn, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  if (length == nullptr) {
    r->allowed = room;
    return true;
  }
  char* end = nullptr;
  unsigned long long announced = std::strtoull(length, &end, 10);
  if (end == length || *end != '\0' || announced > room) {
    BB_LOG(g_log, 0, "upload refused: %s bytes would pass the upload share (%llu bytes left)\n", length,
           static_cast<unsigned long long>(room));
    return false;
  }
  r->allowed = r->reserved = announced;
  r->server->uploading += announced;
  return true;
}

// The connection's entry in the connection table.
void* GuardHandle(MHD_Connection* conn) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(conn, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info != nullptr ? info->socket_context : nullptr;
}

// Runs the request procedure; a failed request keeps nothing of its
// upload, and one never asked for goes too, both before the reply leaves.
void RunProcedure(Request* r) {
  KSR_HTTP_SERVER* server = r->server;
  r->result = server->config.contextProc != nullptr ? server->config.contextProc(&r->ctx, r->url.c_str()) : -1;
  if (r->result != 0 && !r->devicePath.empty()) {
    ::unlink(bb::board::Path(r->devicePath).c_str());
    r->devicePath.clear();
  }
  if (!r->tempPath.empty()) {
    ::unlink(r->tempPath.c_str());
    r->tempPath.clear();
  }
}

// Sends the procedure's reply, or the library's default for its result.
MHD_Result Reply(MHD_Connection* conn, Request* r) {
  if (r->ctx.reply != nullptr) {
    MHD_Result rc = MHD_queue_response(conn, r->ctx.status, r->ctx.reply);
    MHD_destroy_response(r->ctx.reply);
    r->ctx.reply = nullptr;
    return rc;
  }
  if (r->result == 0) return QueuePlain(conn, MHD_HTTP_OK, "OK\n");
  if (r->result == KSR_HTTP_DENIED) return QueuePlain(conn, MHD_HTTP_FORBIDDEN, "FORBIDDEN\n");
  return QueuePlain(conn, MHD_HTTP_BAD_REQUEST, "FAIL\n");
}

MHD_Result Access(void* cls, MHD_Connection* conn, const char* url, const char* method, const char*,
                  const char* uploadData, size_t* uploadSize, void** state) {
  auto* server = static_cast<KSR_HTTP_SERVER*>(cls);
  bool isGet = std::strcmp(method, MHD_HTTP_METHOD_GET) == 0;
  bool isPost = std::strcmp(method, MHD_HTTP_METHOD_POST) == 0;
  if (*state == nullptr) {
    auto* r = new Request;
    r->server = server;
    *state = r;
    if (!isGet && !isPost) return QueuePlain(conn, MHD_HTTP_METHOD_NOT_ALLOWED, "FAIL\n");
    if (isPost && !server->sessions->Alive(ClientAddress(conn))) {
      // Refused before the body is read; the login itself takes no upload.
      if (std::strcmp(url, kLoginPath) != 0) return QueuePlain(conn, MHD_HTTP_FORBIDDEN, "FORBIDDEN\n");
    } else if (isPost) {
      if (!ReserveUpload(r, conn)) return QueuePlain(conn, MHD_HTTP_CONTENT_TOO_LARGE, "FAIL\n");
      r->pp = MHD_create_post_processor(conn, 64 * 1024, PostIterator, r);
    }
    return MHD_YES;
  }
  auto* r = static_cast<Request*>(*state);
  if (r->stage == Request::kDone) return Reply(conn, r);  // back from a worker
  if (r->stage == Request::kRunning) return MHD_YES;
  if (*uploadSize > 0) {
    r->bodyBytes += *uploadSize;
    server->guard->Body(GuardHandle(conn), *uploadSize);
    if (r->bodyBytes > kMaxBody || (r->pp != nullptr && r->bodyBytes > r->allowed)) {
      r->tooLarge = true;
      r->failed = true;
    } else if (r->pp != nullptr && !r->failed) {
      if (MHD_post_process(r->pp, uploadData, *uploadSize) != MHD_YES) r->failed = true;
    }
    *uploadSize = 0;
    if (r->tooLarge) return QueuePlain(conn, MHD_HTTP_CONTENT_TOO_LARGE, "FAIL\n");
    return MHD_YES;
  }
  server->guard->Received(GuardHandle(conn));

  // A body that ends before its closing boundary leaves the multipart
  // parser unfinished: the upload is cut short and is not kept.
  if (r->pp != nullptr) {
    bool whole = MHD_destroy_post_processor(r->pp) == MHD_YES;
    r->pp = nullptr;
    if (!whole && !r->failed) {
      BB_LOG(g_log, 0, "upload refused: the body ends before its closing boundary\n");
      r->failed = true;
    }
  }
  if (r->failed || !FinishUpload(r)) return QueuePlain(conn, MHD_HTTP_BAD_REQUEST, "FAIL\n");

  BB_LOG(g_log, 2, "%s %s\n", method, url);
  r->url = url;
  r->ctx.server = server;
  r->ctx.conn = conn;
  r->ctx.client = ClientAddress(conn);
  r->ctx.request = r;
  KSR_HttpQuickProc quick = server->config.quick;
  if (quick != nullptr && quick(url) != 0) {
    RunProcedure(r);
    return Reply(conn, r);
  }
  // The procedure may block: it runs on a worker while the connection
  // waits, suspended, and the loop serves the others.
  r->stage = Request::kRunning;
  MHD_suspend_connection(conn);
  server->workers.Run([r, conn] {
    RunProcedure(r);
    r->stage = Request::kDone;
    MHD_resume_connection(conn);
  });
  return MHD_YES;
}

void Completed(void* cls, MHD_Connection* conn, void** state, MHD_RequestTerminationCode) {
  delete static_cast<Request*>(*state);
  *state = nullptr;
  static_cast<KSR_HTTP_SERVER*>(cls)->guard->Answered(GuardHandle(conn));
}

std::string AddressText(const sockaddr* sa) {
  char buf[INET6_ADDRSTRLEN] = {0};
  if (sa == nullptr) return "";
  if (sa->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  } else if (sa->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
  }
  return buf;
}

MHD_Result AcceptPolicy(void* cls, const sockaddr* addr, socklen_t) {
  return static_cast<KSR_HTTP_SERVER*>(cls)->guard->Admit(AddressText(addr)) ? MHD_YES : MHD_NO;
}

// The connection's entry in the table travels as its socket context.
void ConnectionEvent(void* cls, MHD_Connection* conn, void** context, MHD_ConnectionNotificationCode code) {
  auto* server = static_cast<KSR_HTTP_SERVER*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(conn, MHD_CONNECTION_INFO_CONNECTION_FD);
    *context = server->guard->Opened(info != nullptr ? info->connect_fd : -1, ClientAddress(conn));
  } else {
    server->guard->Closed(*context);
    *context = nullptr;
  }
}

}  // namespace

KSR_HTTP_HANDLE KSR_HttpCreate(const KSR_HTTP_CONFIG* config) {
  if (config == nullptr) return nullptr;
  auto server = std::make_unique<KSR_HTTP_SERVER>();
  server->config = *config;
  server->docRoot = config->docRoot != nullptr ? config->docRoot : "/mnt/mmc";
  server->config.docRoot = nullptr;  // the copy above is the one used
  server->plan = bb::http::PlanListen(config->port);
  if (server->plan.addr.sin_port == 0 && server->plan.portFile.empty()) {
    server->plan.addr.sin_port = htons(static_cast<uint16_t>(config->port));
  }
  KSR_HttpSessionTimeoutCB cb = config->sessionTimeout;
  server->sessions = std::make_unique<bb::http::SessionTable>([cb] {
    if (cb != nullptr) cb();
  });
  bb::http::ConnectionGuard::Limits limits;
  limits.total = kMaxConnections;
  limits.perAddress = kMaxConnectionsPerClient;
  limits.sessionRoom = kSessionRoom;
  limits.requestSeconds = kRequestSeconds;
  limits.uploadRate = kUploadRate;
  bb::http::SessionTable* sessions = server->sessions.get();
  server->guard = std::make_unique<bb::http::ConnectionGuard>(
      limits, [sessions](const std::string& address) { return sessions->Alive(address); });
  unsigned timeoutS = config->timeoutMs > 0 ? static_cast<unsigned>((config->timeoutMs + 999) / 1000) : 0;
  server->daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG, 0,
      AcceptPolicy, server.get(), Access, server.get(),
      MHD_OPTION_EXTERNAL_LOGGER, MhdLog, nullptr,
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<const sockaddr*>(&server->plan.addr),
      MHD_OPTION_CONNECTION_TIMEOUT, timeoutS,
      MHD_OPTION_THREAD_POOL_SIZE, kLoopThreads,
      // The table (guard) keeps the limits; the library's own limit leaves
      // room for connections being closed to make room.
      MHD_OPTION_CONNECTION_LIMIT, 2 * kMaxConnections,
      MHD_OPTION_NOTIFY_COMPLETED, Completed, server.get(),
      MHD_OPTION_NOTIFY_CONNECTION, ConnectionEvent, server.get(),
      MHD_OPTION_END);
  if (server->daemon == nullptr) {
    BB_LOG(g_log, -1, "cannot listen for port %d\n", config->port);
    return nullptr;
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(server->daemon, MHD_DAEMON_INFO_BIND_PORT);
  server->port = info != nullptr ? info->port : 0;
  if (bb::http::PublishPort(server->plan, server->port) != 0) {
    BB_LOG(g_log, -1, "cannot publish the port in %s\n", server->plan.portFile.c_str());
  }
  BB_LOG(g_log, 1, "listening on port %d\n", server->port);
  return server.release();
}

void KSR_HttpDestroy(KSR_HTTP_HANDLE server) {
  if (server == nullptr) return;
  // No new connection; the procedures running end and resume theirs, which
  // the library needs before it stops.
  MHD_socket listening = MHD_quiesce_daemon(server->daemon);
  server->workers.Stop();
  MHD_stop_daemon(server->daemon);
  if (listening != MHD_INVALID_SOCKET) ::close(listening);  // handed to us by the quiesce
  bb::http::UnpublishPort(server->plan);
  server->guard.reset();
  server->sessions.reset();
  delete server;
}

int KSR_HttpRemoveOldUploads(const char* docRoot) {
  std::string dir = bb::board::Path(std::string(docRoot != nullptr ? docRoot : "/mnt/mmc") + kUploadFolder);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  const time_t now = ::time(nullptr);
  int removed = 0;
  while (struct dirent* e = ::readdir(d)) {
    struct stat st;
    if (::fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtime < KSR_HTTP_UPLOAD_MAX_AGE) continue;
    if (::unlinkat(dirfd(d), e->d_name, 0) == 0) {
      ++removed;
      BB_LOG(g_log, 1, "old upload removed: %s\n", e->d_name);
    }
  }
  ::closedir(d);
  return removed;
}

int KSR_HttpBoundPort(KSR_HTTP_HANDLE server) { return server != nullptr ? server->port : 0; }

unsigned bb::http::testing::Connections(KSR_HTTP_HANDLE server) {
  return server != nullptr ? server->guard->Live() : 0;
}

int KSR_HttpKeepSession(KSR_HTTP_HANDLE server, int seconds) {
  if (server == nullptr) return -1;
  server->sessions->KeepAll(seconds);
  return 0;
}

int KSR_HttpCtxKeepSession(KSR_HTTP_CTX* ctx, int seconds) {
  if (ctx == nullptr || ctx->client.empty()) return -1;
  ctx->server->sessions->Keep(ctx->client, seconds);
  return 0;
}

int KSR_HttpCtxSessionAlive(KSR_HTTP_CTX* ctx) {
  if (ctx == nullptr || ctx->client.empty()) return 0;
  return ctx->server->sessions->Alive(ctx->client) ? 1 : 0;
}

const char* KSR_HttpCtxClientAddress(KSR_HTTP_CTX* ctx) { return ctx != nullptr ? ctx->client.c_str() : ""; }

int KSR_HttpCtxKeyValueStr(KSR_HTTP_CTX* ctx, const char* key, char* buffer, size_t size) {
  if (ctx == nullptr || key == nullptr) return 0;
  const char* value = nullptr;
  size_t len = 0;
  if (MHD_lookup_connection_value_n(ctx->conn, MHD_GET_ARGUMENT_KIND, key, std::strlen(key), &value, &len) !=
      MHD_YES) {
    return 0;
  }
  if (value == nullptr) len = 0;
  if (buffer != nullptr && size > 0) {
    size_t n = len < size - 1 ? len : size - 1;
    if (n > 0) std::memcpy(buffer, value, n);
    buffer[n] = '\0';
  }
  return len >= static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(len) + 1;
}

int KSR_HttpCtxKeyValueInt(KSR_HTTP_CTX* ctx, const char* key, int* value) {
  char buf[24];
  int n = KSR_HttpCtxKeyValueStr(ctx, key, buf, sizeof buf);
  if (n <= 1 || n > static_cast<int>(sizeof buf) || std::strlen(buf) != static_cast<size_t>(n - 1)) return 0;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(buf, &end, 10);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return 0;
  if (buf[0] == ' ' || buf[0] == '\t' || buf[0] == '+') return 0;
  if (value != nullptr) *value = static_cast<int>(v);
  return 1;
}

const char* KSR_HttpCtxGetDownloadPath(KSR_HTTP_CTX* ctx) {
  if (ctx == nullptr || ctx->request == nullptr || !PlaceUpload(ctx->request)) return nullptr;
  return ctx->request->devicePath.c_str();
}

int KSR_HttpCtxRespondJson(KSR_HTTP_CTX* ctx, const char* json) {
  if (ctx == nullptr || json == nullptr || ctx->responded) return -1;
  return Queue(ctx, MHD_HTTP_OK, TextResponse(json, "application/json"));
}

int KSR_HttpCtxRespondHtml(KSR_HTTP_CTX* ctx, const char* html) {
  if (ctx == nullptr || html == nullptr || ctx->responded) return -1;
  return Queue(ctx, MHD_HTTP_OK, TextResponse(html, "text/html; charset=utf-8"));
}

int KSR_HttpCtxRespondFile(KSR_HTTP_CTX* ctx, const char* fullPath, const char* name) {
  if (ctx == nullptr || fullPath == nullptr || ctx->responded || !HeaderSafeName(name)) return -1;
  // A link is never followed, whatever a check before the call found there.
  int fd = ::open(bb::board::Path(fullPath).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  // The response owns the descriptor from here on.
  MHD_Response* resp = MHD_create_response_from_fd64(static_cast<uint64_t>(st.st_size), fd);
  if (resp == nullptr) {
    ::close(fd);
    return -1;
  }
  MHD_add_response_header(resp, MHD_HTTP_HEADER_CONTENT_TYPE, FileType(name));
  AddDisposition(resp, "attachment", name);
  return Queue(ctx, MHD_HTTP_OK, resp);
}

int KSR_HttpCtxRespondJpeg(KSR_HTTP_CTX* ctx, const char* name, const void* data, size_t size) {
  if (ctx == nullptr || data == nullptr || ctx->responded || !HeaderSafeName(name)) return -1;
  MHD_Response* resp = MHD_create_response_from_buffer(size, const_cast<void*>(data), MHD_RESPMEM_MUST_COPY);
  if (resp == nullptr) return -1;
  MHD_add_response_header(resp, MHD_HTTP_HEADER_CONTENT_TYPE, "image/jpeg");
  AddDisposition(resp, "inline", name);
  return Queue(ctx, MHD_HTTP_OK, resp);
}

int KSR_HttpCtxRespondZip(KSR_HTTP_CTX* ctx, const void* data, size_t size, const char* name) {
  if (ctx == nullptr || data == nullptr || ctx->responded || !HeaderSafeName(name)) return -1;
  MHD_Response* resp = MHD_create_response_from_buffer(size, const_cast<void*>(data), MHD_RESPMEM_MUST_COPY);
  if (resp == nullptr) return -1;
  MHD_add_response_header(resp, MHD_HTTP_HEADER_CONTENT_TYPE, "application/gzip");
  AddDisposition(resp, "attachment", name);
  return Queue(ctx, MHD_HTTP_OK, resp);
}
