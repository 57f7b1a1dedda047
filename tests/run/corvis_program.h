// corvis run as a program on a simulated board for the run tests: its
// output read as it comes, signals sent to it, messages put on its queue
// with boardsim, and corvad's stand-in journaling what corvis sends.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/child.h"
#include "support/text.h"

namespace corvistest {

class CorvisProgram {
 public:
  // Runs the built corvis (or the corvis at path program) with args on the
  // board at root; argv0 names the command (the program's path when empty),
  // cwd its working folder, env further variables.
  CorvisProgram(const std::string& root, const std::vector<std::string>& args, const std::string& argv0 = "",
                const std::string& cwd = "", std::map<std::string, std::string> env = {},
                const std::string& path = "") {
    const std::string program = path.empty() ? bbtest::Program("corvis") : path;
    std::vector<std::string> argv = {argv0.empty() ? program : argv0};
    argv.insert(argv.end(), args.begin(), args.end());
    env["BB_SIM_ROOT"] = root;
    std::vector<std::string> vars = bbtest::Env(env);
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : vars) e.push_back(s.data());
    e.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    if (::posix_spawn(&pid_, program.c_str(), &fa, nullptr, a.data(), e.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    reader_ = std::thread([this, fd = out[0]] {
      char buf[4096];
      ssize_t n;
      while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        out_.append(buf, static_cast<size_t>(n));
      }
      ::close(fd);
    });
  }
  ~CorvisProgram() {
    if (pid_ > 0 && status_ == -1) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
  }

  bool started() const { return pid_ > 0; }
  std::string Out() {
    std::lock_guard<std::mutex> lock(mutex_);
    return out_;
  }
  bool Has(const std::string& text) { return bbtest::Has(Out(), text); }
  bool WaitFor(const std::string& text, int ms = 20000) {
    return bbtest::WaitFor([&] { return Has(text); }, ms);
  }
  void Signal(int sig) { ::kill(pid_, sig); }
  // The exit code, or -1 (signalled or still running after ms).
  int Wait(int ms = 20000) {
    status_ = bbtest::Wait(pid_, ms);
    if (status_ == -1) return -1;
    if (reader_.joinable()) reader_.join();
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::mutex mutex_;
  std::string out_;
  std::thread reader_;
};

// Message id with 32-bit words on the board's queue 2000.
inline bool SendToCorvis(const std::string& root, const std::vector<std::string>& idAndWords) {
  std::vector<std::string> argv = {bbtest::Program("boardsim"), "--root", root, "gui", "send"};
  argv.insert(argv.end(), idAndWords.begin(), idAndWords.end());
  return bbtest::Run(argv).code() == 0;
}

}  // namespace corvistest
