// The seam's calls against the simulated board.
#include <gtest/gtest.h>
#include <linux/i2c.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>

#include "board/board.h"
#include "board/board_sim_internal.h"
#include "sim/temp_board.h"
#include "support/child.h"

namespace {

using bb::sim::TempBoard;

// Path() works on the text of a device path, so most paths here need not exist. The one folder
// that must exist is the runtime folder, which stat() looks up on the host.
TEST(BoardSeam, PathsMapBelowTheRoot) {
  TempBoard board;
  const std::string& r = board.root();
  EXPECT_EQ(bb::board::Root(), r);
  EXPECT_EQ(bb::board::Path("/mnt/mmc/INF/a.avi"), r + "/mnt/mmc/INF/a.avi");
  EXPECT_EQ(bb::board::Path("/sys/class/gpio/export"), r + "/sys/class/gpio/export");
  // Without a leading slash the path comes back unchanged, with no root put in front.
  EXPECT_EQ(bb::board::Path("relative/x"), "relative/x");
  // No path leads out of the board: ".." stops at its root, as at "/".
  EXPECT_EQ(bb::board::Path("/mnt/mmc/../../../etc/passwd"), r + "/etc/passwd");
  // The cut-off climb keeps the slash, so the result is the root plus "/" and not the bare root.
  // In the next case "." and the doubled slash vanish, while the trailing slash stays.
  EXPECT_EQ(bb::board::Path("/.."), r + "/");
  EXPECT_EQ(bb::board::Path("/mnt/./mmc//INF/"), r + "/mnt/mmc/INF/");
  EXPECT_EQ(bb::board::Path(""), "");
  struct stat st;
  ASSERT_EQ(::stat(bb::board::RuntimeDir().c_str(), &st), 0);
  // The mask drops the file type bits from st_mode, leaving the permissions: the owner alone may
  // enter.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(BoardSeam, CommandsAndArgumentsGetTheBoardsPaths) {
  // MapCommand takes the root as an argument and rewrites text, so this root need not exist and no
  // board is set up.
  const std::string r = "/b/root";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"echo 0 > /sys/x/enable", "echo 0 > /b/root/sys/x/enable"},
      {"echo 0 >/sys/x", "echo 0 >/b/root/sys/x"},
      {"dd if=/mnt/mmc/f.bin of=/dev/nanda bs=4096", "dd if=/b/root/mnt/mmc/f.bin of=/b/root/dev/nanda bs=4096"},
      {"rm -rf /mnt/mmc/PARK;sync", "rm -rf /b/root/mnt/mmc/PARK;sync"},
      {"stty -F '/dev/ttyS4' -echo", "stty -F '/b/root/dev/ttyS4' -echo"},
      {"/etc/init.d/S01app restart", "/b/root/etc/init.d/S01app restart"},
      {"cd / && ls", "cd /b/root/ && ls"},
      {"awk '/mmcblk/ {print $1}'", "awk '/mmcblk/ {print $1}'"},  // a pattern, not a path
      {"wget http://host/usr/x", "wget http://host/usr/x"},       // inside a word
      {"cat /b/root/etc/hostname", "cat /b/root/etc/hostname"},   // already the board's
      {"mkfs.fat -n KT-71A /dev/mmcblk0p1", "mkfs.fat -n KT-71A /b/root/dev/mmcblk0p1"},
      {"rm -rf /mnt/mmc/../../..", "rm -rf /b/root/"},                 // never above the root
      {"cat /../etc/hostname", "cat /b/root/etc/hostname"},
      {"cat /b/root/../../etc/passwd", "cat /b/root/etc/passwd"},
  };
  for (const auto& c : cases) EXPECT_EQ(bb::board::detail::MapCommand(r, c.in), c.out) << c.in;
}

TEST(BoardSeam, NodesHoldTheLastValueAndAreNeverCreated) {
  TempBoard board;
  const std::string node = "/sys/devices/platform/pmic-watchdog/interval";
  EXPECT_EQ(bb::board::WriteNode(node, 20), 0);
  EXPECT_EQ(bb::board::WriteNode(node, 5), 0);
  // Writing "5" over "20" without first emptying the file would change one byte and leave "50".
  EXPECT_EQ(board->Node(node), "5");  // not "50"
  std::string text;
  EXPECT_EQ(bb::board::ReadNode(node, &text), 0);
  EXPECT_EQ(text, "5");
  // The node keeps the last value, whereas the harness's record keeps both writes in order.
  EXPECT_EQ(board->NodeWrites(node), (std::vector<std::string>{"20", "5"}));

  errno = 0;
  EXPECT_EQ(bb::board::WriteNode("/sys/devices/platform/pmic-watchdog/nothing", "1"), -1);
  EXPECT_EQ(errno, ENOENT);
  // The failed write must leave no file behind, as an open with O_CREAT would.
  EXPECT_FALSE(board->HasNode("/sys/devices/platform/pmic-watchdog/nothing"));
  EXPECT_EQ(bb::board::ReadNode("/sys/nothing", &text), -1);
}

