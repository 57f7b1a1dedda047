// corvad on a simulated board, its time scaled. In the upgrade start mode a
// signed image on the card is written to the board's flash, each partition
// exactly its payload, and the board reboots; an unsigned image is deleted
// with the flash untouched, and the board reboots into the normal mode. In
// the normal mode a new speed-camera database on the card is installed at
// the start and the GPS driver starts again on it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "corvad_sd/program_folder.h"
#include "fw_image_gen.h"
#include "process/process.h"
#include "sim/flash_board.h"
#include "sim/sound_board.h"
#include "sim/temp_board.h"
#include "spdcam_gen.h"
#include "speedcam_test_util.h"
#include "support/child.h"
#include "support/text.h"

namespace {

using bbtest::Has;
using bbtest::WaitFor;

// Goes to corvad as BB_SIM_TIME_SCALE in Start; the limits given to WaitFor and Rebooted are not
// divided by it.
constexpr int kScale = 20;
constexpr const char* kImage = "KT-71A_firmware_v1.00.dat";

// Each byte depends on its index and the seed, so a payload cut short, shifted or put in another
// partition gives a different hash. The i / 509 term shifts the pattern as it goes on, which would
// otherwise repeat every 256 bytes. With seed 1, byte 0 is 131, byte 1 is 138 and byte 509 is
// (3563 + 131 + 1) & 0xff = 111.
std::string Payload(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed) * 131 + i / 509) & 0xff);
  return s;
}

class FirmwareRun : public ::testing::Test {
 protected:
  void SetUp() override {
    bb::sim::BoardOptions options;
    options.prompts = true;
    board_ = std::make_unique<bb::sim::TempBoard>(options);
    ASSERT_TRUE(corvad_sd_test::InstallProgramFolder(board_->root() + "/mnt/blackbox/bin"));
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    // These programs are separate processes, so ending corvad does not end them; they are stopped
    // before the board they run on is destroyed.
    for (const char* p : {"correx", "corlink", "cormira", "aplay"}) KillApp(p, AppIsRunning(p));
    board_.reset();
  }

  bb::sim::Board& B() { return board_->board(); }
  // Reads the whole log again on each call, so a message printed between two polls is still found
  // later.
  std::string Out() const { return bbtest::ReadFile(board_->root() + "/corvad.out"); }

  void Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {board_->root() + "/mnt/blackbox/bin/corvad"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out = board_->root() + "/corvad.out";
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // One descriptor serves both output streams, which keeps their lines in one log in the order
    // written.
    pid_ = bbtest::Start(argv, {{"BB_DEBUG_APP", "1"}, {"BB_SIM_TIME_SCALE", std::to_string(kScale)}}, fd, fd);
    ::close(fd);
    ASSERT_GT(pid_, 0);
  }

  // corvad ended by the board's reboot.
  bool Rebooted(int ms) {
    // With WNOHANG, waitpid gives 0 while corvad runs and its pid once it has ended. That call
    // also reaps it, so pid_ is cleared next and TearDown cannot signal a number the system may
    // have reused.
    bool ended = WaitFor([this] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, ms);
    if (ended) pid_ = -1;
    auto tools = B().Journal("tool");
    // A crash would end the process too, so the last tool journal entry must also begin with
    // "reboot".
    return ended && !tools.empty() && tools.back().rfind("reboot", 0) == 0;
  }

  void PutOnCard(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Start is called.
    std::ofstream(B().CardPath(name), std::ios::binary) << bytes;
  }

  std::unique_ptr<bb::sim::TempBoard> board_;
  pid_t pid_ = -1;
};

