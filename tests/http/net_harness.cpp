#include "net_harness.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "board/board.h"
#include "corvad_standin.h"
#include "ipc/ids_correx.h"
#include "ipc/ids_corvad.h"
#include "ipc/ids_http.h"
#include "ipc/ipc.h"
#include "records/http_answers.h"
#include "records/network.h"
#include "sim/temp_board.h"

namespace fs = std::filesystem;

namespace bbtest {

namespace {

// One simulated board per test process, its card mounted; ctest runs each
// case in a process of its own.
bb::sim::BoardOptions Options() {
  bb::sim::BoardOptions o;
  o.card = true;
  o.cardSetup.sizeMB = 64;
  o.cardMounted = true;
  return o;
}

// Built on first use and kept until the process exits, so its root folder outlives the tests that
// run in it.
bb::sim::TempBoard& TheBoard() {
  static bb::sim::TempBoard board(Options());
  return board;
}

class BoardEnv : public ::testing::Environment {
 public:
  // Set in the test process before the first test; the forked recorder inherits the variable, so
  // both work on the same simulated root.
  void SetUp() override { setenv("BB_SIM_ROOT", TheBoard().root().c_str(), 1); }
};
// The initializer registers the environment before main runs, and googletest takes ownership of
// the object.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new BoardEnv);

// Takes the array size from the type, cuts longer text to N - 1 characters and terminates it.
template <size_t N>
void Put(char (&dst)[N], const char* src) {
  std::snprintf(dst, N, "%s", src);
}

std::vector<IPC_MESSAGE> One(uint32_t id, const void* data = nullptr, size_t length = 0) {
  return {CorvadStandIn::Message(id, data, length)};
}

}  // namespace

IPC_MESSAGE CorvadStandIn::Message(uint32_t id, const void* data, size_t length) {
  return IpcMakeMessage(IPC_QUEUE_HTTP, id, data, length);
}

// The handlers capture their structs by value, so the answers outlive this constructor. No lock is
// needed, as the thread does not run yet.
CorvadStandIn::CorvadStandIn() {
  NET_INFORMATION info{};
  Put(info.name, "KT-71A");
  Put(info.company, "Orvel");
  Put(info.model, "KT-71A");
  Put(info.version, "1.00");
  Put(info.osversion, "Linux 4.9");
  Put(info.protocol, "RTP/RTSP");
  Put(info.vchannels, "2");
  Put(info.macaddress, "00:11:22:33:44:55");
  Put(info.ongpsver, "G1.2");
  // The quotes belong to the value here; the status answer below carries the same name without
  // them.
  Put(info.ssid, "\"Cam_KT-71A\"");
  Put(info.netpasswd, "wifikey12");
  answers_[1171] = [info](const IPC_MESSAGE&) { return One(7001, &info, sizeof info); };

  NETDEVICE_CONFIG cfg;
  int32_t* words = reinterpret_cast<int32_t*>(&cfg);
  // Words 0 to 24 become 100 to 124, so a field read from the wrong place shows up as a wrong
  // number.
  for (int w = 0; w < 25; ++w) words[w] = 100 + w;  // each field its own value
  std::memset(cfg.time, 0, sizeof cfg.time);
  Put(cfg.time, "2023-07-04 09:30:15");
  cfg.sleepmode = 3;
  // The struct is not zero-initialized and is sent whole, so bytes left unset would go out with
  // random content.
  std::memset(cfg.pad133, 0, sizeof cfg.pad133);
  answers_[1173] = [cfg](const IPC_MESSAGE&) { return One(7002, &cfg, sizeof cfg); };

  NET_STATUS st{};
  st.recmode = 1;
  st.gpsstatus = 1;
  st.voltage = 1234;
  st.temperature = 45;
  st.g_sensor_x = 10;
  st.g_sensor_y = -20;
  st.g_sensor_z = 98;
  st.rearcam = 0;
  Put(st.ongpsver, "G1.2");
  Put(st.ssid, "Cam_KT-71A");
  st.drivemode = 1;
  answers_[1192] = [st](const IPC_MESSAGE&) { return One(7003, &st, sizeof st); };

  NET_LDWS_LINE ldws{1280, 720, 360, 600, 640};
  answers_[1197] = [ldws](const IPC_MESSAGE&) { return One(7004, &ldws, sizeof ldws); };
  answers_[1198] = [](const IPC_MESSAGE&) { return One(7005); };

  NET_ADAS adas{};
  int32_t* a = reinterpret_cast<int32_t*>(&adas);
  for (int w = 0; w < 14; ++w) a[w] = 10 + w;
  adas.version = 2;
  adas.width = 1280;
  adas.height = 720;
  answers_[1199] = [adas](const IPC_MESSAGE&) { return One(7006, &adas, sizeof adas); };
  NET_ADAS_TRIGGER trig{};
  int32_t* t = reinterpret_cast<int32_t*>(&trig);
  for (int w = 0; w < 14; ++w) t[w] = 30 + w;
  // Uses the same reply id as 1199, but its words run from 30 to 43 instead of from 10, so a test
  // can tell the two answers apart.
  answers_[1201] = [trig](const IPC_MESSAGE&) { return One(7006, &trig, sizeof trig); };
  answers_[1200] = [](const IPC_MESSAGE&) { return One(7007); };
  answers_[1202] = [](const IPC_MESSAGE&) { return One(7007); };

  NET_READY ok{0};
  for (uint32_t id : {1176u, 1178u, 1182u, 1183u}) {
    answers_[id] = [ok](const IPC_MESSAGE&) { return One(7009, &ok, sizeof ok); };
  }
  // By default start (1179) and stop (1180) are confirmed at once without involving the recorder;
  // DriveTheRecorder replaces both handlers.
  answers_[1179] = [](const IPC_MESSAGE&) { return One(7011); };
  answers_[1180] = [](const IPC_MESSAGE&) { return One(7012); };
}

CorvadStandIn::~CorvadStandIn() { Stop(); }

// Messages left in the queue are dropped before the thread starts, so they are not taken for
// requests of this test. The flag has to be set first too, or Run would return at once.
void CorvadStandIn::Start() {
  IPCMessageInit(1, "corvad-standin");
  IPCMessageClear(IPC_QUEUE_CORVAD);
  run_ = true;
  thread_ = std::thread([this] { Run(); });
}

// Run looks at the flag only between receives, so the join lasts until the current receive
// returns. A second call does nothing, which lets both TearDown and the destructor call it.
void CorvadStandIn::Stop() {
  run_ = false;
  if (thread_.joinable()) thread_.join();
}

void CorvadStandIn::SetAnswer(uint32_t requestId, Answer answer) {
  std::lock_guard<std::mutex> lk(mu_);
  answers_[requestId] = std::move(answer);
}

// The request is still recorded, but an empty list sends nothing back, so the server's wait has to
// run out.
void CorvadStandIn::Silence(uint32_t requestId) {
  SetAnswer(requestId, [](const IPC_MESSAGE&) { return std::vector<IPC_MESSAGE>{}; });
}

std::vector<IPC_MESSAGE> CorvadStandIn::Received() {
  std::lock_guard<std::mutex> lk(mu_);
  return received_;
}

// Leaves the locking to Received(); taking the mutex here as well would lock it twice in one
// thread.
std::vector<uint32_t> CorvadStandIn::ReceivedIds() {
  std::vector<uint32_t> ids;
  for (const IPC_MESSAGE& m : Received()) ids.push_back(m.id);
  return ids;
}

// Reports are kept, so WaitReport can still succeed on one that came before the call.
void CorvadStandIn::Clear() {
  std::lock_guard<std::mutex> lk(mu_);
  received_.clear();
}

// Requests that arrived before the call count as well. The copy loop does not stop at the first
// match, so of two kept 1196 requests out gets the newer one.
bool CorvadStandIn::WaitFor(uint32_t id, IPC_MESSAGE* out) {
  std::unique_lock<std::mutex> lk(mu_);
  bool found = cv_.wait_for(lk, std::chrono::seconds(3), [&] {
    for (const IPC_MESSAGE& m : received_) {
      if (m.id == id) return true;
    }
    return false;
  });
  if (found && out != nullptr) {
    for (const IPC_MESSAGE& m : received_) {
      if (m.id == id) *out = m;
    }
  }
  return found;
}

bool CorvadStandIn::WaitReport(uint32_t id) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, std::chrono::seconds(5), [&] {
    for (uint32_t r : reports_) {
      if (r == id) return true;
    }
    return false;
  });
}

