#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "process/process.h"

namespace fs = std::filesystem;

namespace {

// Every test process runs on a board root of its own (ctest starts each case
// as its own process); a second root stands for another board on the same
// machine.
std::string g_root;
std::string g_otherRoot;

class BoardEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    g_root = MakeTemp();
    g_otherRoot = MakeTemp();
    setenv("BB_SIM_ROOT", g_root.c_str(), 1);
    ASSERT_EQ(bb::board::Root(), g_root);
  }
  void TearDown() override {
    fs::remove_all(g_root);
    fs::remove_all(g_otherRoot);
  }
  static std::string MakeTemp() {
    std::string t = (fs::temp_directory_path() / "bbproc.XXXXXX").string();
    return mkdtemp(t.data());
  }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new BoardEnv);

std::string ChildBinary() { return (fs::read_symlink("/proc/self/exe").parent_path() / "proc_test_child").string(); }

// The child installed on the board under a program name, in a folder whose
// name holds a space.
std::string Install(const std::string& name) {
  fs::path dir = fs::path(g_root) / "my bin";
  fs::create_directories(dir);
  fs::path link = dir / name;
  if (!fs::exists(link)) fs::create_symlink(ChildBinary(), link);
  return link.string();
}

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool WaitFor(const std::function<bool()>& pred, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

// A file of the running test (the cases share one root when the binary is
// run by hand).
std::string OutFile(const char* what) {
  return g_root + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "." + what;
}

bool Contains(const std::string& file, const char* word) { return Slurp(file).find(word) != std::string::npos; }

// A direct child of the test with the given environment (nullptr root:
// none, like a host process).
pid_t StartWithRoot(const std::string& path, const std::string& out, const char* root) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
  if (root != nullptr) env.push_back(std::string("BB_SIM_ROOT=") + root);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string mode = "wait";
  std::vector<char*> argv = {const_cast<char*>(path.c_str()), mode.data(), const_cast<char*>(out.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

bool Alive(pid_t pid) {
  std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
  size_t p = stat.rfind(')');
  return p != std::string::npos && p + 2 < stat.size() && stat[p + 2] != 'Z' && stat[p + 2] != 'X';
}

void Reap(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

TEST(ProcessHelpers, FindsAndEndsProgramOfThisBoard) {
  std::string prog = Install("fakeprog");
  std::string out = OutFile("out");
  pid_t pid = bb::proc::Spawn({prog, "wait", out});
  ASSERT_GT(pid, 1);
  ASSERT_TRUE(WaitFor([&] { return Contains(out, "ready"); }));

  EXPECT_EQ(AppIsRunning("fakeprog"), pid);
  EXPECT_EQ(AppIsRunning("fakepro"), -1);
  EXPECT_EQ(AppIsRunning("akeprog"), -1);

  EXPECT_EQ(KillApp("fakeprog", AppIsRunning("fakeprog")), 1);
  EXPECT_TRUE(Contains(out, "term"));  // asked to stop first
  EXPECT_EQ(AppIsRunning("fakeprog"), -1);
  EXPECT_FALSE(Alive(pid));
  EXPECT_EQ(KillApp("fakeprog", AppIsRunning("fakeprog")), 0);
}

TEST(ProcessHelpers, ProgramIgnoringTermIsKilled) {
  std::string prog = Install("stubborn");
  std::string out = OutFile("out");
  pid_t pid = bb::proc::Spawn({prog, "ignore-term", out});
  ASSERT_GT(pid, 1);
  ASSERT_TRUE(WaitFor([&] { return Contains(out, "ready"); }));
  EXPECT_EQ(bb::proc::KillApp("stubborn", pid, 100), 1);
  EXPECT_TRUE(Contains(out, "term"));
  EXPECT_FALSE(Alive(pid));
  EXPECT_EQ(AppIsRunning("stubborn"), -1);
}

// The same program name runs on another board and on the host: neither is
// reported, and neither is signalled even when its pid is handed in.
TEST(ProcessHelpers, OtherBoardAndHostProcessesAreNeverSeenNorSignalled) {
  std::string prog = Install("fakeprog");
  std::string otherOut = g_otherRoot + "/out";
  std::string hostOut = g_otherRoot + "/host";
  pid_t other = StartWithRoot(prog, otherOut, g_otherRoot.c_str());
  pid_t host = StartWithRoot(prog, hostOut, nullptr);
  ASSERT_GT(other, 1);
  ASSERT_GT(host, 1);
  ASSERT_TRUE(WaitFor([&] { return Contains(otherOut, "ready") && Contains(hostOut, "ready"); }));

  EXPECT_EQ(AppIsRunning("fakeprog"), -1);
  EXPECT_EQ(bb::proc::KillApp("fakeprog", other, 50), 0);
  EXPECT_EQ(bb::proc::KillApp("fakeprog", host, 50), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(Alive(other));
  EXPECT_TRUE(Alive(host));
  EXPECT_FALSE(Contains(otherOut, "term"));
  EXPECT_FALSE(Contains(hostOut, "term"));
  Reap(other);
  Reap(host);
}

// Values that must never turn into a signal: "not running", the pids kill(2)
// treats as groups or init, the caller itself, or a pid that is not the
// named program.
TEST(ProcessHelpers, KillAppSendsNothingForValuesThatAreNotThatProgram) {
  std::string prog = Install("fakeprog");
  std::string out = OutFile("out");
  pid_t pid = bb::proc::Spawn({prog, "wait", out});
  ASSERT_GT(pid, 1);
  ASSERT_TRUE(WaitFor([&] { return Contains(out, "ready"); }));

  struct Case {
    const char* name;
    int value;
  } cases[] = {
      {"fakeprog", -1}, {"fakeprog", 0}, {"fakeprog", 1}, {"fakeprog", static_cast<int>(getpid())},
      {"otherprog", pid}, {"", pid}, {nullptr, pid}, {"../fakeprog", pid},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bb::proc::KillApp(c.name, c.value, 50), 0) << (c.name ? c.name : "(null)") << " " << c.value;
  }
  EXPECT_TRUE(Alive(pid));
  EXPECT_FALSE(Contains(out, "term"));
  EXPECT_EQ(KillApp("fakeprog", pid), 1);
}

// A program asking for its own name sees another instance, never itself.
TEST(ProcessHelpers, NeverCountsItself) {
  std::string prog = Install("fakeprog");
  std::string alone = OutFile("alone"), ready = OutFile("ready"), beside = OutFile("beside");
  ASSERT_EQ(bb::proc::Run({prog, "self", alone}), 0);
  EXPECT_EQ(Slurp(alone), "-1");

  pid_t other = bb::proc::Spawn({prog, "wait", ready});
  ASSERT_GT(other, 1);
  ASSERT_TRUE(WaitFor([&] { return Contains(ready, "ready"); }));
  ASSERT_EQ(bb::proc::Run({prog, "self", beside}), 0);
  EXPECT_EQ(Slurp(beside), std::to_string(other));
  EXPECT_EQ(KillApp("fakeprog", other), 1);
}

// A caller that blocks or ignores signals (a daemon handling them on a
// thread of its own) does not hand that to the programs it starts: they
// can still be asked to stop.
TEST(ProcessStart, ProgramsStartWithDefaultSignals) {
  std::string prog = Install("fakeprog");
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &old), 0);
  struct sigaction ign {}, oldInt {};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ign, &oldInt);

  EXPECT_EQ(bb::proc::Run({prog, "signal", "15"}), 128 + SIGTERM);
  EXPECT_EQ(bb::proc::Run({prog, "signal", "2"}), 128 + SIGINT);
  std::string out = OutFile("out");
  pid_t pid = bb::proc::Spawn({prog, "wait", out});
  ASSERT_GT(pid, 1);
  ASSERT_TRUE(WaitFor([&] { return Contains(out, "ready"); }));
  EXPECT_EQ(bb::proc::KillApp("fakeprog", pid, 5000), 1);
  EXPECT_TRUE(Contains(out, "term"));

  sigaction(SIGINT, &oldInt, nullptr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TEST(ProcessStart, RunReturnsExitStatus) {
  std::string prog = Install("fakeprog");
  struct Case {
    std::vector<std::string> argv;
    int status;
  } cases[] = {
      {{prog, "exit", "0"}, 0},
      {{prog, "exit", "7"}, 7},
      {{prog, "signal", "9"}, 128 + 9},
      {{prog, "signal", "15"}, 128 + 15},
      {{g_root + "/no such program"}, -1},
      {{"fakeprog", "exit", "0"}, -1},  // not an absolute path: no search
      {{}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bb::proc::Run(c.argv), c.status) << (c.argv.empty() ? "(empty)" : c.argv[0]);
  }
}

TEST(ProcessStart, SpawnRefusesWhatCannotStart) {
  EXPECT_EQ(bb::proc::Spawn({g_root + "/no such program"}), -1);
  EXPECT_EQ(bb::proc::Spawn({"fakeprog"}), -1);
  EXPECT_EQ(bb::proc::Spawn({}), -1);
}

// No shell runs: every argument arrives as it was given, and nothing a
// shell would make of it happens.
TEST(ProcessStart, ArgumentsPassLiterally) {
  std::string prog = Install("fakeprog");
  std::string marker = g_root + "/pwned";
  std::vector<std::string> extra = {"a b",          "$(touch " + marker + ")", "; touch " + marker,
                                    "`id`",         "*",                       "'q' \"d\"",
                                    "x > " + marker, ""};
  for (bool background : {false, true}) {
    std::string out = g_root + (background ? "/args-spawn" : "/args-run");
    std::vector<std::string> argv = {prog, "args", out};
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (background) {
      ASSERT_GT(bb::proc::Spawn(argv), 1);
      ASSERT_TRUE(WaitFor([&] { return !Slurp(out).empty(); }));
    } else {
      ASSERT_EQ(bb::proc::Run(argv), 0);
    }
    std::string expect;
    for (const auto& a : argv) expect.append(a.c_str(), a.size() + 1);
    EXPECT_EQ(Slurp(out), expect) << (background ? "Spawn" : "Run");
  }
  EXPECT_FALSE(fs::exists(marker));
}

// The started program inherits the environment (its board root) and is not
// left as a child for the caller's waitpid.
TEST(ProcessStart, SpawnInheritsEnvironmentAndLeavesNoChild) {
  std::string prog = Install("fakeprog");
  std::string out = OutFile("env");
  pid_t pid = bb::proc::Spawn({prog, "env", out, "BB_SIM_ROOT"});
  ASSERT_GT(pid, 1);
  ASSERT_TRUE(WaitFor([&] { return !Slurp(out).empty(); }));
  EXPECT_EQ(Slurp(out), g_root);
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// Not static, so that its name is in the dynamic symbol table.
void PrintStackOnSignal(int) {
  API_PrintCallStack();
  _exit(3);
}

TEST(CallStack, PrintsFramesFromSignalHandler) {
  std::string out = OutFile("stack");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    signal(SIGUSR1, PrintStackOnSignal);
    raise(SIGUSR1);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  std::string text = Slurp(out);
  EXPECT_EQ(text.rfind("Call stack:\n", 0), 0u) << text;
  EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 4) << text;
  EXPECT_NE(text.find("PrintStackOnSignal"), std::string::npos) << text;
}
