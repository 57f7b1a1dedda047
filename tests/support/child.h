// Child processes for the tests: start a program with a changed
// environment, capture what it prints, wait for it with a limit.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

// Starts programs with posix_spawn and reaps them. Run is the whole cycle: it opens two pipes,
// hands their write ends to Start as the child's stdout and stderr, drains the read ends until
// both close or the time is up, then takes the wait status through Wait. Start builds the child's
// environment through Env, so this process's own environment stays as it is. A caller that uses
// Start directly has to reap the pid itself, for instance with Wait.
extern char** environ;

namespace bbtest {

// $BB_TEST_TOOLS/name (test helpers; the test's own folder when unset) or
// $BB_BIN_DIR/name (programs).
inline std::string TestTool(const std::string& name) {
  const char* d = std::getenv("BB_TEST_TOOLS");
  if (d != nullptr && *d != '\0') return std::string(d) + "/" + name;
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  // readlink does not terminate the text, so n gives its length; when it fails, "./x" makes the
  // folder ".".
  std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : "./x";
  return dir.substr(0, dir.rfind('/')) + "/" + name;
}
inline std::string Program(const std::string& name) {
  const char* d = std::getenv("BB_BIN_DIR");
  return std::string(d != nullptr ? d : ".") + "/" + name;
}

// The environment of this process with values set ("" value: removed).
inline std::vector<std::string> Env(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv = *e;
    std::string k = kv.substr(0, kv.find('='));
    // A changed name is dropped here and added back below only with a non-empty value: {"A": "1",
    // "B": ""} sets A and removes B.
    if (changes.count(k) == 0) env.push_back(kv);
  }
  for (const auto& [k, v] : changes) {
    if (!v.empty()) env.push_back(k + "=" + v);
  }
  return env;
}

struct Result {
  int status = -1;  // wait status, -1 when it did not end in time
  std::string out, err;
  // Exit code 3 gives 3; a child ended by a signal gives -1, and so does a status of -1.
  int code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

inline pid_t Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   int outFd = -1, int errFd = -1) {
  std::vector<std::string> envs = Env(env);
  std::vector<char*> a, e;
  // The pointers borrow from argv and envs, which must outlive the spawn. a[0] is used as a path,
  // without a search of PATH.
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (auto& s : envs) e.push_back(s.data());
  e.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&fa, outFd, 1);
  if (errFd >= 0) posix_spawn_file_actions_adddup2(&fa, errFd, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Wait status, or -1 when the child is still running after timeoutMs.
inline int Wait(pid_t pid, int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

inline Result Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                  int timeoutMs = 10000) {
  Result r;
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return r;
  // The parent's write ends must be closed after the spawn, or the reads below would never see end
  // of file.
  pid_t pid = Start(argv, env, out[1], err[1]);
  ::close(out[1]);
  ::close(err[1]);
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  struct pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < until) {
    if (::poll(p, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP can come without POLLIN once the writers are gone; the read then returns 0 and
      // retires the pipe.
      if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = ::read(p[i].fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(p[i].fd);
        // poll ignores a negative descriptor, so the slot can stay in the array.
        p[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  for (auto& f : p) {
    if (f.fd >= 0) ::close(f.fd);
  }
  if (pid < 0) return r;
  // The extra 100 ms let a child that has just closed its output, or used up the time, still exit
  // by itself.
  r.status = Wait(pid, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            until - std::chrono::steady_clock::now()).count()) + 100);
  if (r.status == -1) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  return r;
}

}  // namespace bbtest
