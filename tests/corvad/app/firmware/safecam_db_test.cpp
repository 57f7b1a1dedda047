// The speed-camera database's installation: which card file is taken, what
// is installed and deleted, the driver replaced and the sound; a flash too
// full or a card pulled mid-copy changes nothing; and the GPS driver's
// readers on other threads while it is replaced.
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "drivers/device_drv.h"
#include "firmware_fixture.h"

namespace fw_test {
namespace {

constexpr const char* kInstalled = "/mnt/userdata/safetycam.dat";

// A database file as delivered: the 80-byte head and the engine's bytes.
std::string Database(int seed, size_t size = 4096) {
  std::string db = Payload(size, seed);
  std::memset(&db[0], 0, 80);
  std::memcpy(&db[0], "QLMSAFETYCAM", 12);
  return db;
}

class SafecamTest : public FirmwareTest {
 protected:
  void SetUp() override {
    FirmwareTest::SetUp();
    Put(kInstalled, old_);
  }
  // A copy that broke off: the old database in place, no half copy left,
  // the driver back on it, and the sound of a failed update.
  void ExpectFailedCopy() {
    EXPECT_EQ(Bytes(kInstalled), old_);
    EXPECT_FALSE(Exists("/mnt/userdata/safetycam.dat.new"));
    EXPECT_TRUE(log_->Has("test: GPS driver created"));
    EXPECT_TRUE(log_->Has("test: speed-camera sound 3"));
    EXPECT_TRUE(log_->Has("[SAFECAM] New DB Copy fail")) << log_->Text();
  }
  const std::string old_ = Database(99);
};

TEST_F(SafecamTest, TheCardsNewDatabaseIsInstalledOrLeftByTheRules) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> card;  // name, bytes ("" a folder)
    const char* installs;       // the card file installed, or null
    std::vector<std::string> leftOnCard;
    int sound;                  // 2 updated, 3 failed, 0 none
  };
  const std::string kr = Database(1), us = Database(2), keep = Database(3);
  const Row rows[] = {
      {"kr alone", {{"safetycam_kr.dat", kr}}, "safetycam_kr.dat", {}, 2},
      {"kr with us", {{"safetycam_kr.dat", kr}, {"safetycam_us.dat", us}}, nullptr,
       {"safetycam_kr.dat", "safetycam_us.dat"}, 0},
      {"upper case", {{"SAFETYCAM_KR.DAT", kr}}, "SAFETYCAM_KR.DAT", {}, 2},
      {"kr with older names beside it",
       {{"safetycam_kr.dat", kr}, {"safetycam.dat", us}, {"safetycam_k.dat", us}}, "safetycam_kr.dat", {}, 2},
      {"the keep file with two others",
       {{"safetycam_keep.dat", keep}, {"safetycam_kr.dat", kr}, {"safetycam_us.dat", us}}, "safetycam_keep.dat",
       {"safetycam_keep.dat", "safetycam_kr.dat", "safetycam_us.dat"}, 2},
      {"79 bytes", {{"safetycam_kr.dat", kr.substr(0, 79)}}, nullptr, {"safetycam_kr.dat"}, 3},
      {"another head", {{"safetycam_kr.dat", "QLMSAFETYCAN" + kr.substr(12)}}, nullptr, {"safetycam_kr.dat"}, 3},
      {"in a sub-folder", {{"DB", ""}, {"DB/safetycam_kr.dat", kr}}, nullptr, {"DB/safetycam_kr.dat"}, 0},
      {"a folder of the name", {{"safetycam_kr.dat", ""}}, nullptr, {"safetycam_kr.dat"}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    log_->Clear();
    Put(kInstalled, old_);
    for (const auto& e : fs::directory_iterator(Host("/mnt/mmc"))) fs::remove_all(e.path());
    std::string installed = old_;
    for (const auto& [name, bytes] : r.card) {
      if (bytes.empty()) {
        fs::create_directories(Host("/mnt/mmc/" + name));
      } else {
        Put("/mnt/mmc/" + name, bytes);
      }
      if (r.installs != nullptr && name == r.installs) installed = bytes;
    }
    EXPECT_EQ(AppSafecamDBFileCheck(), r.installs != nullptr && r.sound == 2 ? 1 : 0);
    EXPECT_EQ(Bytes(kInstalled), installed);
    for (const std::string& f : r.leftOnCard) EXPECT_TRUE(Exists("/mnt/mmc/" + f)) << f;
    if (r.leftOnCard.empty()) {
      for (const auto& e : fs::directory_iterator(Host("/mnt/mmc"))) {
        EXPECT_EQ(e.path().filename(), "CONFIG") << "every safetycam*.* of the card goes with the new one";
      }
    }
    EXPECT_EQ(log_->Has("test: speed-camera sound 2"), r.sound == 2);
    EXPECT_EQ(log_->Has("test: speed-camera sound 3"), r.sound == 3);
    // The driver is replaced only for a file that passed its check, and the
    // settings reach the driver in place whenever a file was looked at.
    EXPECT_EQ(log_->Has("test: GPS driver destroyed"), r.sound == 2);
    EXPECT_EQ(log_->Has("test: GPS driver created"), r.sound == 2);
    EXPECT_EQ(log_->Has("test: speed-camera settings"), r.sound != 0);
  }
}

TEST_F(SafecamTest, OldFilesGoWithoutFollowingLinks) {
  const std::string outside = Host("/mnt/blackbox/keep.dat");
  Put("/mnt/blackbox/keep.dat", "not the database's");
  Put("/mnt/userdata/safetycam_old.dat", "old");
  Put("/mnt/userdata/safetycam.bak/inner.dat", "old");
  fs::create_symlink(outside, Host("/mnt/userdata/safetycam_link.dat"));
  Put("/mnt/userdata/config.bin", "settings");
  Put("/mnt/mmc/safetycam_kr.dat", Database(5));
  ASSERT_EQ(AppSafecamDBFileCheck(), 1);
  EXPECT_EQ(Bytes(kInstalled), Database(5));
  for (const char* gone : {"safetycam_old.dat", "safetycam.bak", "safetycam_link.dat", "safetycam.dat.new"}) {
    EXPECT_FALSE(Exists(std::string("/mnt/userdata/") + gone)) << gone;
  }
  EXPECT_EQ(Bytes("/mnt/blackbox/keep.dat"), "not the database's");
  EXPECT_EQ(Bytes("/mnt/userdata/config.bin"), "settings");
}

TEST_F(SafecamTest, AFullFlashOrAPulledCardChangesNothing) {
  Put("/mnt/mmc/safetycam_kr.dat", Database(6, 256 * 1024));
  ASSERT_EQ(bb::sim::SetUserdataFreeMB(*board_, 0), 0);
  EXPECT_EQ(AppSafecamDBFileCheck(), 0);
  ExpectFailedCopy();
  EXPECT_EQ(Bytes("/mnt/mmc/safetycam_kr.dat").size(), 256u * 1024) << "the card's copy stays";
  ASSERT_EQ(bb::sim::SetUserdataFreeMB(*board_, -1), 0);

  // The card goes after the first block: the copy comes out short.
  log_->Clear();
  bb::firmware::testing::SetCopyHook([](int64_t) {
    bb::sim::Board(bb::board::Root()).UnmountCard();
    fs::resize_file(bb::sim::Board(bb::board::Root()).CardPath("safetycam_kr.dat"), 1000);
  });
  EXPECT_EQ(AppSafecamDBFileCheck(), 0);
  ExpectFailedCopy();
}

TEST_F(SafecamTest, ReadersOnOtherThreadsSeeTheDriverOrNoneWhileItIsReplaced) {
  const APP_DEVICES dev = AppDefaultDevices();
  AppSetDevices(dev);
  ASSERT_EQ(DeviceDrvCreateDriver(3), 1);
  Put("/mnt/mmc/safetycam_keep.dat", Database(7));
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i) {
    readers.emplace_back([&dev, &stop] {
      char version[16];
      while (!stop) {
        dev.safecamDbVersion(version, sizeof version);
        dev.gpsSetSafecamSetting(1, 2, 3, 0);
        dev.gpsSetSafecamEnable(1);
      }
    });
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(AppSafecamDBFileCheck(), 1);
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_NE(DeviceDrvGetDrv(3), nullptr) << "a driver in place after the last swap";
  bb::drv::testing::Reset();
}

}  // namespace
}  // namespace fw_test
