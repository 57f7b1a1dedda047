// What both fuzz targets share: a board root of their own, avimend run on a
// file in it, and the checks that hold for any input.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "avi_fixture.h"
#include "avi_oracle.h"
#include "avimend.h"

namespace fuzz {

inline std::string& Root() {
  static std::string root;
  return root;
}

// A folder of this process's own (in memory where the machine has one),
// named as the board root so that card paths map into it.
inline void Init() {
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string tmpl = std::string(base) + "/avimend-fuzz-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) abort();
  Root() = buf.data();
  setenv("BB_SIM_ROOT", Root().c_str(), 1);
  for (const char* d : {"/mnt", "/mnt/mmc", "/mnt/mmc/INF", "/home"}) mkdir((Root() + d).c_str(), 0700);
}

inline std::string File(const std::string& path) { return Root() + path; }

inline int Run(std::vector<std::string> args) {
  static FILE* out = fopen("/dev/null", "w");
  args.insert(args.begin(), "avimend");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  return avimend_run(static_cast<int>(args.size()), argv.data(), out);
}

[[noreturn]] inline void Fail(const std::string& why) {
  fprintf(stderr, "avimend fuzz: %s\n", why.c_str());
  abort();
}

// The files of a folder, so that a run that leaves anything else is caught.
inline std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// Repairs `input` at `path`; checks what holds for every input: status 0
// or 1, no other file written, a failed run leaves the file, a changed file
// is not shorter, ends in a trailer that passes the test, and a second run
// finds it good and leaves it. Returns the status and the file after.
inline int RepairChecked(const std::string& path, const std::vector<uint8_t>& input, std::vector<uint8_t>* after) {
  const std::string file = File(path);
  const std::string dir = file.substr(0, file.rfind('/'));
  avifix::WriteAll(file, input);
  int status = Run({path});
  if (status != 0 && status != 1) Fail("status " + std::to_string(status));
  if (Files(dir).size() != 1) Fail("a run left another file in " + dir);
  *after = avifix::ReadAll(file);
  if (status == 1 && *after != input) {
    // A repair that fails after its first write may leave those writes;
    // it never fails after writing here (the checks come first).
    Fail("a failed repair changed the file");
  }
  if (status == 0 && *after != input) {
    if (after->size() < input.size()) Fail("the repaired file is shorter");
    if (Run({path, "1"}) != 0) Fail("the repaired file fails the test");
    if (Run({path}) != 0 || avifix::ReadAll(file) != *after) Fail("a second run changed the repaired file");
  }
  unlink(file.c_str());
  return status;
}

}  // namespace fuzz
