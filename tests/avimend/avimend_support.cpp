/*
 * Gives each test a private directory tree standing in for the device's file system, and runs
 * avimend either inside the test process or as a child process. A Board publishes its root through
 * BB_SIM_ROOT, which is process-wide: the newest Board sets it and any Board's destruction clears
 * it, so tests keep one alive at a time, around their runs. Both ways of running hand back a
 * Result with the exit status and the captured text.
 */
#include "avimend_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "avimend.h"

extern char** environ;

namespace avitest {

namespace {

// Creates each prefix that ends before a slash, then the whole path: "/a/b" makes "/a", then
// "/a/b". Starting at 1 skips the leading slash. The mkdir result is ignored, so folders that
// already exist do no harm.
void MakeDirs(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); i++)
    if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0755);
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

std::string Slurp(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

}  // namespace

Board::Board() {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/avimend-test-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = buf.data();
  ::setenv("BB_SIM_ROOT", root_.c_str(), 1);
}

Board::~Board() {
  ::nftw(root_.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  ::unsetenv("BB_SIM_ROOT");
}

// Only absolute paths move under the root; a relative one is returned as given.
std::string Board::File(const std::string& devicePath) const {
  std::string file = devicePath[0] == '/' ? root_ + devicePath : devicePath;
  size_t slash = file.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeDirs(file.substr(0, slash));
  return file;
}

Result RunTool(const std::vector<std::string>& args) {
  std::vector<std::string> storage = {"avimend"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken once storage is complete, since a later insertion could reallocate it
  // and leave them dangling.
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  char* text = nullptr;
  size_t len = 0;
  FILE* out = ::open_memstream(&text, &len);
  Result r;
  r.status = avimend_run(static_cast<int>(storage.size()), argv.data(), out);
  // Closing the stream brings text and len up to date, so it must come before they are read.
  std::fclose(out);
  r.out.assign(text, len);
  std::free(text);
  return r;
}

Result RunCommand(const std::vector<std::string>& argvIn) {
  char outName[] = "/tmp/avimend-out-XXXXXX";
  int fd = ::mkstemp(outName);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Both streams share one file offset, so their output lands in the order written. A file, unlike
  // a pipe, cannot fill up and block the child while waitpid waits.
  posix_spawn_file_actions_adddup2(&fa, fd, 1);
  posix_spawn_file_actions_adddup2(&fa, fd, 2);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> storage = argvIn;
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid;
  Result r;
  if (::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    // Death by signal maps as in a shell: signal 9 gives 137. If the spawn fails, status stays -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  posix_spawn_file_actions_destroy(&fa);
  ::close(fd);
  r.out = Slurp(outName);
  ::unlink(outName);
  return r;
}

Result RunProgram(const std::vector<std::string>& args) {
  // ctest names the program folder; run by hand, it is beside the tests folder.
  const char* bin = std::getenv("BB_BIN_DIR");
  std::string dir = bin ? bin : "";
  if (dir.empty()) {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("./x");
    // /b/tests/t becomes /b/tests/../bin.
    dir = dir.substr(0, dir.rfind('/')) + "/../bin";
  }
  std::vector<std::string> argv = {dir + "/avimend"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv);
}

}  // namespace avitest