TEST(BoardSeam, TheWallClockIsSharedByTheBoardsPrograms) {
  TempBoard board;
  const int64_t t = 1700000000LL * 1000000;
  // The time goes in here and is read back by another process, so it must be kept outside this
  // one's memory. 1700000000 s after the epoch is 2023-11-14 22:13:20 UTC, the text expected in
  // the journal.
  ASSERT_EQ(bb::board::SetWallClockUs(t), 0);
  auto r = bbtest::Run({bbtest::TestTool("seam_tool"), "clock-get"}, {{"BB_SIM_ROOT", board.root()}});
  ASSERT_EQ(r.code(), 0);
  // The clock may run on while the child starts, so up to five seconds of difference pass.
  EXPECT_LT(std::llabs(std::stoll(r.out) - t), 5 * 1000000LL);
  EXPECT_EQ(board->Journal("clock"), (std::vector<std::string>{"set 2023-11-14T22:13:20.000Z"}));
}

// A register write, then a read with the register pointer.
int WriteRegs(int bus, int addr, std::vector<uint8_t> bytes) {
  // The first byte is the register number and the rest are values for it and the registers after
  // it. The vector is taken by value because the message needs a pointer to bytes that are not
  // const. Success returns the number of messages, here 1.
  struct i2c_msg m = {static_cast<__u16>(addr), 0, static_cast<__u16>(bytes.size()), bytes.data()};
  return bb::board::I2cTransfer(bus, &m, 1);
}
int ReadRegs(int bus, int addr, uint8_t reg, uint8_t* out, int n) {
  // The first message sets the register pointer and the second, marked I2C_M_RD, reads n bytes
  // from there on. Both go in one transfer, so success returns 2, not the number of bytes.
  struct i2c_msg m[2] = {{static_cast<__u16>(addr), 0, 1, &reg},
                         {static_cast<__u16>(addr), I2C_M_RD, static_cast<__u16>(n), out}};
  return bb::board::I2cTransfer(bus, m, 2);
}

TEST(BoardSeam, I2cTransfersAreAnsweredByTheBoardsChips) {
  TempBoard board;
  // The list fills registers from 0 up, which is why reading register 0x00 below gives 0xFA.
  ASSERT_EQ(board->AddI2cChip(3, 0x18, "regfile", {0xFA}), 0);
  EXPECT_EQ(WriteRegs(3, 0x18, {0x14, 0xB6, 0x01}), 1);
  EXPECT_EQ(board->I2cRegisters(3, 0x18, 0x14, 2), (std::vector<uint8_t>{0xB6, 0x01}));
  uint8_t got[3] = {};
  // The read starts one register early, at 0x13, so the values written to 0x14 and 0x15 land in
  // got[1] and got[2]. This shows that the pointer moves on with each byte.
  EXPECT_EQ(ReadRegs(3, 0x18, 0x13, got, 3), 2);
  EXPECT_EQ(got[1], 0xB6);
  EXPECT_EQ(got[2], 0x01);
  EXPECT_EQ(ReadRegs(3, 0x18, 0x00, got, 1), 2);
  EXPECT_EQ(got[0], 0xFA);
  // The harness changes a register between two reads.
  ASSERT_EQ(board->SetI2cRegisters(3, 0x18, 0x02, {0x40}), 0);
  EXPECT_EQ(ReadRegs(3, 0x18, 0x02, got, 1), 2);
  EXPECT_EQ(got[0], 0x40);
  // Only writes are journaled.
  EXPECT_EQ(board->Journal("i2c"), (std::vector<std::string>{"3 0x18 w 14 b6 01"}));

  struct Case {
    const char* name;
    int bus, addr, err;
  };
  // The error tells a missing bus from a missing chip: bus 2 exists but has nothing at 0x18, so it
  // answers like the empty address on bus 3.
  const Case fails[] = {
      {"no chip at the address", 3, 0x19, EREMOTEIO},
      {"no such bus", 5, 0x18, ENOENT},
      {"the chip is on another bus", 2, 0x18, EREMOTEIO},
  };
  for (const auto& c : fails) {
    errno = 0;
    EXPECT_EQ(ReadRegs(c.bus, c.addr, 0, got, 1), -1) << c.name;
    EXPECT_EQ(errno, c.err) << c.name;
  }
  // Ten-bit addressing is refused even though a chip sits at 0x18, and so is a transfer of zero
  // messages.
  struct i2c_msg ten = {0x18, I2C_M_TEN, 1, got};
  EXPECT_EQ(bb::board::I2cTransfer(3, &ten, 1), -1);
  EXPECT_EQ(bb::board::I2cTransfer(3, &ten, 0), -1);
}

