// The SD card driver on the simulated board: the start-up classification
// of every kind of card, the insert and removal uevents, the format and
// its partition-type fix, the unmount of a busy card, and uevents that
// are not the card's or are malformed.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "board/board.h"
#include "drivers/sdcard.h"
#include "ipc/ipc.h"
#include "mem/bb_mem.h"
#include "sim/layout.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"

namespace {

using bb::sim::BoardOptions;
using bb::sim::CardSetup;
using bb::sim::TempBoard;

// The ids are written as numbers and compared with the id of a received message, so a renumbered
// message shows up here as a failing test.
constexpr int kMsgRemove = 201;
constexpr int kMsgStatus = 205;
constexpr int kMsgReInsert = 215;
const std::string kDisk = bb::sim::kDiskDevpath;

// The device's pauses, shortened.
const CSDcard::Timing kFast = {5, 5, 5};

// status stays empty unless the message carried a payload of exactly the size of SDCARD_MASSAGE,
// so a caller can tell a status report from a bare notice.
struct Posted {
  int id = 0;
  int param1 = 0;
  std::optional<SDCARD_MASSAGE> status;
};

// The next message the driver posted to the state machine, within ms.
std::optional<Posted> NextPost(int ms = 5000) {
  // The deadline is checked between receives of up to 100 ms, so a wait can overrun ms by about
  // one such slice. Tests also use a short wait to show that nothing was posted.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    SYSTEM_MESSAGE m;
    if (SystemMessageReceiveBlocked(&m, 100) <= 0) continue;
    Posted p{m.id, m.param1, std::nullopt};
    if (m.payload != nullptr) {
      // param2 is taken as the payload's length in bytes. A payload of another size is not copied,
      // which keeps the memcpy within its bounds.
      if (m.param2 == static_cast<int>(sizeof(SDCARD_MASSAGE))) {
        SDCARD_MASSAGE s;
        std::memcpy(&s, m.payload, sizeof s);
        p.status = s;
      }
      // The receiver frees the payload, whatever its size, so this must come after the copy into
      // p.status.
      bbMemFree(m.payload);
    }
    return p;
  }
  return std::nullopt;
}

// The start-up report of a new driver.
SDCARD_MASSAGE StartupReport() {
  auto p = NextPost(20000);
  if (!p || p->id != kMsgStatus || !p->status) {
    ADD_FAILURE() << "no start-up status report";
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // and -99 returned. No test expects that status, so the caller's own check fails as well.
    return {-99, 0, 0, 0};
  }
  return *p->status;
}