void CorvadStandIn::Command(uint32_t id) {
  CORREX_INFO info;
  standin::FillTestInfo(&info);
  IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORREX, id, &info, sizeof info));
}

void CorvadStandIn::DriveTheRecorder() {
  SetAnswer(1180, [this](const IPC_MESSAGE&) {
    Command(IPC_MSG_ID_CORREX_ENCODING_STOP);
    return std::vector<IPC_MESSAGE>{};
  });
  SetAnswer(1179, [this](const IPC_MESSAGE&) {
    Command(IPC_MSG_ID_CORREX_ENCODING_DRIVE_START);
    return std::vector<IPC_MESSAGE>{};
  });
}

void CorvadStandIn::Run() {
  while (run_) {
    IPC_MESSAGE m;
    if (IPCMessageReceiveBlocked(&m, IPC_QUEUE_CORVAD) != 1) continue;
    // The recorder's own reports (alive, file events) are not the server's.
    if (m.id < 1171 || m.id > 1206) {
      // Id 1120 is dropped; other ids outside 1171 to 1206 are stored for WaitReport.
      if (m.id != 1120) {
        std::lock_guard<std::mutex> lk(mu_);
        reports_.push_back(m.id);
      }
      cv_.notify_all();
      continue;
    }
    // The handler is copied under the lock and called after its release, so it may itself use
    // SetAnswer or Received, and replacing it meanwhile does no harm.
    Answer answer;
    {
      std::lock_guard<std::mutex> lk(mu_);
      received_.push_back(m);
      auto it = answers_.find(m.id);
      if (it != answers_.end()) answer = it->second;
    }
    cv_.notify_all();
    // A request without a handler, such as 1196, leaves this empty, and calling an empty
    // std::function would throw.
    if (answer) {
      for (const IPC_MESSAGE& reply : answer(m)) IPCMessageSend(reply);
    }
  }
}

