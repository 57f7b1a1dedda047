// The board's program folder for the runs of corvad with the recorder and
// Wi-Fi stand-ins: the built corvad, and the stand-ins under the names of
// the programs corvad starts.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/child.h"

namespace corvad_sd_test {

// Returns false when BB_BIN_DIR does not name the program folder.
inline bool InstallProgramFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  const char* bin = std::getenv("BB_BIN_DIR");
  if (bin == nullptr) return false;
  fs::path tests = fs::path(bbtest::TestTool("x")).parent_path();
  fs::create_directories(folder);
  fs::create_symlink(fs::path(bin) / "corvad", folder + "/corvad");
  fs::create_symlink(tests / "correx_standin", folder + "/correx");
  fs::create_symlink(tests / "corlink_standin", folder + "/corlink");
  fs::create_symlink(tests / "corvad_test_peer", folder + "/cormira");
  return true;
}

}  // namespace corvad_sd_test
