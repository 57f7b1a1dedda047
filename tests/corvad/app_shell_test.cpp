// Pieces of corvad's process shell run in the test process: the program
// folder from argv[0], program starts without a shell, and the stop road
// from a POWER_OFF request to the final power loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ipc/app_records.h"
#include "app/shell/app_debug.h"
#include "app/shell/app_programs.h"
#include "app/shell/app_shell.h"
#include "log/bb_log.h"
#include "process/process.h"
#include "test_root.h"

namespace fs = std::filesystem;

namespace {

using corvad_test::ReadFile;
using corvad_test::Root;

// Collects what the shell prints.
class Capture {
 public:
  // The sink holds this object, so the destructor has to take it away again. The mutex lets a test
  // read the text while another thread is still logging.
  Capture() {
    bb::LogSetSink([this](const char* line, size_t len) {
      std::lock_guard<std::mutex> lock(mu_);
      text_.append(line, len);
    });
  }
  ~Capture() { bb::LogSetSink(nullptr); }
  std::string Text() {
    std::lock_guard<std::mutex> lock(mu_);
    return text_;
  }

 private:
  std::mutex mu_;
  std::string text_;
};

std::string PeerLog(const std::string& name) { return ReadFile(Root() + "/peer-" + name + ".log"); }

// Polls every 20 ms for about 10 s, with a last look after the final sleep.
bool WaitFor(const std::function<bool()>& pred) {
  for (int i = 0; i < 500; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvad_test::ResetRoot();
    for (const char* f : {"/peer-correx.log", "/peer-corvis.log"}) fs::remove_all(Root() + f);
    AppDebugInit();
    SetModelName();
  }
  void TearDown() override {
    for (const char* peer : {"correx", "corvis"}) KillApp(peer, AppIsRunning(peer));
  }
  // The stand-in program installed as name in folder.
  static void Install(const std::string& folder, const std::string& name) {
    fs::create_directories(folder);
    // One binary beside the test program serves for each name: it names its log after the last
    // part of argv[0], here the link's name.
    fs::create_symlink(fs::read_symlink("/proc/self/exe").parent_path() / "corvad_test_peer", folder + "/" + name);
  }
};

TEST_F(ShellTest, ProgramFolderFromArgv0) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string here = cwd;
  // A bare name gives the fixed folder, the only result with a trailing slash. A relative path is
  // joined to the working directory and its dots are resolved: from /a/b, "../bin/corvad" gives
  // /a/bin. With nothing before the last slash the folder is empty.
  struct Case {
    std::string argv0;
    std::string folder;
  } cases[] = {
      {"corvad", "/mnt/blackbox/bin/"},
      {"/opt/dash/bin/corvad", "/opt/dash/bin"},
      {"./corvad", here},
      {"./bin/corvad", here + "/bin"},
      {"bin/corvad", here + "/bin"},
      {"../bin/corvad", std::filesystem::path(here).parent_path().string() + "/bin"},
      {"/opt/dash/../dash/bin/corvad", "/opt/dash/bin"},
      {"/corvad", ""},
  };
  for (const Case& c : cases) {
    SetCurrPath(c.argv0.c_str());
    EXPECT_EQ(GetCurrPath(), c.folder) << c.argv0;
  }
}

TEST_F(ShellTest, FixedFolderStartsTheBoardsProgramWithADoubledSlash) {
  Install(Root() + "/mnt/blackbox/bin", "correx");
  Capture cap;
  SetCurrPath("corvad");
  AppCallRecord();
  ASSERT_TRUE(WaitFor([] { return PeerLog("correx") == "start\n"; }));
  // The fixed folder ends in a slash and the command adds its own, hence the two. The printed path
  // lacks the simulated root under which the program was installed.
  EXPECT_NE(cap.Text().find("[APP] /mnt/blackbox/bin//correx &\n"), std::string::npos) << cap.Text();
}