TEST(BoardSeam, MountUmountAndStatfsActOnTheCard) {
  TempBoard board;
  struct statfs fs;
  ASSERT_EQ(bb::board::Statfs("/mnt/mmc", &fs), 0);
  EXPECT_NE(fs.f_type, 0x4D44) << "an unmounted mount point is no FAT file system";
  EXPECT_FALSE(board->HasNode("/mnt/mmc/CONFIG"));

  ASSERT_EQ(bb::board::Mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, ""), 0);
  EXPECT_TRUE(board->HasNode("/mnt/mmc/CONFIG"));
  ASSERT_EQ(bb::board::Statfs("/mnt/mmc", &fs), 0);
  EXPECT_EQ(fs.f_type, 0x4D44);
  EXPECT_EQ(fs.f_bsize, 32 * 1024);
  // One MB holds 32 clusters of 32 KB, so the card has 32768 * 32 = 1048576 of them.
  EXPECT_EQ(fs.f_blocks, 32768u * 32);  // 32768 MB in 32 KB clusters
  fsblkcnt_t before = fs.f_bavail;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Statfs counts the free clusters.
  std::ofstream(bb::board::Path("/mnt/mmc/CONFIG/a.bin")) << std::string(100 * 1024, 'x');
  ASSERT_EQ(bb::board::Statfs("/mnt/mmc/CONFIG", &fs), 0);
  // 100 / 32 is 3.125, rounded up to 4, because a partly filled cluster counts as used.
  EXPECT_EQ(before - fs.f_bavail, 4u);  // 100 KB take four clusters

  errno = 0;
  EXPECT_EQ(bb::board::Mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, ""), -1);
  EXPECT_EQ(errno, EBUSY);
  board->SetCardBusy(true);
  EXPECT_EQ(bb::board::Umount("/mnt/mmc"), -1);
  EXPECT_EQ(errno, EBUSY);
  board->SetCardBusy(false);
  EXPECT_EQ(bb::board::Umount("/mnt/mmc"), 0);
  EXPECT_FALSE(board->HasNode("/mnt/mmc/CONFIG"));
  EXPECT_EQ(bb::board::Umount("/mnt/mmc"), -1);
  EXPECT_EQ(errno, EINVAL);

  struct Case {
    const char* name;
    const char *source, *target, *type;
    unsigned long flags;
    int err;
  };
  const Case fails[] = {
      {"a type the card does not have", "/dev/mmcblk0p1", "/mnt/mmc", "ext4", 0, EINVAL},
      {"no such device", "/dev/mmcblk1p1", "/mnt/mmc", "vfat", 0, ENOENT},
      {"not the card", "/dev/nanda", "/mnt/mmc", "vfat", 0, ENOTBLK},
      {"another mount point", "/dev/mmcblk0p1", "/mnt/userdata", "vfat", 0, EINVAL},
  };
  // The card is unmounted at this point, so the errors come from the arguments and not from a
  // mount already in place.
  for (const auto& c : fails) {
    errno = 0;
    EXPECT_EQ(bb::board::Mount(c.source, c.target, c.type, c.flags, ""), -1) << c.name;
    EXPECT_EQ(errno, c.err) << c.name;
  }
  // The 2 are the first mount and the one refused with EBUSY; the four cases above make it 6.
  // Refused mounts are journaled too.
  EXPECT_EQ(board->Journal("mount").size(), 2u + std::size(fails));
  EXPECT_NE(board->Journal("mount").back().find("failed"), std::string::npos);

  // Read-only: the options say so, as the kernel's table does.
  ASSERT_EQ(bb::board::Mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", MS_NOSUID | MS_NODEV | MS_RDONLY, ""), 0);
  ASSERT_EQ(board->Mounts().size(), 1u);
  // The text has its own order: "ro" comes first although MS_RDONLY is the last flag given.
  EXPECT_EQ(board->Mounts()[0].options, "ro,nosuid,nodev");
}

