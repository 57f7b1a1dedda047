#include "process/process.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "log/bb_log.h"

extern char** environ;

namespace {

bb::LogModule g_log("PROC", "[PROC] ");

constexpr int kDefaultGraceMs = 3000;
constexpr int kAfterKillMs = 2000;
constexpr size_t kCommLen = 15;  // the kernel keeps 15 characters of a command name

// Reads at most max bytes of a /proc file (they report size 0, so read to EOF).
bool ReadProcFile(const std::string& path, size_t max, std::string* out) {
  out->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  while (out->size() < max) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (out->size() > max) out->resize(max);
  return true;
}

std::string TrimSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool ValidName(const char* name) { return name != nullptr && *name != '\0' && std::strchr(name, '/') == nullptr; }

// Same board: BB_SIM_ROOT in the process's environment equals ours. The
// environment of another user's process or of a zombie cannot be read, so
// neither ever matches. The device is one board, with no board root.
bool OnThisBoard(pid_t pid) {
  if (bb::board::Root().empty()) return true;
  std::string env;
  if (!ReadProcFile("/proc/" + std::to_string(pid) + "/environ", 1 << 20, &env)) return false;
  static const char kKey[] = "BB_SIM_ROOT=";
  size_t pos = 0;
  while (pos < env.size()) {
    size_t end = env.find('\0', pos);
    if (end == std::string::npos) end = env.size();
    if (env.compare(pos, sizeof kKey - 1, kKey) == 0) {
      std::string value = env.substr(pos + sizeof kKey - 1, end - pos - (sizeof kKey - 1));
      return !value.empty() && TrimSlashes(value) == bb::board::Root();
    }
    pos = end + 1;
  }
  return false;
}

bool IsProgram(pid_t pid, const std::string& name) {
  std::string dir = "/proc/" + std::to_string(pid);
  std::string cmdline;
  if (ReadProcFile(dir + "/cmdline", 4096, &cmdline) && !cmdline.empty()) {
    std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
    size_t slash = argv0.rfind('/');
    if ((slash == std::string::npos ? argv0 : argv0.substr(slash + 1)) == name) return true;
  }
  std::string comm;
  if (!ReadProcFile(dir + "/comm", 64, &comm)) return false;
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return !comm.empty() && comm == name.substr(0, kCommLen);
}

bool Matches(pid_t pid, const char* name) {
  return pid > 1 && pid != ::getpid() && IsProgram(pid, name) && OnThisBoard(pid);
}

// Ended: gone, or a zombie (its exit has happened; reaping is its parent's).
bool Ended(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::string stat;
  if (!ReadProcFile("/proc/" + std::to_string(pid) + "/stat", 1024, &stat)) return true;
  size_t paren = stat.rfind(')');
  if (paren == std::string::npos || paren + 2 >= stat.size()) return true;
  char state = stat[paren + 2];
  return state == 'Z' || state == 'X';
}

// A process handle that survives a reuse of the pid: signals sent through a
// pidfd reach the process that was checked or nobody. Kernels or sandboxes
// without pidfds fall back to kill(2) right after the check.
class Target {
 public:
  explicit Target(pid_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
    fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
  }
  ~Target() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Signal(int sig) {
#ifdef SYS_pidfd_send_signal
    if (fd_ >= 0) return ::syscall(SYS_pidfd_send_signal, fd_, sig, nullptr, 0) == 0;
#endif
    return ::kill(pid_, sig) == 0;
  }
  bool WaitEnded(int ms) {
    if (fd_ >= 0) {
      struct pollfd p = {fd_, POLLIN, 0};
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      for (;;) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        until - std::chrono::steady_clock::now())
                                        .count());
        int r = ::poll(&p, 1, left > 0 ? left : 0);
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) break;
      }
    }
    for (int waited = 0;; waited += 10) {
      if (Ended(pid_)) return true;
      if (waited >= ms) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  pid_t pid_;
  int fd_ = -1;
};

bool CheckArgv(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
    BB_LOG(g_log, -1, "start refused: the program must be given by absolute path (%s)\n",
           argv.empty() ? "" : argv[0].c_str());
    return false;
  }
  return true;
}

std::vector<char*> CArgv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Between fork and exec only async-signal-safe calls are made.
void ResetSignals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &sa, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

