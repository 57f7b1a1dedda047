// A board root of its own for each test process of the pipeline tests,
// with the card's recording folders.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "media_support.h"

namespace fs = std::filesystem;

namespace mediatest {

namespace {

std::string g_root;

class BoardEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "bbmedia.XXXXXX").string();
    g_root = mkdtemp(t.data());
    setenv("BB_SIM_ROOT", g_root.c_str(), 1);
    setenv("TZ", "UTC", 1);
    tzset();
    for (const char* d : {"INF", "EVENT", "PARK", "USER", "JPEG"}) fs::create_directories(g_root + "/mnt/mmc/" + d);
  }
  void TearDown() override {
    if (getenv("BB_KEEP_ROOT") == nullptr) fs::remove_all(g_root);
  }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new BoardEnv);

}  // namespace

const std::string& Root() { return g_root; }

}  // namespace mediatest