// Counts lines, not occurrences: a line that holds part twice adds one.
int CountLines(const std::vector<std::string>& lines, const std::string& part) {
  int n = 0;
  for (const auto& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
  return n;
}

// Reads the type byte of the first entry in the MBR's partition table: the table starts at byte
// 446 and the type is 4 bytes into the entry, hence 450. An image that is not exactly 512 bytes
// gives 0, which matches neither FAT32 type the tests look for.
uint8_t PartitionType(bb::sim::Board& b) {
  std::string mbr;
  bb::board::sim::ReadFile(b.Path("/dev/mmcblk0"), &mbr);
  return mbr.size() == 512 ? static_cast<uint8_t>(mbr[450]) : 0;
}

// Sends raw bytes to the board's uevent listener, as a sender of its own.
void SendRaw(const std::string& bytes) {
  std::string path = bb::board::RuntimeDir() + "/uevent.sock";
  struct sockaddr_un to = {};
  to.sun_family = AF_UNIX;
  std::memcpy(to.sun_path, path.c_str(), path.size() + 1);
  int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // A failed ASSERT leaves this helper but not the test that called it; the test goes on with the
  // failure recorded.
  ASSERT_GE(s, 0);
  // A datagram is sent as one message, so the listener gets these bytes in a single receive, with
  // no terminator added.
  ASSERT_EQ(::sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(bytes.size()));
  ::close(s);
}

// Builds a message in the kernel's uevent layout, each part closed by a NUL: remove on /x gives
// remove@/x, ACTION=remove and SUBSYSTEM=block. The NULs are pushed singly because appending a C
// string stops before its terminator.
std::string Uevent(const std::string& action, const std::string& devpath) {
  std::string m = action + "@" + devpath;
  m.push_back('\0');
  m += "ACTION=" + action;
  m.push_back('\0');
  m += "SUBSYSTEM=block";
  m.push_back('\0');
  return m;
}

// Each test gets its board and driver from Start, which also takes the start-up report off the
// queue, so a later NextPost sees what happened after it. The message queue outlives a driver and
// is therefore cleared before and after each test.
class SdCard : public ::testing::Test {
 protected:
  void SetUp() override { SystemMessageClear(0); }
  void TearDown() override {
    // The driver goes before the queue is cleared, so that nothing it posts while ending is left
    // for the next test.
    driver_.reset();
    SystemMessageClear(0);
  }
  // A board with the given card (none: an empty slot) and the driver on it,
  // after its start-up report.
  SDCARD_MASSAGE Start(const std::optional<CardSetup>& card, bool mounted = false) {
    // A previous driver must end before board_ is replaced, as it works on that board. This lets a
    // test call Start once per table row.
    driver_.reset();
    BoardOptions o;
    o.card = card.has_value();
    if (card) o.cardSetup = *card;
    o.cardMounted = mounted;
    board_ = std::make_unique<TempBoard>(o);
    driver_ = std::make_unique<CSDcard>(7, "SDcard Driver", "KT-71A", kFast);
    driver_->Enable();
    return StartupReport();
  }
  bb::sim::Board& B() { return board_->board(); }

  std::unique_ptr<TempBoard> board_;
  std::unique_ptr<CSDcard> driver_;
  bbtest::LogCapture log_;
};

TEST_F(SdCard, StartupClassifiesTheCard) {
  // Starts from the default card and applies one change, so each row names just what sets its card
  // apart; an empty change gives the good card.
  auto card = [](auto change) {
    CardSetup c;
    change(c);
    return std::optional<CardSetup>(c);
  };
  // Status 5 covers both a card that needs formatting and one mounted read-only, so the event line
  // is what tells them apart. A card can be refused and still be mounted, which is why mountType
  // is separate from status.
  struct Row {
    const char* name;
    std::optional<CardSetup> card;
    int status;
    int sizeMB;
    const char* mountType;  // "" when nothing is mounted
    const char* event;
  };
  const Row rows[] = {
      {"good", card([](CardSetup&) {}), 1, 32768, "vfat", "[EVENT] SD0 INSERT"},
      {"file system on the whole disk", card([](CardSetup& c) { c.partitioned = false; }), 1, 32768, "vfat",
       "[EVENT] SD0 INSERT"},
      {"unformatted", card([](CardSetup& c) { c.fs = "none"; }), 5, 0, "", "[EVENT] SD0 NEED FORMAT"},
      {"16 KB clusters", card([](CardSetup& c) { c.sizeMB = 16384, c.clusterKB = 16; }), 5, 16384, "vfat",
       "[EVENT] SD0 NEED FORMAT"},
      {"below 9216 MB", card([](CardSetup& c) { c.sizeMB = 8192; }), 4, 8192, "vfat", "[EVENT] SD0 NOT SUPPORT"},
      {"exFAT", card([](CardSetup& c) { c.fs = "exfat"; }), 7, 0, "fuseblk", "[EVENT] SD0 EXFAT"},
      {"write-protected", card([](CardSetup& c) { c.writeProtected = true; }), 8, 0, "vfat",
       "[EVENT] SD0 Write Protect ERROR"},
      {"mounted read-only", card([](CardSetup& c) { c.readOnly = true; }), 5, 0, "vfat",
       "[EVENT] SD0 Read-Only ERROR"},
      {"faulty: no block device", card([](CardSetup& c) { c.blockDevice = false; }), 2, 0, "", "[EVENT] SD0 ERROR"},
      {"no card", std::nullopt, 0, 0, "", "[EVENT] SD0 EMPTY"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Without this an event logged for an earlier row could satisfy the check of this one.
    log_.Clear();
    SDCARD_MASSAGE s = Start(r.card);
    EXPECT_EQ(s.sd1Status, r.status);
    EXPECT_EQ(s.sd1Size, r.sizeMB);
    // The second slot does not exist on this board and is reported as -1 with no size.
    EXPECT_EQ(s.sd2Status, -1);
    EXPECT_EQ(s.sd2Size, 0);
    EXPECT_EQ(driver_->GetSDStatus(0), r.status);
    EXPECT_EQ(driver_->SDReady(0), r.status == 1);
    EXPECT_TRUE(log_.Has(r.event));
    auto mounts = B().Mounts();
    if (*r.mountType == '\0') {
      EXPECT_TRUE(mounts.empty());
    } else {
      // Guards the mounts[0] below. It ends the whole test, so the rows after a failing one do not
      // run.
      ASSERT_EQ(mounts.size(), 1u);
      EXPECT_EQ(mounts[0].target, "/mnt/mmc");
      EXPECT_EQ(mounts[0].type, r.mountType);
      // r.card can be dereferenced here because the one row without a card has an empty mountType
      // and took the other branch.
      EXPECT_EQ(mounts[0].source, r.card->partitioned ? "/dev/mmcblk0p1" : "/dev/mmcblk0");
    }
    driver_.reset();
  }
}

TEST_F(SdCard, SizesComeFromTheCardsFileSystem) {
  CardSetup c;
  // 1000 MB is below the 9216 MB limit, hence status 4, yet the sizes can still be read. 250 MB
  // free of 1000 MB gives the 25 percent checked below.
  c.sizeMB = 1000;
  c.freeMB = 250;
  EXPECT_EQ(Start(c).sd1Status, 4);
  SD_INFO info = {};
  EXPECT_EQ(driver_->GetDiskSize(0, &info), 1);
  EXPECT_EQ(info.size, 1000);
  EXPECT_EQ(info.clusterSize, 32);
  EXPECT_EQ(info.freeSize, 250);
  EXPECT_EQ(driver_->DiskUsedSize(0), 25);  // free space in percent

  // The slot that does not exist is refused by every getter.
  EXPECT_FALSE(driver_->SDReady(1));
  EXPECT_EQ(driver_->GetSDStatus(1), -1);
  EXPECT_EQ(driver_->GetSDDevName(1), nullptr);
  EXPECT_EQ(driver_->GetSDMountPathName(1), nullptr);
  EXPECT_TRUE(log_.Has("GetSDStatus sd index error : 1"));
  EXPECT_STREQ(driver_->GetSDDevName(0), "/dev/mmcblk0p1");
  EXPECT_STREQ(driver_->GetSDMountPathName(0), "/mnt/mmc");
}

TEST_F(SdCard, OneCardGivesOneRemovalAndOneReInsert) {
  ASSERT_EQ(Start(CardSetup{}).sd1Status, 1);

  // Partition and disk uevents: the first changes the status, the second
  // finds it changed.
  ASSERT_EQ(B().RemoveCard(), 0);
  auto p = NextPost();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->id, kMsgRemove);
  EXPECT_EQ(p->param1, 0);
  // Waits for the second removal uevent to be handled before the card goes back in; otherwise it
  // could arrive among the insert events and upset the counts below.
  ASSERT_TRUE(bbtest::Eventually([&] { return log_.Has("SD[0] is already removed(NO DISK)"); }));
  EXPECT_EQ(driver_->GetSDStatus(0), 0);
  EXPECT_FALSE(B().Mounts().empty()) << "the driver leaves the unmount to the state machine";

  ASSERT_EQ(B().InsertCard({}), 0);
  p = NextPost();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->id, kMsgReInsert);
  ASSERT_TRUE(bbtest::Eventually([&] { return log_.Has("SD[0] is already ready(READY)"); }));
  EXPECT_EQ(driver_->GetSDStatus(0), 1);
  EXPECT_FALSE(NextPost(300)) << "nothing more for one card";
  EXPECT_EQ(log_.Count("[EVENT] SD0 REMOVE"), 1u);
  EXPECT_EQ(log_.Count("[EVENT] SD0 READY"), 1u);

  // Events that arrive while the driver is disabled are dropped.
  driver_->Disable();
  ASSERT_EQ(B().RemoveCard(), 0);
  // The pause lets the removal arrive while the driver is still disabled. Enabling at once could
  // let it be handled after all.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  driver_->Enable();
  EXPECT_FALSE(NextPost(300));
  // The status still reads 1 although the card is gone, since the driver never took the removal.
  EXPECT_EQ(driver_->GetSDStatus(0), 1);
}

