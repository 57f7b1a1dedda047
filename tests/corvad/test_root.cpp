/*
 * Makes the process's temporary board root on the first Root() call, names it in BB_SIM_ROOT and
 * deletes it at exit. Root() must therefore run before the board looks at that variable.
 */
#include "test_root.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace corvad_test {

namespace {
struct ProcessRoot {
  std::string path;
  pid_t owner;
  ProcessRoot() : owner(::getpid()) {
    char tmpl[] = "/tmp/bb_corvad_test_XXXXXX";
    path = ::mkdtemp(tmpl);
    ::setenv("BB_SIM_ROOT", path.c_str(), 1);
  }
  // A forked child inherits this object, so the pid check keeps its exit from deleting the folder
  // the parent still uses.
  ~ProcessRoot() {
    if (::getpid() == owner) {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  }
};
}  // namespace

const std::string& Root() {
  static ProcessRoot r;
  return r.path;
}

void ResetRoot() {
  const std::string& root = Root();
  // Only these four folders are removed; anything else under the root stays.
  for (const char* d : {"mnt", "tmp", "proc", "bin"}) fs::remove_all(root + "/" + d);
  fs::create_directories(root + "/mnt/mmc/CONFIG");
  fs::create_directories(root + "/mnt/userdata");
  fs::create_directories(root + "/tmp");
}

void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace corvad_test
