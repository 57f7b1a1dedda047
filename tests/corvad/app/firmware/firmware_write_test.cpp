// The accepted image written: every partition holds its payload from
// byte 0 in its place, in the fixed order, the MBR never written, then the
// image goes and the board reboots; a "_keep" image stays and the board
// powers off; a partition that fails keeps the image and says so.
#include <algorithm>

#include "app/ipc/app_records.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_thread.h"
#include "firmware_fixture.h"

namespace fw_test {
namespace {

constexpr const char* kRenamed = "/mnt/mmc/firmware.bin";

class WriteTest : public FirmwareTest {
 protected:
  // The image found and checked, then the state machine's upgrade message.
  void Upgrade(const std::string& name, const std::string& image) {
    journalStart_ = board_->Journal().size();
    Put(std::string("/mnt/mmc/") + name, image);
    ASSERT_EQ(FWUpgradeFileCheck(), 1) << log_->Text();
    EXPECT_EQ(Dispatch(APP_MSG_ID_UI_FIRMWARE_UPGRADE, 1), 1);
    EXPECT_EQ(request_.command, 7);
  }

  // The payload of a partition code in the image.
  static std::string Part(const std::string& image, int code) {
    FW_PART p = fwgen::Header(image).*fwgen::PartField(code);
    return image.substr(p.offset, p.size);
  }

  // What the flash's area holds from byte 0, as far as its last write went.
  bb::sim::FlashArea Area(const std::string& name) const {
    for (const auto& a : bb::sim::FlashAreas(*board_)) {
      if (a.name == name) return a;
    }
    return {};
  }

  // The flash's writes in the order they came: "dd of=<device>" and the
  // boot areas' requests.
  std::vector<std::string> Writes() const {
    std::vector<std::string> out;
    const std::vector<std::string> journal = board_->Journal();
    for (size_t i = journalStart_; i < journal.size(); ++i) {
      const std::string& l = journal[i];
      size_t of = l.find(" of=");
      if (l.rfind("tool dd ", 0) == 0 && of != std::string::npos) {
        out.push_back(l.substr(of + 4, l.find(' ', of + 1) - of - 4));
      }
      if (l.rfind("nand ", 0) == 0) out.push_back(l.substr(5, l.find(' ', 5) - 5));
    }
    return out;
  }