TEST_F(SdCard, ForeignAndMalformedUeventsChangeNothing) {
  ASSERT_EQ(Start(CardSetup{}).sd1Status, 1);
  std::string unterminated = "remove@" + kDisk;
  unterminated.resize(4096, 'x');  // fills the whole receive buffer, no terminator
  std::string tooLong = "remove@" + kDisk;
  tooLong.resize(6000, 'x');
  // Near misses, among them other block devices, a boot area below the card's own disk, a longer
  // disk number, and the right disk with an action that is neither add nor remove. The libudev
  // entry gives its length, 7 letters, a NUL and 4 bytes making 12, because the literal would
  // otherwise end at the NUL.
  const std::string bad[] = {
      unterminated,
      tooLong,
      Uevent("remove", "/devices/virtual/block/loop0"),
      Uevent("remove", "/devices/platform/soc/usbc0/usb1/1-1/1-1:1.0/host0/target0:0:0/0:0:0:0/block/sda/sda1"),
      Uevent("remove", "/devices/platform/soc/sdc2/mmc_host/mmc2/mmc2:0001/block/mmcblk2"),
      Uevent("remove", kDisk + "/mmcblk0boot0"),
      Uevent("remove", "/devices/platform/soc/sdc0/mmc_host/mmc0/mmc0:0001/block/mmcblk10"),
      Uevent("change", kDisk),
      Uevent("unbind", kDisk),
      std::string("libudev\0\xfe\xed\xca\xfe", 12) + "remove@" + kDisk,
      "ACTION=remove mmcblk0",
      std::string(1, '\0'),
  };
  for (const auto& m : bad) SendRaw(m);
  // Two logged receive errors show that the listener has begun on the batch; the quiet 500 ms
  // after it and the unchanged status show that nothing in it passed for a removal.
  ASSERT_TRUE(bbtest::Eventually([&] { return log_.Count("recvmsg error") >= 2; }));
  EXPECT_FALSE(NextPost(500));
  EXPECT_EQ(driver_->GetSDStatus(0), 1);

  // The listener is still there for the card's own events.
  SendRaw(Uevent("remove", kDisk));
  auto p = NextPost();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->id, kMsgRemove);
}

