// The corvad program itself on a simulated board: start modes and options,
// the banner, the status record kept every second, and the end on a
// signal. corvad runs from the board's program folder /mnt/blackbox/bin,
// where stand-ins take the place of the programs it starts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "process/process.h"
#include "sim/sim_board.h"
#include "test_root.h"

namespace fs = std::filesystem;

namespace {

using corvad_test::ReadFile;
using corvad_test::Root;

std::string Out() { return ReadFile(Root() + "/corvad.out"); }
std::string ProgramFolder() { return Root() + "/mnt/blackbox/bin"; }
std::string PeerLog(const std::string& name) { return ReadFile(Root() + "/peer-" + name + ".log"); }
bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

bool WaitFor(const std::function<bool()>& pred, int ms = 20000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

// Printed by every application run just before the state machine starts.
const char kRunning[] = "CORREX_INFO size is OK(772/800)";

class CorvadRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(bb::sim::Board::Create(Root(), bb::sim::BoardOptions(), true, &error)) << error;
    const char* binDir = std::getenv("BB_BIN_DIR");
    ASSERT_NE(binDir, nullptr) << "BB_BIN_DIR names the program folder";
    fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
    fs::create_directories(ProgramFolder());
    fs::create_symlink(fs::path(binDir) / "corvad", ProgramFolder() + "/corvad");
    for (const char* peer : {"correx", "corlink", "cormira"})
      fs::create_symlink(self / "corvad_test_peer", ProgramFolder() + "/" + peer);
  }

  // pid_ is positive only if WaitExit has not reaped corvad. SIGKILL leaves corvad no chance to
  // stop the programs it started, so they are ended by name afterwards.
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (const char* peer : {"correx", "corlink", "cormira"}) KillApp(peer, AppIsRunning(peer));
  }

  // Forks and runs corvad with both output streams going to corvad.out. Appending keeps the text
  // of an earlier start, so a test that starts twice removes the file first. If the exec fails the
  // child leaves with 127, which WaitExit reports, and never returns into the test framework.
  void Start(const std::vector<std::string>& args, const char* debugLevel = nullptr) {
    std::string program = ProgramFolder() + "/corvad";
    std::string out = Root() + "/corvad.out";
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
      // Set after the fork, so the test process and later starts do not inherit it.
      if (debugLevel != nullptr) ::setenv("BB_DEBUG_APP", debugLevel, 1);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }

  // Exit status, or -1 when corvad has not ended in time.
  int WaitExit(int ms = 20000) {
    for (int waited = 0; waited < ms; waited += 20) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // The pid is reaped and may be reused, so TearDown must not signal it. After a time-out it
        // stays set and TearDown kills corvad.
        pid_ = -1;
        // A death by signal becomes 128 plus its number, so a SIGTERM that corvad did not handle
        // would give 143, distinct from the 1 that the tests expect of its own handling.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  // The banner and the mode line come before this text, so once it is there a test can read them,
  // and can also take a missing mode line as final.
  void WaitRunning() { ASSERT_TRUE(WaitFor([] { return Has(Out(), kRunning); })) << Out(); }

  bool QueuesOpened() const { return fs::exists(Root() + "/run/ipc"); }

  pid_t pid_ = -1;
};

TEST_F(CorvadRun, NormalStartKeepsTheStatusRecordAndEndsCleanlyOnSigterm) {
  Start({}, "4");
  WaitRunning();
  // The banner, in order, then the mode line.
  std::string out = Out();
  size_t at = 0;
  for (const char* line : {"===================================================", " Orvel Blackbox ",
                           " Orvel - KT-71A(Version - 1.00) ", " DDR 256M ", " Blackbox Application Info",
                           " Build   - ", " Version - 0.20", "blackbox normal mode."}) {
    size_t pos = out.find(line, at);
    ASSERT_NE(pos, std::string::npos) << "missing or out of order: " << line << "\n" << out;
    // The next search starts at this match, so a line that appears only earlier counts as missing.
    at = pos;
  }
  EXPECT_TRUE(QueuesOpened());
  // The status record is rebuilt every second.
  EXPECT_TRUE(WaitFor([] { return Count(Out(), "[APP] AppInfoUpdate\n") >= 2; })) << Out();

  ASSERT_EQ(::kill(pid_, SIGTERM), 0);
  EXPECT_EQ(WaitExit(), 1);
  out = Out();
  EXPECT_TRUE(Has(out, "Corvad Aborted by signal Terminated (15)..\n"));
  EXPECT_TRUE(Has(out, "Corvad SIGTERM..\n"));
  EXPECT_TRUE(Has(out, "IPC App Destroy"));  // the main thread's teardown ran
  EXPECT_TRUE(Has(out, "CORVAD kill CORLINK."));
  EXPECT_TRUE(Has(out, "          app stoppped in handler       "));
  EXPECT_FALSE(Has(out, "Call stack")) << "a stop signal printed a call stack";
}