  size_t journalStart_ = 0;
};

TEST_F(WriteTest, APlainImageIsWrittenInOrderDeletedAndTheBoardReboots) {
  const std::string image = Image();
  Upgrade("KT-71A_firmware_v1.00.dat", image);
  const struct {
    const char* area;
    int code;
  } placed[] = {{"nanda", FW_PART_LOGO},   {"uboot", FW_PART_UBOOT}, {"nandc", FW_PART_BOOT},
                {"nandd", FW_PART_ROOTFS}, {"boot0", FW_PART_BOOT0}, {"nandb", FW_PART_ENV}};
  for (const auto& p : placed) {
    SCOPED_TRACE(p.area);
    const std::string payload = Part(image, p.code);
    bb::sim::FlashArea a = Area(p.area);
    EXPECT_EQ(a.written, static_cast<int64_t>(payload.size()));
    EXPECT_EQ(a.sha256, bb::sim::Sha256Hex(payload));
  }
  EXPECT_EQ(Writes(), (std::vector<std::string>{"/dev/nanda", "uboot", "/dev/nandc", "/dev/nandd", "boot0",
                                                "/dev/nandb"}))
      << "logo, UBoot, boot, rootfs, boot0, Env; the MBR is skipped";
  EXPECT_TRUE(log_->Has("FWUpgradeMtd MBR skip"));
  for (const std::string& l : JournalOf("tool")) {
    if (l.rfind("dd ", 0) != 0 || l.find("/mnt/mmc/firmware.bin") == std::string::npos) continue;
    EXPECT_NE(l.find("bs=1048576 "), std::string::npos) << l;
    EXPECT_NE(l.find("iflag=skip_bytes,count_bytes conv=notrunc,fsync"), std::string::npos) << l;
  }
  EXPECT_FALSE(Exists(kRenamed));
  EXPECT_TRUE(log_->Has("/mnt/mmc/firmware.bin firmware dat file delete success."));
  EXPECT_TRUE(log_->Has("test: LED status mode 26"));
  EXPECT_FALSE(log_->Has("test: LED status mode 2\n"));
  EXPECT_EQ(log_->Count("test: wait 2000 ms"), 2u);
  EXPECT_TRUE(log_->Has("test: final step keep 0"));
}

TEST_F(WriteTest, AKeepImageStaysOnTheCardAndTheBoardPowersOff) {
  const std::string name = "/mnt/mmc/KT-71A_firmware_v1.00_keep.dat";
  const std::string image = Image();
  Upgrade("KT-71A_firmware_v1.00_keep.dat", image);
  EXPECT_EQ(Area("nandd").sha256, bb::sim::Sha256Hex(Part(image, FW_PART_ROOTFS)));
  EXPECT_EQ(Bytes(name), image);
  EXPECT_TRUE(log_->Has("test: LED status mode 2\n"));
  EXPECT_TRUE(log_->Has("test: final step keep 1"));
}

TEST_F(WriteTest, AFailedPartitionKeepsTheImageAndTellsIt) {
  for (const char* area : {"nandc", "uboot"}) {
    SCOPED_TRACE(area);
    log_->Clear();
    ASSERT_EQ(bb::sim::FailNextFlashWrite(*board_, area), 0);
    const std::string image = Image();
    Upgrade("KT-71A_firmware_v1.00.dat", image);
    // The others are written all the same.
    EXPECT_EQ(Area("nandd").sha256, bb::sim::Sha256Hex(Part(image, FW_PART_ROOTFS)));
    EXPECT_EQ(Bytes(kRenamed), image) << "kept, for another try";
    EXPECT_TRUE(log_->Has("FWUpgradeStart: 1 partition(s) not written, /mnt/mmc/firmware.bin kept"));
    EXPECT_TRUE(log_->Has("AppPlayWav(id:41,"));
    EXPECT_TRUE(log_->Has("test: final step keep 0")) << "the board reboots all the same";
    fs::remove(Host(kRenamed));
  }
}

TEST_F(WriteTest, AnImageWithoutPartitionsWritesNothingAndStillReboots) {
  fwgen::ImageSpec spec;
  spec.key = &key_;
  Upgrade("KT-71A_firmware_v1.00.dat", fwgen::MakeImage(spec));
  EXPECT_TRUE(Writes().empty());
  EXPECT_FALSE(Exists(kRenamed));
  EXPECT_TRUE(log_->Has("test: final step keep 0"));
}

TEST_F(WriteTest, OnePartitionByItsCode) {
  const std::string image = Image();
  Put(kRenamed, image);
  FW_PART env = fwgen::Header(image).env;
  EXPECT_EQ(FWUpgradeMtd(FW_PART_ENV, kRenamed, static_cast<int>(env.offset), static_cast<int>(env.size)), 1);
  EXPECT_EQ(Area("nandb").sha256, bb::sim::Sha256Hex(Part(image, FW_PART_ENV)));
  EXPECT_EQ(FWUpgradeMtd(FW_PART_MBR, kRenamed, 96, 10), 1);
  EXPECT_EQ(FWUpgradeMtd(3, kRenamed, 96, 10), -1);
  EXPECT_TRUE(log_->Has("FWUpgradeMtd [3] : mtd index error."));
  // Past the partition's end the device takes no more, and says so.
  const int64_t size = Area("nandb").size;
  std::string big = Payload(static_cast<size_t>(size) + 4096, 9);
  Put("/mnt/mmc/big.bin", big);
  EXPECT_EQ(FWUpgradeMtd(FW_PART_ENV, "/mnt/mmc/big.bin", 0, static_cast<int>(big.size())), 0);
  EXPECT_EQ(fs::file_size(Host("/dev/nandb")), static_cast<uintmax_t>(size)) << "a device is never longer";
}

}  // namespace
}  // namespace fw_test