TEST_F(SdCard, FormatMakesFat32AndFixesThePartitionType) {
  CardSetup c;
  // Clusters of 16 KB are what make this card need a format; the format must bring them to 32 KB.
  c.clusterKB = 16;
  ASSERT_EQ(Start(c, false).sd1Status, 5);
  std::ofstream(B().CardPath("CONFIG/old.txt")) << "x";
  // 0x0B and 0x0C both mean FAT32 in an MBR, the second with LBA addressing. The card has to start
  // with the first, or the fix would have nothing to change.
  ASSERT_EQ(PartitionType(B()), 0x0B);

  EXPECT_EQ(driver_->Format(0), 1);
  EXPECT_EQ(driver_->GetSDStatus(0), 1);
  EXPECT_EQ(B().Card().clusterKB, 32);
  EXPECT_EQ(B().Card().label, "KT-71A");
  // -s64 asks for 64 sectors per cluster, which at 512 bytes each is the 32 KB checked above.
  EXPECT_EQ(CountLines(B().Journal("tool"), "mkfs.fat -I -v -n KT-71A -s64 -F32 /dev/mmcblk0p1"), 1);
  EXPECT_EQ(PartitionType(B()), 0x0C);
  EXPECT_TRUE(log_.Has("MMCBLOCK(/dev/mmcblk0) Verify OK. 0C"));
  EXPECT_EQ(::access(B().CardPath("CONFIG/old.txt").c_str(), F_OK), -1);
  // Format leaves the card mounted again, with the new file system.
  ASSERT_EQ(B().Mounts().size(), 1u);
  EXPECT_EQ(B().Mounts()[0].type, "vfat");

  // A second format finds the partition type right and leaves the MBR.
  std::string before;
  bb::board::sim::ReadFile(B().Path("/dev/mmcblk0"), &before);
  EXPECT_EQ(driver_->Format(0), 1);
  std::string after;
  bb::board::sim::ReadFile(B().Path("/dev/mmcblk0"), &after);
  EXPECT_EQ(after, before);
  EXPECT_TRUE(log_.Has("MMCBLOCK(/dev/mmcblk0) Already info OK. 0C"));
}

