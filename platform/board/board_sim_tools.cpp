// Simulated back end: shell tools. Tools come only from the board's bin/
// folder, run with the board root as working folder, and see the board's
// paths in their commands.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>
#include <mutex>

#include "board/board.h"
#include "board/board_sim_internal.h"

// Runs commands and programs as if the board root were the whole system: absolute paths are mapped
// below the root, and the child gets the root as working folder and the board's bin as its PATH.
// System and Popen hand a mapped command line to the host's /bin/sh, while Run, RunOutput and
// Spawn go through StartArgv, which looks the program up on the board and maps the arguments. Both
// ways meet in Start. Popen records the child of each stream so that Pclose can wait for it.
extern char** environ;

namespace bb::board {

namespace detail {

const bb::LogModule& BoardLog() {
  static const bb::LogModule mod("BOARD", "[BOARD] ");
  return mod;
}

namespace {

bool StartsWord(const std::string& s, size_t i) {
  if (i == 0) return true;
  switch (s[i - 1]) {
    case ' ': case '\t': case '\n': case ';': case '&': case '|': case '<': case '>':
    case '(': case '=': case '"': case '\'': case '`':
      return true;
    default:
      return false;
  }
}

// Differs from StartsWord on purpose-relevant characters: '=' and '(' begin a word but do not end
// one, so "/dev/x=y" stays one token, and ')' only ends one.
bool EndsWord(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '<' || c == '>' ||
         c == ')' || c == '"' || c == '\'' || c == '`';
}

bool IsTopFolder(const std::string& root, const std::string& name) {
  static const char* const kTop[] = {"bin", "boot", "data", "dev", "etc", "home", "lib", "lib32",
                                     "lib64", "media", "mnt", "opt", "proc", "root", "run", "sbin",
                                     "srv", "sys", "tmp", "usr", "var"};
  for (const char* t : kTop) {
    if (name == t) return true;
  }
  struct stat st;
  // lstat does not follow links, so a dangling link in the board root counts as existing too.
  return !name.empty() && ::lstat((root + "/" + name).c_str(), &st) == 0;
}

}  // namespace

std::string Lexical(const std::string& p) {
  if (p.empty() || p[0] != '/') return p;
  // A path without "/." or "//" has nothing to resolve. A hidden name such as "/.x" takes the long
  // way and comes out unchanged.
  if (p.find("/.") == std::string::npos && p.find("//") == std::string::npos) return p;
  std::vector<std::string> parts;
  size_t pos = 1;
  // Empty parts and "." are dropped and ".." removes the part before it: "/a/./b//../c/" leaves a
  // and c and becomes "/a/c/".
  while (pos <= p.size()) {
    size_t end = p.find('/', pos);
    if (end == std::string::npos) end = p.size();
    std::string part = p.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = end + 1;
  }
  std::string out;
  for (const auto& part : parts) out += "/" + part;
  if (out.empty()) return "/";
  // These endings name a folder, so the result keeps a closing slash: "/a/b/.." becomes "/a/".
  if (p.back() == '/' || (p.size() >= 2 && p.compare(p.size() - 2, 2, "/.") == 0) ||
      (p.size() >= 3 && p.compare(p.size() - 3, 3, "/..") == 0)) {
    out += "/";
  }
  return out;
}

// Copies the command character by character and replaces only whole tokens that begin with a
// slash. With the root /r, "cat /etc/../dev/x a/b" becomes "cat /r/dev/x a/b"; the slash in a/b
// follows a letter and starts no word.
std::string MapCommand(const std::string& root, const std::string& command) {
  std::string out;
  out.reserve(command.size() + 64);
  size_t i = 0;
  while (i < command.size()) {
    if (command[i] != '/' || !StartsWord(command, i)) {
      out += command[i++];
      continue;
    }
    size_t j = i;
    while (j < command.size() && !EndsWord(command[j])) ++j;
    std::string token = command.substr(i, j - i);
    i = j;
    // The character after the root must be a slash or the end; otherwise, with the root /tmp/b,
    // the path /tmp/board would pass as already mapped. The rest is still resolved, so ".." in it
    // cannot climb above the root.
    if (token.compare(0, root.size(), root) == 0 && (token.size() == root.size() || token[root.size()] == '/')) {
      out += root + Lexical(token.size() == root.size() ? "/" : token.substr(root.size()));
      continue;
    }
    std::string path = Lexical(token);
    size_t slash = path.find('/', 1);
    std::string first = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    // The first component is empty only for "/" itself, which becomes the root folder.
    if (first.empty() || IsTopFolder(root, first)) {
      out += root + path;
    } else {
      out += token;  // no path of the board ("/re/" of an awk pattern)
    }
  }
  return out;
}

}  // namespace detail

namespace {

using detail::BoardLog;

std::vector<std::string> BoardEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    // The inherited values are left out because, with a name present twice, it would depend on the
    // reader which one counts.
    if (std::strncmp(*e, "PATH=", 5) == 0 || std::strncmp(*e, "BB_SIM_ROOT=", 12) == 0) continue;
    env.emplace_back(*e);
  }
  env.push_back("PATH=" + Root() + "/bin");
  env.push_back("BB_SIM_ROOT=" + Root());
  return env;
}

// The pointers lead into the given strings, so the vector must stay alive and unchanged while they
// are used. The closing null is the end mark that argv and envp need.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// The program that stands for argv[0] on the board, or "" when the board
// has none.
std::string BoardProgram(const std::string& name) {
  std::string path;
  if (name.empty()) return "";
  if (name[0] == '/') {
    path = detail::MapCommand(Root(), name);
    if (path == name) path = Root() + name;
  } else if (name.find('/') == std::string::npos) {
    path = Root() + "/bin/" + name;
  } else {
    return "";  // relative paths name nothing on the board
  }
  // A file that is missing and one that may not be executed look the same to the caller.
  if (::access(path.c_str(), X_OK) != 0) return "";
  return path;
}