TEST_F(CorvadRun, CrashSignalPrintsTheCallStackThenTearsDown) {
  Start({});
  WaitRunning();
  // The signal is sent from outside, without a real fault, and still reaches the handler: exit
  // status 1, where an unhandled SIGSEGV would give 139.
  ASSERT_EQ(::kill(pid_, SIGSEGV), 0);
  EXPECT_EQ(WaitExit(), 1);
  std::string out = Out();
  EXPECT_TRUE(Has(out, "Corvad SIGSEGV..\n"));
  EXPECT_TRUE(Has(out, "Call stack:"));
  EXPECT_TRUE(Has(out, "app stoppped in handler"));
}

TEST_F(CorvadRun, HelpPrintsTheUsageAndOpensNothing) {
  // Options take effect in order: with "-s UPGRADE -h" the mode line is printed before the help
  // ends the run. The checks on the argument count tell the two cases apart.
  const std::vector<std::vector<std::string>> cases = {{"-h"}, {"-s", "UPGRADE", "-h"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size() == 1 ? "-h" : "-s UPGRADE -h");
    fs::remove_all(Root() + "/corvad.out");
    Start(args);
    EXPECT_EQ(WaitExit(), 0);
    std::string out = Out();
    EXPECT_TRUE(Has(out, "Usage: ./corvad [OPTION]\n"));
    EXPECT_TRUE(Has(out, "-h\t\t\t\t: help\n"));
    EXPECT_TRUE(Has(out, "-s [Start Mode] : app start mode\n"));
    EXPECT_TRUE(Has(out, "PLAY\t\t\t: player\n"));
    EXPECT_EQ(Has(out, "blackbox upgrade mode."), args.size() == 3);
    EXPECT_FALSE(QueuesOpened());
    EXPECT_FALSE(Has(out, kRunning));
  }
}

struct ModeCase {
  const char* name;
  std::vector<std::string> args;
  const char* modeLine;  // nullptr: none
  bool startsCorrex;
};

// gtest finds this through the type's namespace and prints the case name in a failure, not the raw
// bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

// CorvadRun is already a Test, so only the parameter interface is added; TestWithParam would bring
// in a second Test base.
class CorvadStartMode : public CorvadRun, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CorvadStartMode, PrintsItsModeAndStartsTheRecorderOnlyForPlayback) {
  const ModeCase& c = GetParam();
  Start(c.args);
  WaitRunning();
  std::string out = Out();
  for (const char* line : {"blackbox normal mode.", "blackbox player mode.", "blackbox image viewer mode.",
                           "blackbox upgrade mode."}) {
    // All four lines are checked in each case, so a wrong mode line fails as much as a missing
    // one. With nullptr none may appear.
    bool want = c.modeLine != nullptr && std::string(c.modeLine) == line;
    EXPECT_EQ(Has(out, line), want) << line;
  }
  if (c.startsCorrex) {
    ASSERT_TRUE(WaitFor([] { return Has(PeerLog("correx"), "start"); }));
    EXPECT_EQ(PeerLog("correx"), "start\n") << "correx started with arguments or twice";
  } else {
    EXPECT_EQ(AppIsRunning("correx"), -1);
  }
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(WaitExit(), 1);
  if (c.startsCorrex) {
    // Read once, without a wait: the recorder's end line must be there by the time corvad itself
    // has exited.
    EXPECT_EQ(PeerLog("correx"), "start\nend\n") << "correx outlived corvad";
  }
}

// An unknown option, an unknown mode or a missing value does not stop corvad: it runs without a
// mode line and without the recorder. The case names become part of the test names, so they must
// be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Options, CorvadStartMode,
    ::testing::Values(ModeCase{"Play", {"-s", "PLAY"}, "blackbox player mode.", true},
                      ModeCase{"Image", {"-s", "IMAGE"}, "blackbox image viewer mode.", true},
                      ModeCase{"Upgrade", {"-s", "UPGRADE"}, "blackbox upgrade mode.", false},
                      ModeCase{"UnknownOption", {"-x"}, nullptr, false},
                      ModeCase{"UnknownMode", {"-s", "BOGUS"}, nullptr, false},
                      ModeCase{"ModeWithoutValue", {"-s"}, nullptr, false}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(CorvadRun, PlaybackStartReusesARunningRecorder) {
  // Started by the test itself, and its log is awaited, so that the recorder is surely up before
  // corvad starts.
  pid_t correx = bb::proc::Spawn({ProgramFolder() + "/correx"});
  ASSERT_GT(correx, 0);
  ASSERT_TRUE(WaitFor([] { return Has(PeerLog("correx"), "start"); }));
  Start({"-s", "PLAY"});
  WaitRunning();
  EXPECT_TRUE(Has(Out(), "blackbox player mode."));
  EXPECT_EQ(PeerLog("correx"), "start\n") << "a second correx was started";
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(WaitExit(), 1);
}

}  // namespace
