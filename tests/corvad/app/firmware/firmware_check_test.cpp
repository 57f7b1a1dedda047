// Finding and checking the firmware image: the names that count, and the
// images the upgrade start mode's insert accepts or refuses, with the
// refused deleted (or kept when they cannot be judged) and the flash
// untouched by every one of them.
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "app/ipc/app_records.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_thread.h"
#include "firmware_fixture.h"
#include "ipc/ipc.h"

namespace fw_test {
namespace {

constexpr const char* kRenamed = "/mnt/mmc/firmware.bin";

TEST_F(FirmwareTest, TheImageIsTheFirstPlainFileWithAnImagesName) {
  struct Row {
    const char* name;
    bool found;
    bool keep;
  };
  const Row rows[] = {
      {"KT-71A_firmware_v1.00.dat", true, false},
      {"kt-71a_FIRMWARE_V2.15.DAT", true, false},       // any case
      {"KT-71A_firmware_v1x00ydat", true, false},       // a "." stands for any character
      {"KT-71A_firmware_v1.00_keep.dat", true, true},
      {"KT-71A_firmware_vA.00.dat", false, false},      // a letter for a digit
      {"KT-71A_firmware_v1.000.dat", false, false},     // 26 characters
      {"KT-71A_firmware_v1.00_keep.bin", false, false},
      {"KT-71B_firmware_v1.00.dat", false, false},      // another model
  };
  const std::string image = Image();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = std::string("/mnt/mmc/") + r.name;
    Put(path, image);
    EXPECT_EQ(FWUpgradeFileCheck(), r.found ? 1 : 0);
    EXPECT_EQ(FWGetKeepFlag(), r.keep ? 1 : 0);
    // A plain image takes the name firmware.bin before it is checked.
    EXPECT_EQ(Exists(path), !r.found || r.keep);
    EXPECT_EQ(Exists(kRenamed), r.found && !r.keep);
    EXPECT_STREQ(FWGetFilePath(0), r.found ? (r.keep ? path.c_str() : kRenamed) : "");
    fs::remove(Host(path));
    fs::remove(Host(kRenamed));
  }
  // When the rename fails (a folder holds the name) the image keeps its own.
  fs::create_directories(Host("/mnt/mmc/firmware.bin/x"));
  Put("/mnt/mmc/KT-71A_firmware_v1.00.dat", image);
  EXPECT_EQ(FWUpgradeFileCheck(), 1);
  EXPECT_STREQ(FWGetFilePath(0), "/mnt/mmc/KT-71A_firmware_v1.00.dat");
  EXPECT_TRUE(log_->Has("rename error:/mnt/mmc/KT-71A_firmware_v1.00.dat"));
  fs::remove_all(Host("/mnt/mmc/firmware.bin"));
  fs::remove(Host("/mnt/mmc/KT-71A_firmware_v1.00.dat"));
  // A folder under an image's name is no image.
  fs::create_directories(Host("/mnt/mmc/KT-71A_firmware_v1.00.dat"));
  EXPECT_EQ(FWUpgradeFileCheck(), 0);
  EXPECT_TRUE(log_->Has("FWUpgradeFileCheck. Found result:NONE"));
}

TEST_F(FirmwareTest, OfTwoImagesTheFirstInDirectoryOrderIsTaken) {
  const std::string image = Image();
  Put("/mnt/mmc/KT-71A_firmware_v1.00.dat", image);
  Put("/mnt/mmc/KT-71A_firmware_v1.01_keep.dat", image);
  std::string first;
  for (const auto& e : fs::directory_iterator(Host("/mnt/mmc"))) {
    std::string n = e.path().filename();
    if (first.empty() && n.rfind("KT-71A", 0) == 0) first = n;
  }
  ASSERT_EQ(FWUpgradeFileCheck(), 1);
  EXPECT_EQ(FWGetKeepFlag(), first.size() == 30 ? 1 : 0) << first;
}

// The upgrade start mode's insert with one image on the card: accepted
// (the upgrade is posted) or refused (a reboot), the image deleted or
// kept, and the flash as it was.
struct Case {
  const char* what;
  std::function<std::string(FirmwareTest&)> make;
  bool accepted;
  bool kept;
};

std::string Mutated(std::string image, const std::function<void(FIRMWARE_HEADER&)>& change, const fwgen::Key* key) {
  FIRMWARE_HEADER h = fwgen::Header(image);
  change(h);
  fwgen::SetHeader(&image, h);
  fwgen::Seal(&image, key);
  return image;
}

// Header and trailer alone, the checksum right.
std::string Bare(size_t size) {
  std::string image(size, '\0');
  if (size >= FW_TRAILER_SIZE) std::memcpy(&image[size - FW_TRAILER_SIZE], FW_TRAILER_MARK, FW_MARK_SIZE);
  fwgen::FixChecksum(&image);
  return image;
}

TEST_F(FirmwareTest, TheInsertWritesOnlyAWholeImageSignedWithTheInstalledKey) {
  const fwgen::Key other = fwgen::MakeKey(1);
  const fwgen::Key unknown = fwgen::MakeKey(7);
  const Case cases[] = {
      {"signed", [](FirmwareTest& t) { return t.Image(); }, true, false},
      {"100 bytes", [](FirmwareTest&) { return Bare(100); }, false, false},
      {"111 bytes", [](FirmwareTest&) { return Bare(111); }, false, false},
      {"112 bytes, no signature", [](FirmwareTest&) { return Bare(112); }, false, false},
      {"all-zero header", [](FirmwareTest&) { return Bare(4096); }, false, false},
      {"trailer mark",
       [](FirmwareTest& t) {
         std::string i = t.Image();
         i[i.size() - 3] ^= 1;
         fwgen::FixChecksum(&i);
         return i;
       },
       false, false},
      {"checksum off by one",
       [](FirmwareTest& t) {
         std::string i = t.Image();
         i.back() = static_cast<char>(i.back() + 1);
         return i;
       },
       false, false},
      {"no signature",
       [](FirmwareTest& t) {
         fwgen::ImageSpec s;
         s.parts = {{FW_PART_BOOT, Payload(3000, 1)}};
         return fwgen::MakeImage(s);
       },
       false, false},
      {"another key, same number", [&other](FirmwareTest& t) { return t.Image(&other); }, false, false},
      {"a key not installed", [&unknown](FirmwareTest& t) { return t.Image(&unknown); }, false, false},
      {"one changed byte",
       [](FirmwareTest& t) {
         std::string i = t.Image();
         i[FW_HEADER_SIZE + 10] ^= 0x40;
         fwgen::FixChecksum(&i);
         return i;
       },
       false, false},
      {"block misplaced",
       [](FirmwareTest& t) {
         return Mutated(t.Image(), [](FIRMWARE_HEADER& h) { h.signature.offset -= 1; }, nullptr);
       },
       false, false},
      {"partition into the signature block",
       [](FirmwareTest& t) {
         return Mutated(t.Image(), [](FIRMWARE_HEADER& h) { h.mbr.size += 1; }, &t.key_);
       },
       false, false},
      {"partition past the file",
       [](FirmwareTest& t) {
         return Mutated(t.Image(), [](FIRMWARE_HEADER& h) { h.rootfs.offset = 1 << 30; }, &t.key_);
       },
       false, false},
      {"size 0x7FFFFFFF",
       [](FirmwareTest& t) {
         return Mutated(t.Image(), [](FIRMWARE_HEADER& h) { h.boot.size = 0x7FFFFFFF; }, &t.key_);
       },
       false, false},
      {"offset and size wrapping 32 bits",
       [](FirmwareTest& t) {
         return Mutated(t.Image(), [](FIRMWARE_HEADER& h) { h.logo = FW_PART{0xFFFFFF00u, 0x200u}; }, &t.key_);
       },
       false, false},
      {"partition over the header",
       [](FirmwareTest& t) {
         return Mutated(t.Image(), [](FIRMWARE_HEADER& h) { h.uboot.offset = 40; }, &t.key_);
       },
       false, false},
  };
  const auto flashBefore = bb::sim::FlashAreas(*board_);
  AppSetUpgradeMode();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_->Clear();
    Put("/mnt/mmc/KT-71A_firmware_v1.00.dat", c.make(*this));
    AppGetState()->upgradeCheck = 0;
    GetBlackBoxAppInfo()->sdStatus = -1;
    request_ = POWER_OFF{0, 0};
    int left = Dispatch(APP_MSG_ID_SYSTEM_SD_INSERT, 0);
    std::vector<app_test::Posted> posted = TakePosted();
    if (c.accepted) {
      EXPECT_EQ(left, 0);
      ASSERT_EQ(posted.size(), 1u);
      EXPECT_EQ(posted[0].id, APP_MSG_ID_UI_FIRMWARE_UPGRADE);
      EXPECT_EQ(posted[0].param1, 1);
    } else {
      EXPECT_EQ(left, 1);
      EXPECT_EQ(request_.command, 7) << "a reboot";
      EXPECT_TRUE(posted.empty());
      EXPECT_TRUE(log_->Has("FWUpgradeFileAnalyze Fail.")) << log_->Text();
    }
    EXPECT_EQ(Exists(kRenamed), c.accepted || c.kept);
    EXPECT_TRUE(log_->Has("AppPlayWav(id:179,"));
    fs::remove(Host(kRenamed));
  }
  // Nothing was written: neither dd nor the boot areas' requests ran.
  EXPECT_EQ(Lines(JournalOf("tool"), "dd "), 0u);
  EXPECT_TRUE(JournalOf("nand").empty());
  const auto flashAfter = bb::sim::FlashAreas(*board_);
  ASSERT_EQ(flashAfter.size(), flashBefore.size());
  for (size_t i = 0; i < flashAfter.size(); ++i) {
    EXPECT_EQ(flashAfter[i].sha256, flashBefore[i].sha256) << flashAfter[i].name;
    EXPECT_EQ(flashAfter[i].written, flashBefore[i].written) << flashAfter[i].name;
  }
  AppGetState()->upgradeMode = 0;
}