TEST_F(SdCard, FormatReportsSuccessOnlyWhenItFormatted) {
  // mkfsRuns separates a format refused before the tool ran (0) from one where the tool ran and
  // failed (1).
  struct Row {
    const char* name;
    std::optional<CardSetup> card;
    bool busy;
    int slot;
    int mkfsRuns;
  };
  CardSetup protectedCard;
  protectedCard.writeProtected = true;
  const Row rows[] = {
      {"a slot that does not exist", CardSetup{}, false, 1, 0},
      {"no card", std::nullopt, false, 0, 0},
      {"the card stays busy", CardSetup{}, true, 0, 0},
      {"the format tool fails", protectedCard, false, 0, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    int status = Start(r.card).sd1Status;
    uint8_t type = r.card ? PartitionType(B()) : 0;
    // Comes after Start because Start builds a new board, and the busy state belongs to that
    // board.
    if (r.busy) B().SetCardBusy(true);
    EXPECT_EQ(driver_->Format(r.slot), 0);
    EXPECT_EQ(CountLines(B().Journal("tool"), "mkfs.fat"), r.mkfsRuns);
    // A failed format leaves the status as the start-up report gave it.
    EXPECT_EQ(driver_->GetSDStatus(0), status);
    if (r.card) {
      EXPECT_EQ(PartitionType(B()), type) << "the partition table is not touched";
    }
    driver_.reset();
  }
}

TEST_F(SdCard, FormatOfAWholeDiskCardLeavesItsFirstSector) {
  CardSetup c;
  // With no partition table the first sector belongs to the file system itself, so writing a
  // partition type at byte 450 would damage it.
  c.partitioned = false;
  c.clusterKB = 16;
  ASSERT_EQ(Start(c).sd1Status, 5);
  std::string before;
  bb::board::sim::ReadFile(B().Path("/dev/mmcblk0"), &before);
  EXPECT_EQ(driver_->Format(0), 1);
  EXPECT_EQ(CountLines(B().Journal("tool"), "mkfs.fat -I -v -n KT-71A -s64 -F32 /dev/mmcblk0"), 1);
  std::string after;
  bb::board::sim::ReadFile(B().Path("/dev/mmcblk0"), &after);
  EXPECT_EQ(after, before);
  EXPECT_TRUE(log_.Has("MMCBLOCK(/dev/mmcblk0p1) file is not exist. No Partition Info."));
}

TEST_F(SdCard, ABusyUnmountIsRetriedWithTheHoldersLogged) {
  ASSERT_EQ(Start(CardSetup{}).sd1Status, 1);
  B().SetCardBusy(true);
  // The holder lets go after the third refusal.
  std::thread holder([&] {
    // Umount blocks the test's own thread, so the card is released from this one. If three
    // refusals never come, the wait ends after 10 s and the card is released anyway.
    bbtest::Eventually([&] { return CountLines(B().Journal("umount"), "busy") >= 3; }, 10000);
    B().SetCardBusy(false);
  });
  EXPECT_EQ(driver_->Umount(0), 1);
  // Reached even if Umount failed, as EXPECT does not leave the test; destroying a thread that was
  // not joined would end the program.
  holder.join();
  auto umounts = B().Journal("umount");
  // At least three, not exactly: more refusals can fit in before the holder notices the third.
  EXPECT_GE(CountLines(umounts, "busy"), 3);
  // A successful unmount is journalled as the bare target, without the busy mark.
  EXPECT_EQ(umounts.back(), "/mnt/mmc");
  EXPECT_GE(CountLines(B().Journal("tool"), "fuser -m /mnt/mmc"), 3);
  EXPECT_TRUE(B().Mounts().empty());
  EXPECT_TRUE(log_.Has("umount retry[3]"));

  // Held for good: eleven tries, then the failure.
  ASSERT_EQ(driver_->Mount(0), 1);
  B().SetCardBusy(true);
  // The journal still holds the refusals of the first half, so the eleven tries are counted as a
  // difference.
  int before = CountLines(B().Journal("umount"), "busy");
  EXPECT_EQ(driver_->Umount(0), 0);
  EXPECT_EQ(CountLines(B().Journal("umount"), "busy") - before, 11);
  EXPECT_TRUE(log_.Has("Fail, umount(11)."));
  EXPECT_EQ(B().Mounts().size(), 1u);
}

}  // namespace