void NetServerTest::SetUp() {
  for (const char* d : {"/mnt/mmc/INF", "/mnt/mmc/EVENT", "/mnt/mmc/PARK", "/mnt/mmc/USER", "/mnt/mmc/JPEG",
                        "/mnt/mmc/CONFIG", "/mnt/userdata", "/mnt/blackbox/bin"}) {
    fs::create_directories(bb::board::Path(d));
  }
  std::string portFile = bb::board::RuntimeDir() + "/http_80.port";
  // A port file left by an earlier server would end the wait below with a port nobody listens on.
  fs::remove(portFile);
  corvad_.Start();
  IPCMessageClear(IPC_QUEUE_HTTP);

  // The recorder, from the program folder of this build.
  std::string host = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "correx";
  outFile_ = bb::board::Root() + "/correx.out";
  pid_ = fork();
  if (pid_ == 0) {
    FILE* out = freopen(outFile_.c_str(), "a", stdout);
    (void)out;
    // Sends stderr to the same file, so ServerOutput() shows both streams.
    dup2(fileno(stdout), 2);
    setenv("BB_HTTP_SECOND_MS", std::to_string(secondMs_).c_str(), 1);
    setenv("BB_DEBUG_RECORD_NET", "1", 1);
    execl(host.c_str(), host.c_str(), nullptr);
    // Reached only when execl fails. _exit skips the exit handlers and static destructors copied
    // from the test process, among them the one of the simulated board.
    _exit(127);
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (port_ == 0 && std::chrono::steady_clock::now() < until) {
    port_ = std::atoi(ReadFile(portFile).c_str());
    if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(port_, 0) << "the server did not publish its port";
}

void NetServerTest::TearDown() {
  // pid_ stays -1 when no child was started, and kill with -1 would signal every process the user
  // may signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int st = 0;
    waitpid(pid_, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << ServerOutput();
  }
  corvad_.Stop();
}

std::string NetServerTest::Url(const std::string& pathAndQuery) const {
  return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

CurlReply NetServerTest::Get(const std::string& pathAndQuery, const std::vector<std::string>& extra) {
  return Curl(Url(pathAndQuery), extra);
}

// A failed ASSERT leaves only this helper: the test counts as failed, but its next lines still
// run.
void NetServerTest::Login() {
  ASSERT_EQ(Get(std::string("/verifypassword?password=") + kPassword).status, 200);
}

void NetServerTest::StopForFileAccess() { ASSERT_EQ(Get("/getconfiguration").status, 200); }

std::string NetServerTest::Card(const std::string& devicePath) const { return bb::board::Path(devicePath); }

std::string NetServerTest::ServerOutput() const { return ReadFile(outFile_); }

}  // namespace bbtest