TEST_F(FirmwareTest, ImagesThatCannotBeJudgedStay) {
  const std::string image = Image();
  // No key installed with the programs: nothing is accepted, nothing lost.
  const std::string keyFile = Host(FW_KEY_FILE);
  fs::rename(keyFile, keyFile + ".away");
  Put(kRenamed, image);
  EXPECT_EQ(FWUpgradeFileAnalyze(kRenamed), 0);
  EXPECT_TRUE(Exists(kRenamed));
  EXPECT_TRUE(log_->Has("FWUpgradeFileAnalyze no firmware key in /mnt/blackbox/bin/firmware.pub"));
  // A key file that holds no key is no key.
  Put(FW_KEY_FILE, "# nothing\n1 not-hex\n");
  EXPECT_EQ(FWUpgradeFileAnalyze(kRenamed), 0);
  EXPECT_TRUE(Exists(kRenamed));
  fs::rename(keyFile + ".away", keyFile);
  // Gone before it is read.
  EXPECT_EQ(FWUpgradeFileAnalyze("/mnt/mmc/none.bin"), 0);
  EXPECT_TRUE(log_->Has("FWUpgradeFileAnalyze stat fail:/mnt/mmc/none.bin"));
  // A link on the card is not followed.
  fs::create_symlink(Host(kRenamed), Host("/mnt/mmc/link.bin"));
  EXPECT_EQ(FWUpgradeFileAnalyze("/mnt/mmc/link.bin"), 0);
  EXPECT_TRUE(log_->Has("FWUpgradeFileAnalyze open fai:/mnt/mmc/link.bin"));
  // The same image, with its key back, passes.
  EXPECT_EQ(FWUpgradeFileAnalyze(kRenamed), 1);
  EXPECT_TRUE(log_->Has("FWUpgradeFileAnalyze OK(KT-71A, v1.00, "));
}

}  // namespace
}  // namespace fw_test