TEST_F(FirmwareRun, TheUpgradeModeWritesASignedImageAndReboots) {
  const fwgen::Key key = fwgen::TestKey();
  fwgen::ImageSpec spec;
  spec.key = &key;
  // The order matters: the map below refers to these entries by index.
  spec.parts = {{FW_PART_LOGO, Payload(5000, 1)},   {FW_PART_UBOOT, Payload(7000, 2)}, {FW_PART_BOOT, Payload(90000, 3)},
                {FW_PART_ROOTFS, Payload(300000, 4)}, {FW_PART_BOOT0, Payload(2000, 5)}, {FW_PART_ENV, Payload(4096, 6)},
                {FW_PART_MBR, Payload(512, 7)}};
  PutOnCard(kImage, fwgen::MakeImage(spec));
  Start({"-s", "UPGRADE"});
  ASSERT_TRUE(Rebooted(60000)) << Out();
  const std::string out = Out();
  EXPECT_TRUE(Has(out, "[FWUP] FWUpgradeFileAnalyze OK(KT-71A, v1.00, ")) << out;
  EXPECT_TRUE(Has(out, "[FWUP] ========================= FWUpgrade Start")) << out;
  // Flash area name to index in spec.parts: "nandc" is 2, the 90000-byte boot payload. An area
  // missing here makes at() throw. The MBR payload, index 6, has no entry.
  const std::map<std::string, int> placed = {{"nanda", 0}, {"uboot", 1}, {"nandc", 2},
                                             {"nandd", 3}, {"boot0", 4}, {"nandb", 5}};
  for (const auto& a : bb::sim::FlashAreas(B())) {
    SCOPED_TRACE(a.name);
    const std::string& payload = spec.parts[static_cast<size_t>(placed.at(a.name))].second;
    EXPECT_EQ(a.written, static_cast<int64_t>(payload.size()));
    EXPECT_EQ(a.sha256, bb::sim::Sha256Hex(payload));
  }
  EXPECT_FALSE(std::filesystem::exists(B().CardPath(kImage)));
  EXPECT_FALSE(std::filesystem::exists(B().CardPath("firmware.bin")));
  // The upgrade's prompt was played before the writing began.
  bool prompt = false;
  for (const auto& s : bb::sim::SoundsPlayed(B())) prompt |= s.path == "/mnt/blackbox/upgrade/kor/upgrade.wav";
  EXPECT_TRUE(prompt);
}

TEST_F(FirmwareRun, AnUnsignedImageIsDeletedAndTheFlashStaysAsItWas) {
  // The key is left unset, which makes this image the unsigned one.
  fwgen::ImageSpec spec;
  spec.parts = {{FW_PART_ROOTFS, Payload(100000, 8)}};
  PutOnCard(kImage, fwgen::MakeImage(spec));
  // Taken before corvad starts, as the reference for the comparison by index below.
  const auto before = bb::sim::FlashAreas(B());
  Start({"-s", "UPGRADE"});
  ASSERT_TRUE(Rebooted(60000)) << Out();
  const std::string out = Out();
  EXPECT_TRUE(Has(out, "no signature block before the trailer")) << out;
  EXPECT_TRUE(Has(out, "App is upgrade mode. but upgrade file is not exist.")) << out;
  EXPECT_FALSE(Has(out, "FWUpgrade Start"));
  const auto after = bb::sim::FlashAreas(B());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].sha256, before[i].sha256) << after[i].name;
    // Equal hashes alone would miss a write of identical bytes, so the written count and the nand
    // journal are checked too.
    EXPECT_EQ(after[i].written, 0) << after[i].name;
  }
  EXPECT_TRUE(B().Journal("nand").empty());
  EXPECT_FALSE(std::filesystem::exists(B().CardPath("firmware.bin")));
}

TEST_F(FirmwareRun, ANewDatabaseOnTheCardIsInstalledAtTheStartAndTheGpsDriverRestarts) {
  using namespace spdcamgen;
  const LatLon home{36.0, 127.0};
  Database db = Build(spdcamtest::GridAround(home), {FixedCamera(Offset(home, 0, 1000), 0, 60, 9)});
  std::vector<uint8_t> wrapped = Wrap(db.bytes);
  ASSERT_TRUE(WriteFile(B().CardPath("safetycam_kr.dat"), wrapped));
  Start({});
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "[SAFECAM] New DB Found. End."); }, 30000)) << Out();
  ASSERT_TRUE(WaitFor([this] { return Has(Out(), "Enable Init:1, Set:1"); }, 30000)) << Out();
  // The installed file is the card's file byte for byte, still wrapped.
  EXPECT_EQ(bbtest::ReadFile(B().Path("/mnt/userdata/safetycam.dat")), std::string(wrapped.begin(), wrapped.end()));
  EXPECT_FALSE(std::filesystem::exists(B().CardPath("safetycam_kr.dat")));
  // The log is counted once, without polling, so this has to come after both waits above.
  EXPECT_EQ(bbtest::Count(Out(), "GPS Driver, ID:3"), 2u) << "created at the start and again on the new database";
  // Polled because the prompt may still be on its way when the log lines above have appeared.
  EXPECT_TRUE(WaitFor(
      [this] {
        for (const auto& s : bb::sim::SoundsPlayed(B())) {
          if (s.path == "/mnt/blackbox/res/tavenor_wifi_no_lcd/safecam_qlm/wav/update.wav") return true;
        }
        return false;
      },
      10000));
}

}  // namespace