TEST(BoardSeam, CardEventsArriveAsKernelUevents) {
  TempBoard board;
  // The socket must be open before the card moves, so that the events have a receiver. They wait
  // in it until the loop below reads them.
  int fd = bb::board::OpenUeventSocket(0x11);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(board->RemoveCard(), 0);
  ASSERT_EQ(board->InsertCard({}), 0);
  char buf[4096];
  std::vector<std::string> heads;
  std::vector<std::string> seqnums;
  // Two card changes give four messages, one for the disk and one for its partition each time.
  for (int i = 0; i < 4; ++i) {
    ssize_t n = bb::board::ReceiveUevent(fd, buf, sizeof buf);
    ASSERT_GT(n, 0);
    heads.push_back(buf);  // the text up to the first NUL
    std::string all(buf, static_cast<size_t>(n));
    // The explicit length of 16 keeps the NUL in the searched text, so the value must end right
    // after "block".
    EXPECT_NE(all.find(std::string("SUBSYSTEM=block\0", 16)), std::string::npos);
    seqnums.push_back(all.substr(all.find("SEQNUM=")));
  }
  const std::string disk = "/devices/platform/soc/sdc0/mmc_host/mmc0/mmc0:0001/block/mmcblk0";
  // On removal the partition goes before its disk; on insertion the disk comes first.
  EXPECT_EQ(heads, (std::vector<std::string>{"remove@" + disk + "/mmcblk0p1", "remove@" + disk, "add@" + disk,
                                             "add@" + disk + "/mmcblk0p1"}));
  EXPECT_LT(seqnums[0], seqnums[1]);
  EXPECT_TRUE(board->HasNode("/dev/mmcblk0p1"));
  EXPECT_EQ(board->Node("/sys/devices/platform/soc/sdc0/sunxi_insert"), "inserted");

  // A message that does not fit is refused whole, and one that just fits
  // is terminated.
  std::string big(5000, 'a'), full(4096, 'c'), fits(4095, 'b');
  struct sockaddr_un to = {};
  to.sun_family = AF_UNIX;
  std::string path = bb::board::RuntimeDir() + "/uevent.sock";
  std::memcpy(to.sun_path, path.c_str(), path.size() + 1);
  int s = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  // The messages are queued in this order, and a refused one is still taken off the queue, so each
  // receive below meets the next.
  for (const std::string* m : {&big, &full, &fits}) {
    ASSERT_EQ(::sendto(s, m->data(), m->size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(m->size()));
  }
  ::close(s);
  errno = 0;
  EXPECT_EQ(bb::board::ReceiveUevent(fd, buf, sizeof buf), -1);
  EXPECT_EQ(errno, EMSGSIZE);
  EXPECT_EQ(bb::board::ReceiveUevent(fd, buf, sizeof buf), -1) << "no room for the terminator";
  // The filler shows that the NUL at buf[4095] was written by the call and is no leftover. The
  // returned 4095 does not count it.
  std::memset(buf, 'z', sizeof buf);
  EXPECT_EQ(bb::board::ReceiveUevent(fd, buf, sizeof buf), 4095);
  EXPECT_EQ(buf[4095], '\0');
  ::close(fd);
}

TEST(BoardSeam, ToolsRunWithAndWithoutAShell) {
  TempBoard board;
  EXPECT_EQ(bb::board::Run({"hostname"}), 0);
  EXPECT_EQ(bb::board::Run({"mount.exfat", "/dev/mmcblk0p1", "/mnt/mmc"}), 1);  // the card is FAT
  pid_t pid = bb::board::Spawn({"sleep", "5"});
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGTERM);
  EXPECT_TRUE(WIFSIGNALED(bbtest::Wait(pid, 3000)));

  FILE* w = bb::board::Popen("cat > /tmp/out.txt", "w");
  ASSERT_NE(w, nullptr);
  std::fputs("to the board\n", w);
  // Pclose closes the pipe, which ends cat's input, and waits for it to finish; the file is
  // complete before Node reads it.
  EXPECT_EQ(bb::board::Pclose(w), 0);
  EXPECT_EQ(board->Node("/tmp/out.txt"), "to the board");
  EXPECT_EQ(bb::board::Popen("x", "q"), nullptr);
  EXPECT_EQ(WEXITSTATUS(bb::board::System("exit 3")), 3);
  // Every run is journaled with the device's paths.
  auto tools = board->Journal("tool");
  EXPECT_EQ(tools.front(), "hostname");
  // The shell handles the redirection, so the entry is "cat" without the file. The later "exit 3"
  // is a shell builtin and adds no entry.
  EXPECT_EQ(tools.back(), "cat");
}

}  // namespace