struct SpawnNote {
  int kind;  // 1: pid of the program, 2: errno of a failed exec
  int value;
};

void WriteNote(int fd, int kind, int value) {
  SpawnNote n = {kind, value};
  while (::write(fd, &n, sizeof n) < 0 && errno == EINTR) {
  }
}

// Warms up backtrace() once: its first call loads the unwinder, which
// allocates, and must not happen inside a crash handler.
__attribute__((constructor)) void WarmBacktrace() {
  void* frames[2];
  ::backtrace(frames, 2);
}

}  // namespace

int AppIsRunning(const char* name) {
  if (!ValidName(name)) return -1;
  DIR* d = ::opendir("/proc");
  if (d == nullptr) return -1;
  int found = -1;
  while (struct dirent* e = ::readdir(d)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || pid <= 1) continue;
    if (Matches(static_cast<pid_t>(pid), name)) {
      found = static_cast<int>(pid);
      break;
    }
  }
  ::closedir(d);
  return found;
}

int KillApp(const char* name, int value) { return bb::proc::KillApp(name, value, kDefaultGraceMs); }

void API_PrintCallStack() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  static const char kHead[] = "Call stack:\n";
  ssize_t w = ::write(STDERR_FILENO, kHead, sizeof kHead - 1);
  (void)w;
  ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
}

namespace bb::proc {

int KillApp(const char* name, int value, int graceMs) {
  if (value <= 1 || !ValidName(name)) return 0;
  pid_t pid = static_cast<pid_t>(value);
  Target target(pid);
  if (!Matches(pid, name)) {
    BB_LOG(g_log, 0, "KillApp(%s, %d): not that program on this board, nothing sent\n", name, value);
    return 0;
  }
  if (!target.Signal(SIGTERM)) return 0;
  if (target.WaitEnded(graceMs)) return 1;
  BB_LOG(g_log, -1, "KillApp(%s, %d): no exit %d ms after SIGTERM, sending SIGKILL\n", name, value, graceMs);
  target.Signal(SIGKILL);
  return target.WaitEnded(kAfterKillMs) ? 1 : 0;
}

pid_t Spawn(const std::vector<std::string>& argv) {
  if (!CheckArgv(argv)) return -1;
  std::vector<char*> args = CArgv(argv);
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return -1;

  // Double fork: the program's parent exits at once, so the program is
  // reaped by init (or the nearest subreaper) and never shows up in the
  // caller's waitpid; nothing here touches SIGCHLD.
  pid_t mid = ::fork();
  if (mid < 0) {
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return -1;
  }
  if (mid == 0) {
    ::close(pipefd[0]);
    pid_t pid = ::fork();
    if (pid == 0) {
      ResetSignals();
      ::execv(args[0], args.data());
      WriteNote(pipefd[1], 2, errno);
      ::_exit(127);
    }
    if (pid < 0) {
      WriteNote(pipefd[1], 2, errno);
      ::_exit(1);
    }
    WriteNote(pipefd[1], 1, pid);
    ::_exit(0);
  }
  ::close(pipefd[1]);

  // The pipe reaches end of file once the middle process has left and the
  // program has executed (close-on-exec) or failed.
  pid_t pid = -1;
  int err = 0;
  SpawnNote note;
  for (;;) {
    ssize_t n = ::read(pipefd[0], &note, sizeof note);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof note)) break;
    if (note.kind == 1) pid = note.value;
    if (note.kind == 2) err = note.value;
  }
  ::close(pipefd[0]);
  while (::waitpid(mid, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (err != 0 || pid <= 0) {
    BB_LOG(g_log, -1, "cannot start %s: %s\n", argv[0].c_str(), std::strerror(err != 0 ? err : ECHILD));
    return -1;
  }
  BB_LOG(g_log, 1, "started %s (pid %d)\n", argv[0].c_str(), static_cast<int>(pid));
  return pid;
}

int Run(const std::vector<std::string>& argv) {
  if (!CheckArgv(argv)) return -1;
  std::vector<char*> args = CArgv(argv);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    BB_LOG(g_log, -1, "cannot run %s: %s\n", argv[0].c_str(), std::strerror(rc));
    return -1;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace bb::proc