TEST_F(ShellTest, StartsPassTheirArgumentsWithoutAShell) {
  // A folder that a shell would split and run a second command from.
  std::string folder = Root() + "/my bin;touch pwned";
  Install(folder, "correx");
  Install(folder, "corvis");
  SetCurrPath((folder + "/corvad").c_str());
  AppCallFactoryRecord();
  AppCallGui();
  ASSERT_TRUE(WaitFor([] { return PeerLog("correx") == "start -r2 -c2 -f1\n"; })) << PeerLog("correx");
  ASSERT_TRUE(WaitFor([] { return PeerLog("corvis") == "start -nKT-71A -sPOWERON\n"; })) << PeerLog("corvis");
  // A shell would have run touch in the working directory, so the relative path is checked as well
  // as the root.
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(Root() + "/pwned"));
}

TEST_F(ShellTest, TooLongFolderOrCommandStartsNothing) {
  Capture cap;
  std::string deep = Root() + "/" + std::string(140, 'd');
  SetCurrPath((deep + "/corvad").c_str());
  EXPECT_STREQ(GetCurrPath(), "");
  AppCallRecord();
  EXPECT_NE(cap.Text().find("program folder unusable: correx not started"), std::string::npos);

  // The folder fits its 128 bytes, the command with its arguments does not.
  std::string folder = "/" + std::string(110, 'f');
  SetCurrPath((folder + "/corvad").c_str());
  EXPECT_EQ(GetCurrPath(), folder);
  // The folder has 111 characters, "/correx" adds 7 and " -r2 -c2 -f1" adds 12: 130, over the
  // limit of 127.
  AppCallFactoryRecord();
  EXPECT_NE(cap.Text().find("start command of correx longer than 127 bytes: not started"), std::string::npos);
}

POWER_OFF g_requests[4];
int g_next = 0;
// AppRunPasses takes a plain function, so the requests sit in globals. g_next must go back to 0
// before each run; afterwards it tells how many requests were read.
POWER_OFF NextRequest() { return g_requests[g_next++]; }

TEST_F(ShellTest, RequestsChooseTheEndMode) {
  struct Case {
    POWER_OFF request;
    int mode;
    bool powerOffRoad;
  } cases[] = {
      {{0, 0}, 1, false},   // end now: straight to power-off, no power-off road
      {{-1, 0}, 1, false},
      {{5, 0}, 1, true},    // power key
      {{7, 3}, 2, true},    // reboot
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.command);
    Capture cap;
    GetBlackBoxAppInfo()->powerStatus = 0;  // as every run's AppInit leaves it
    g_requests[0] = c.request;
    g_next = 0;
    EXPECT_EQ(AppRunPasses(NextRequest), c.mode);
    EXPECT_EQ(g_next, 1);
    EXPECT_EQ(cap.Text().find("AppSystemPowerOff - power_mode : ") != std::string::npos, c.powerOffRoad);
  }
}

TEST_F(ShellTest, FinalPowerLoopFallsBackToRebootFromTheSixthPass) {
  {
    Capture cap;
    AppFinalPowerLoop(1, 7);
    std::string expect;
    // Seven passes: the counter goes from 0 to 5 and stays there. Passes six and seven both print
    // power off(5) and then the reboot, giving seven power-off lines and two reboot lines.
    for (int i = 0; i <= 5; ++i) expect += "System power off(" + std::to_string(i) + ")\n";
    expect += "System reboot(Tried power off. but system alive because of DC in)\n";
    expect += "System power off(5)\n";
    expect += "System reboot(Tried power off. but system alive because of DC in)\n";
    std::string out = cap.Text();
    std::string lines;  // the shell's own lines, not the drivers'
    for (size_t pos = 0; pos < out.size();) {
      size_t end = out.find('\n', pos);
      // Text without a final newline: end becomes the last character, so the piece is taken whole
      // and pos reaches the size.
      if (end == std::string::npos) end = out.size() - 1;
      if (out.compare(pos, 7, "System ") == 0) lines += out.substr(pos, end + 1 - pos);
      pos = end + 1;
    }
    EXPECT_EQ(lines, expect);
  }
  Capture cap;
  AppFinalPowerLoop(2, 3);
  // The newline put in front lets the pattern match on the first line too. Neighbouring matches
  // share a newline, so the search goes on at pos + 1 and not behind the match.
  std::string out = "\n" + cap.Text();
  size_t n = 0;
  for (size_t pos = out.find("\nSystem reboot\n"); pos != std::string::npos;
       pos = out.find("\nSystem reboot\n", pos + 1))
    ++n;
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(out.find("power off"), std::string::npos);
}

}  // namespace
