// The firmware upgrade and the database installation in a test: the state
// machine's fixture with the card mounted and emptied, a device table that
// notes the lights and the GPS driver's replacement in the log, the
// upgrade's waits and last step taken over, and images made with the
// tests' key.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/app_devices.h"
#include "app/firmware/app_firmware.h"
#include "app/power/app_power.h"
#include "app/shell/app_debug.h"
#include "app/shell/app_programs.h"
#include "app/state/app_state.h"
#include "app_fixture.h"
#include "board/board.h"
#include "fw_image_gen.h"
#include "sim/flash_board.h"
#include "sim/sim_board.h"

namespace fw_test {

namespace fs = std::filesystem;

inline std::string Host(const std::string& devicePath) { return bb::board::Path(devicePath); }

inline void Put(const std::string& devicePath, const std::string& bytes) {
  fs::create_directories(fs::path(Host(devicePath)).parent_path());
  std::ofstream(Host(devicePath), std::ios::binary) << bytes;
}

inline bool Exists(const std::string& devicePath) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(Host(devicePath), ec));
}

inline std::string Bytes(const std::string& devicePath) {
  std::ifstream in(Host(devicePath), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A payload of n bytes that differs with seed.
inline std::string Payload(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed) * 97 + i / 251) & 0xff);
  return s;
}

// The journal's lines that begin with prefix.
inline size_t Lines(const std::vector<std::string>& journal, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& l : journal) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

class FirmwareTest : public app_test::AppTest {
 public:
  // An image with every partition, signed with the tests' key (or key).
  std::string Image(const fwgen::Key* key = nullptr) {
    fwgen::ImageSpec spec;
    spec.key = key != nullptr ? key : &key_;
    int seed = 0;
    for (const FwPartEntry& p : FW_PARTS) {
      spec.parts.emplace_back(p.code, Payload(1000 + 700 * static_cast<size_t>(seed), seed));
      ++seed;
    }
    return fwgen::MakeImage(spec);
  }
  fwgen::Key key_;

 protected:
  void SetUp() override {
    AppTest::SetUp();
    board_ = std::make_unique<bb::sim::Board>(bb::board::Root());
    board_->UnmountCard();
    ASSERT_EQ(board_->MountCard(), 0);
    for (const char* dir : {"/mnt/mmc", "/mnt/userdata"}) {
      for (const auto& e : fs::directory_iterator(Host(dir))) fs::remove_all(e.path());
    }
    fs::create_directories(Host("/mnt/mmc/CONFIG"));
    APP_DEVICES d = AppDevices();
    d.ledSetStatusMode = [](int mode) {
      AppDebug(0, "test: LED status mode %d\n", mode);
      return true;
    };
    d.gpsDestroy = [] {
      AppDebug(0, "test: GPS driver destroyed\n");
      return true;
    };
    d.gpsCreate = [] {
      AppDebug(0, "test: GPS driver created\n");
      return true;
    };
    d.gpsSafecamPlayWav = [](int sound) {
      AppDebug(0, "test: speed-camera sound %d\n", sound);
      return true;
    };
    d.gpsSetSafecamSetting = [](int on, int distance, int volume, int speed) {
      AppDebug(0, "test: speed-camera settings %d %d %d %d\n", on, distance, volume, speed);
    };
    AppSetDevices(d);
    AppPowerSetWait([](int ms) { AppDebug(0, "test: wait %d ms\n", ms); });
    bb::firmware::testing::SetFinalStep([](int keep) { AppDebug(0, "test: final step keep %d\n", keep); });
    SetModelName();
    FWInit();
    key_ = fwgen::TestKey();
  }
  void TearDown() override {
    AppPowerSetWait(nullptr);
    bb::firmware::testing::SetFinalStep(nullptr);
    bb::firmware::testing::SetCopyHook(nullptr);
    board_->UnmountCard();
    AppTest::TearDown();
  }

  std::vector<std::string> JournalOf(const std::string& kind) const { return board_->Journal(kind); }

  std::unique_ptr<bb::sim::Board> board_;
};

}  // namespace fw_test