// Starts a program with the board's environment and working folder;
// childFd, when not -1, becomes the child's descriptor target, and closeFd
// is closed in the child.
pid_t Start(const std::string& program, std::vector<std::string> argv, int childFd, int target,
            int closeFd) {
  std::vector<std::string> env = BoardEnvironment();
  std::vector<char*> argp = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The folder is changed in the child only; the working folder of this process is shared by all
  // its threads and stays as it is.
  posix_spawn_file_actions_addchdir_np(&fa, Root().c_str());
  if (childFd >= 0) {
    // The copy made by dup2 has no close-on-exec flag, so it survives the start of the program,
    // while the original is closed.
    posix_spawn_file_actions_adddup2(&fa, childFd, target);
    posix_spawn_file_actions_addclose(&fa, childFd);
  }
  if (closeFd >= 0) posix_spawn_file_actions_addclose(&fa, closeFd);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // posix_spawn returns the error number instead of setting errno.
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

// Returns the raw wait status, which ExitCode can turn into an exit code, or -1 when waiting
// fails.
int WaitStatus(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Guards g_popen, which holds an entry for a stream from Popen until Pclose.
std::mutex g_popenMutex;
std::map<FILE*, pid_t> g_popen;

std::vector<std::string> MappedArgs(const std::vector<std::string>& argv) {
  std::vector<std::string> out;
  out.reserve(argv.size());
  for (const auto& a : argv) out.push_back(detail::MapCommand(Root(), a));
  return out;
}

// childFd and closeFd as for Start (the child's standard output when
// childFd is given).
pid_t StartArgv(const std::vector<std::string>& argv, int childFd = -1, int closeFd = -1) {
  if (argv.empty()) {
    errno = EINVAL;
    return -1;
  }
  std::string program = BoardProgram(argv[0]);
  if (program.empty()) {
    BB_LOG(BoardLog(), -1, "tool %s is not on the board\n", argv[0].c_str());
    errno = ENOENT;
    return -1;
  }
  std::vector<std::string> args = MappedArgs(argv);
  // The child sees the name its caller used, not the mapped path, which matters to programs that
  // choose their function by argv[0].
  args[0] = argv[0];
  return Start(program, args, childFd, 1, closeFd);
}

// An exit with 3 gives 3, and death by signal 9 gives 137. The -1 of a failed wait must be caught
// first, as it is no status to take apart.
int ExitCode(int status) {
  if (status < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

// The result is a wait status as from system(), not an exit code: a command that exits with 1
// gives 256.
int System(const std::string& command) {
  pid_t pid = Start("/bin/sh", {"sh", "-c", detail::MapCommand(Root(), command)}, -1, -1, -1);
  if (pid < 0) return -1;
  return WaitStatus(pid);
}

FILE* Popen(const std::string& command, const char* mode) {
  bool reading = mode != nullptr && mode[0] == 'r';
  if (mode == nullptr || (mode[0] != 'r' && mode[0] != 'w')) {
    errno = EINVAL;
    return nullptr;
  }
  int fds[2];
  // Close-on-exec keeps both ends out of programs started by other threads meanwhile; a stray copy
  // of the write end would hold back the end of file.
  if (::pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  int mine = reading ? fds[0] : fds[1];
  int theirs = reading ? fds[1] : fds[0];
  pid_t pid = Start("/bin/sh", {"sh", "-c", detail::MapCommand(Root(), command)}, theirs,
                    reading ? 1 : 0, mine);
  ::close(theirs);
  if (pid < 0) {
    ::close(mine);
    return nullptr;
  }
  FILE* f = ::fdopen(mine, reading ? "r" : "w");
  if (f == nullptr) {
    ::close(mine);
    // The child is already running, so it is waited for here to leave no zombie.
    WaitStatus(pid);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_popenMutex);
  g_popen[f] = pid;
  return f;
}

int Pclose(FILE* stream) {
  pid_t pid = -1;
  {
    std::lock_guard<std::mutex> lock(g_popenMutex);
    auto it = g_popen.find(stream);
    if (it == g_popen.end()) {
      errno = ECHILD;
      return -1;
    }
    pid = it->second;
    // The entry goes while the lock is held, but the wait comes after its release, so a slow child
    // does not block Popen and Pclose in other threads.
    g_popen.erase(it);
  }
  // Closed before the wait: a child that reads its input until the end would otherwise never
  // finish.
  std::fclose(stream);
  return WaitStatus(pid);
}

int Run(const std::vector<std::string>& argv) {
  pid_t pid = StartArgv(argv);
  if (pid < 0) return -1;
  return ExitCode(WaitStatus(pid));
}

int RunOutput(const std::vector<std::string>& argv, std::string* output, size_t max) {
  output->clear();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = StartArgv(argv, fds[1], fds[0]);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return -1;
  }
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // The inner min keeps the unsigned subtraction from wrapping. With max 10, 8 bytes stored and
    // 5 read, 2 are kept. Once full, the loop reads on and drops the data, so the child does not
    // block on a full pipe.
    size_t keep = std::min(static_cast<size_t>(n), max - std::min(max, output->size()));
    output->append(buf, keep);
  }
  ::close(fds[0]);
  return ExitCode(WaitStatus(pid));
}

// Does not wait, so collecting the child's status is left to the caller.
pid_t Spawn(const std::vector<std::string>& argv) { return StartArgv(argv); }

}  // namespace bb::board
