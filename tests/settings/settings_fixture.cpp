/*
 * Gives the settings tests a throwaway board root, file helpers and a way to run code in a forked
 * child. The root is made on first use and shared by the tests of one process, so SetUp clears
 * what the last test left before it resets the settings in memory.
 */
#include "settings_fixture.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "settings/settings.h"
#include "settings/settings_testing.h"

namespace fs = std::filesystem;

namespace settings_test {

namespace {

struct ProcessRoot {
  std::string path;
  pid_t owner;
  ProcessRoot() : owner(::getpid()) {
    char tmpl[] = "/tmp/bb_settings_test_XXXXXX";
    path = ::mkdtemp(tmpl);
    ::setenv("BB_SIM_ROOT", path.c_str(), 1);
  }
  ~ProcessRoot() {
    // A forked child inherits this object; the pid check keeps its normal exit from deleting the
    // parent's folder.
    if (::getpid() == owner) {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  }
};

const std::string& RootPath() {
  static ProcessRoot r;
  return r.path;
}

}  // namespace

void SettingsTest::SetUp() {
  root = RootPath();
  fs::remove_all(root + "/mnt");
  fs::create_directories(root + "/mnt/userdata");
  fs::create_directories(root + "/mnt/mmc");
  fs::create_directories(root + "/proc");
  // Rewritten for each test, since a test may empty it to take the card away.
  std::ofstream(root + "/proc/mounts") << "/dev/mmcblk0p1 /mnt/mmc vfat rw 0 0\n";
  bb::settings::testing::Reset();
  SettingSetDebeg(0, kModel, "APP-Config");
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool Exists(const std::string& path) { return fs::exists(path); }

int InChild(const std::function<int()>& fn, int deadlineMs) {
  pid_t pid = ::fork();
  // Only the low eight bits survive: fn returning -2 reads as 254.
  if (pid == 0) ::_exit(fn());
  int status = 0;
  // A deadline of 25 polls at 0, 10 and 20 ms, then kills; 0 skips the loop and waits without
  // limit.
  for (int waited = 0; deadlineMs > 0 && waited < deadlineMs; waited += 10) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (deadlineMs > 0) ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace settings_test
