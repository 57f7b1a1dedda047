// The correx program itself on the simulated board: command line, wait
// mode, stand-alone mode with no corvad running, signals and the power-off
// stop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "corvad_standin.h"
#include "ipc/ipc_ids.h"
#include "records/userdata.h"
#include "sim_board.h"

using namespace correx_test;
using Ids = std::vector<uint32_t>;

namespace {

class Correx {
 public:
  explicit Correx(std::vector<std::string> args, std::vector<std::string> env = {}) {
    out_ = HostPath("/correx.out");
    const char* dir = std::getenv("BB_BIN_DIR");
    std::string bin = std::string(dir ? dir : ".") + "/correx";
    pid_ = ::fork();
    if (pid_ == 0) {
      int fd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      // Small pictures keep the recorder's cameras cheap under the sanitizers.
      ::setenv("BB_SIM_CAMERA_SIZE", "128x72", 0);
      for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv{const_cast<char*>(bin.c_str())};
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(bin.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~Correx() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Running() { return !waited_ && ::waitpid(pid_, &status_, WNOHANG) == 0; }
  void Signal(int sig) { ::kill(pid_, sig); }
  // Exit status, or -1 when it did not end within ms.
  int Wait(int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 20) {
      pid_t r = ::waitpid(pid_, &status_, WNOHANG);
      if (r == pid_) {
        waited_ = true;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  std::string Output() {
    std::ifstream f(out_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Waits until the output holds text.
  bool WaitOutput(const std::string& text, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 20) {
      if (Output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool waited_ = false;
  std::string out_;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The sensor samples the media layer handed to the recording (its level-4
// lines).
int SamplesRecorded(const std::string& out) {
  int n = 0;
  for (size_t at = out.find("[PUT UDATA]"); at != std::string::npos; at = out.find("[PUT UDATA]", at + 1)) n++;
  return n;
}

bool DirExists(const std::string& devicePath) {
  struct stat st;
  return ::stat(HostPath(devicePath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TEST(Program, HelpPrintsTheUsageAndTouchesNoQueue) {
  Correx c({"-h"});
  ASSERT_EQ(c.Wait(), 0);
  std::string out = c.Output();
  EXPECT_TRUE(Has(out, " Blackbox Recorder Info"));
  EXPECT_TRUE(Has(out, " Version - 0.20"));
  EXPECT_TRUE(Has(out, "Usage: ./correx [OPTION]"));
  EXPECT_TRUE(Has(out, "-c [0,1] : 0-front,1-front+rear,2-front+rear+rear"));
  EXPECT_FALSE(DirExists("/run/ipc"));
}

TEST(Program, BadCommandLinesAreUsageErrors) {
  const std::vector<std::vector<std::string>> lines = {
      {"-c", "0"}, {"-c", "4"}, {"-c1x"}, {"-r", "x"}, {"-r", "-1"}, {"-z"}, {"extra"}};
  for (const auto& args : lines) {
    Correx c(args);
    EXPECT_EQ(c.Wait(), 2) << args[0];
    EXPECT_TRUE(Has(c.Output(), "Usage: ./correx [OPTION]"));
  }
  EXPECT_FALSE(DirExists("/run/ipc"));
}

TEST(Program, WaitModeRecordsNothingUntilCommanded) {
  ResetCard(64ull << 20);
  standin::Corvad corvad;
  Correx c({}, {"BB_DEBUG_RECORD=1"});
  ASSERT_TRUE(c.WaitOutput("run IPC Record Thread"));
  EXPECT_TRUE(Has(c.Output(), "record wait mode."));
  EXPECT_EQ(corvad.Drain(1500), Ids{});
  EXPECT_GE(corvad.AliveCount(), 1);
  EXPECT_FALSE(DirExists("/mnt/mmc/INF"));

  c.Signal(SIGINT);
  ASSERT_EQ(c.Wait(), 0);
  std::string out = c.Output();
  EXPECT_TRUE(Has(out, "Correx Aborted by signal SIGINT (2)..\nCorrex SIGINT.."));
  EXPECT_TRUE(Has(out, "            record stoppped             "));
}

TEST(Program, StandAloneDriveRecordsWithoutCorvad) {
  ResetCard(8ull << 30);  // the built-in sizes want a real card
  Correx c({"-r0", "-c1"}, {"BB_DEBUG_RECORD_VVR=4"});
  ASSERT_TRUE(c.WaitOutput("NewFileOpened("));
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  ASSERT_TRUE(c.Running());
  c.Signal(SIGTERM);
  ASSERT_EQ(c.Wait(), 0);
  std::string out = c.Output();
  EXPECT_TRUE(Has(out, "Correx SIGTERM.."));
  // Sensor samples every 50 ms while it ran.
  EXPECT_GE(SamplesRecorded(out), 10) << out;

  // What a corvad starting now finds on its queue.
  standin::Corvad corvad;
  EXPECT_EQ(corvad.Drain(500), (Ids{1114, 1121, 1093, 1124, 1127}));
  EXPECT_GE(corvad.AliveCount(), 1);
}

TEST(Program, StandAloneLiveViewHasNoSensorTimer) {
  ResetCard(8ull << 30);
  Correx c({"-r2", "-c2", "-f1"}, {"BB_DEBUG_RECORD_VVR=4", "BB_DEBUG_RECORD=1"});
  ASSERT_TRUE(c.WaitOutput("run IPC Record Thread"));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  c.Signal(SIGINT);
  ASSERT_EQ(c.Wait(), 0);
  EXPECT_EQ(SamplesRecorded(c.Output()), 0);
  standin::Corvad corvad;
  EXPECT_EQ(corvad.Drain(400), (Ids{1114, 1102}));
}

TEST(Program, PowerOffStopReportsAndWaitsToBeEnded) {
  ResetCard(64ull << 20);
  standin::Corvad corvad;
  Correx c({}, {"BB_DEBUG_RECORD_VVR=2"});
  corvad.Send(IPC_MSG_ID_CORREX_ENCODING_DRIVE_START);
  // The start is acknowledged before the first file opens at the first key
  // picture, which a busy machine delays; once the file is open, its report
  // comes before the stopped report.
  standin::Report started;
  std::vector<uint32_t> before;
  ASSERT_TRUE(corvad.WaitFor(1095, 10000, &started, &before));
  ASSERT_TRUE(c.WaitOutput("NewFileOpened("));
  corvad.Send(IPC_MSG_ID_CORREX_ENCODING_POWEROFF_STOP);
  standin::Report r;
  std::vector<uint32_t> afterStart;
  ASSERT_TRUE(corvad.WaitFor(1094, 10000, &r, &afterStart));
  EXPECT_EQ(r.data.size(), 4u);  // sent by the main thread: one word, 0
  EXPECT_EQ(r.Int(), 0);
  before.insert(before.end(), afterStart.begin(), afterStart.end());
  EXPECT_NE(std::find(before.begin(), before.end(), 1124u), before.end());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(c.Running());
  // Until corvad ends it, which takes one signal, not a kill.
  c.Signal(SIGTERM);
  EXPECT_EQ(c.Wait(), 0);
  EXPECT_TRUE(Has(c.Output(), "            record stoppped             "));
}

TEST(Program, AfterAPipelineErrorTheRecorderWaitsAndEndsAtTheFirstSignal) {
  ResetCard(64ull << 20);
  // The card check of the pipeline's start fails.
  MakeDirs("/sys/devices/platform/soc/sdc0");
  std::ofstream(HostPath("/sys/devices/platform/soc/sdc0/sunxi_identify_sd_status")) << "130\n";
  standin::Corvad corvad;
  Correx c({});
  corvad.Send(IPC_MSG_ID_CORREX_ENCODING_DRIVE_START);
  ASSERT_TRUE(corvad.WaitFor(1125, 10000));
  ASSERT_TRUE(corvad.WaitFor(1094, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(c.Running());
  c.Signal(SIGTERM);
  EXPECT_EQ(c.Wait(), 0);
  EXPECT_TRUE(Has(c.Output(), "            record stoppped             "));
}

// The recorder ends itself when the board has too little memory for it:
// a process of its own, as a test of the media layer in this process would
// need a fork of a process whose threads run.
TEST(Program, TooLittleMemoryEndsTheRecorderWithAnError) {
  ResetCard(64ull << 20);
  MakeDirs("/proc");
  struct SmallMemory {
    SmallMemory() { std::ofstream(HostPath("/proc/meminfo")) << "MemTotal:         131072 kB\nMemFree: 1000 kB\n"; }
    ~SmallMemory() { ::unlink(HostPath("/proc/meminfo").c_str()); }  // the board is the whole process's
  } memory;
  standin::Corvad corvad;
  Correx c({});
  corvad.Send(IPC_MSG_ID_CORREX_ENCODING_DRIVE_START);
  standin::Report r;
  ASSERT_TRUE(corvad.WaitFor(1125, 10000, &r));
  EXPECT_EQ(r.Int(), -1);
  EXPECT_EQ(c.Wait(), 1);
  EXPECT_TRUE(Has(c.Output(), "DRAM SIZE IS TIGHT! (128MB)")) << c.Output();
}

TEST(Program, CrashSignalEndsTheProcessInsteadOfReturning) {
  Correx c({}, {"BB_DEBUG_RECORD=1"});
  ASSERT_TRUE(c.WaitOutput("run IPC Record Thread"));
  c.Signal(SIGSEGV);
  EXPECT_EQ(c.Wait(), 128 + SIGSEGV);
  EXPECT_TRUE(Has(c.Output(), "Correx SIGSEGV.."));
}

TEST(Program, ScriptedCorvadDrivesTheRecorder) {
  ResetCard(64ull << 20);
  Correx c({});
  std::string script = HostPath("/script");
  std::ofstream(script) << "set drive 1000\n"
                           "send 4004\n"
                           "expect 1095\n"
                           "expect 1124 4000\n"
                           "expect 1127\n"
                           "send 4002\n"
                           "expect 1094\n";
  // Test helpers are built beside the test binaries.
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  std::string tool = std::string(self);
  tool = tool.substr(0, tool.rfind('/')) + "/corvad-standin";
  std::string out = HostPath("/standin.out");
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::execl(tool.c_str(), tool.c_str(), script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  std::ifstream f(out);
  std::stringstream text;
  text << f.rdbuf();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
  EXPECT_TRUE(Has(text.str(), "report 1124 IPC_MSG_ID_CORVAD_ENCODING_INF_REC_DONE len 38 /mnt/mmc/INF/")) << text.str();
}

// The numbers of a start command at their extremes, a group at a time, and
// a sensor sample with extreme signal levels for the GPS test page: the
// recorder bounds or refuses them and goes on; under the sanitizers an
// overflow would end it.
TEST(Program, ExtremeRecordFieldsNeitherOverflowNorStopTheRecorder) {
  using Fill = void (*)(CORREX_INFO&, int32_t);
  struct Group {
    const char* name;
    Fill fill;
    bool starts;  // the recording still starts
  } groups[] = {
      {"file lengths",
       [](CORREX_INFO& i, int32_t v) {
         for (int32_t& d : i.fileDuration) d = v;
         i.timelapse.timelapseDriveDuration = i.timelapse.timelapseParkDuration = v;
         i.timelapse.timelapseDrive = 1;
         i.timelapse.timelapsePark = 1;
         i.recordMode = 1;
         i.rtcTm = WIRE_TM{v, v, v, v, v, v, v, v, v, v, 0};
       },
       true},
      {"shares and counts",
       [](CORREX_INFO& i, int32_t v) {
         for (CORREX_SD_RATIO& s : i.sdRatio) {
           s.ratioDrive = s.ratioPark = s.ratioEvent = s.ratioManual = v;
           s.numManual = s.numEventJpeg = s.numUserJpeg = v;
         }
       },
       false},
      {"sizes and rates",
       [](CORREX_INFO& i, int32_t v) {
         for (int ch = 0; ch < 4; ++ch) {
           i.fixedSize.fixedDrv[ch] = i.fixedSize.fixedEvt[ch] = i.fixedSize.fixedPark[ch] = v;
           i.fixedSize.fixedUser[ch] = i.fixedSize.fixedJpeg[ch] = i.fixedSize.fixedParkEvt[ch] = v;
         }
         i.bitrate = CORREX_BITRATE{v, v, v, v};
         i.userDataRate = v;
       },
       false},
      {"motion, picture layout, driver assistance and the GPS page",
       [](CORREX_INFO& i, int32_t v) {
         i.motion.frontMotionParam[0] = i.motion.frontMotionParam[1] = v;
         for (CORREX_PIP_RECT* r : {&i.pip.front, &i.pip.rear[0], &i.pip.rear[1], &i.pip.rear[2]}) {
           r->startx = r->starty = r->width = r->height = r->top = r->lr = r->zoom = v;
           r->enable = 1;
         }
         CORREX_ADAS_PARAM& a = i.adasParam;
         a.ldwsLeftAngle = a.ldwsRightAngle = a.heightOffset_init = a.vertex_box_vgap = a.vertex_box_hgap = v;
         a.bonnetY = a.centerX = v;
         i.adas = 0x1f;
         i.gpsSense = 1;
       },
       true},
  };
  for (const Group& g : groups) {
    for (int32_t v : {INT32_MAX, INT32_MIN}) {
      SCOPED_TRACE(std::string(g.name) + (v > 0 ? ", largest" : ", smallest"));
      ResetCard(64ull << 20);
      standin::Corvad corvad;
      Correx c({}, {"BB_DEBUG_RECORD_VVR=1"});
      g.fill(corvad.Info(), v);
      const bool park = corvad.Info().recordMode == 1;
      corvad.Send(park ? IPC_MSG_ID_CORREX_ENCODING_PARK_START : IPC_MSG_ID_CORREX_ENCODING_DRIVE_START);
      if (g.starts) {
        EXPECT_TRUE(corvad.WaitFor(park ? 1096 : 1095, 10000)) << c.Output();
      }
      USERDATA_RECORD u{};
      u.snrTotal = u.snrAverage = u.snrStrongest = v;
      u.gpsSensitivity.state = 2;
      u.gpsSensitivity.satCount = u.gpsSensitivity.ttff = v;
      for (int s = 0; s < 30; ++s) u.gpsSensitivity.snr[s] = u.gpsSensitivity.satNum[s] = v;
      for (int n = 0; n < 10; ++n) {
        corvad.SendData(IPC_MSG_ID_CORREX_ENCODING_USERDATA_UPDATE, &u, sizeof u);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      corvad.Send(IPC_MSG_ID_CORREX_ENCODING_STOP);
      corvad.WaitFor(1094, 10000);
      ASSERT_TRUE(c.Running()) << c.Output();
      c.Signal(SIGTERM);
      EXPECT_EQ(c.Wait(), 0);
      EXPECT_FALSE(Has(c.Output(), "runtime error")) << c.Output();
    }
  }
}
