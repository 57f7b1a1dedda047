// The simulated board: its root, its inputs, its tools, its serial lines
// and the boardsim command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "board/board.h"
#include "sim/serial_line.h"
#include "sim/sound_board.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/text.h"

namespace {

using bb::sim::Board;
using bb::sim::TempBoard;

// stat follows symbolic links, so a link to a directory counts, and a path that does not exist
// gives false.
bool IsDir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(SimBoard, ANewBoardHasTheDevicesLayout) {
  TempBoard board;
  Board& b = board.board();
  struct Node {
    const char* path;
    const char* value;
  };
  // The inputs at rest: 1549 is the supply at 12.0 V, acc_raw "0" is ACC on, the temperature is in
  // thousandths of a degree, and a key's GPIO reads 1 while it is not pressed.
  const Node nodes[] = {
      {"/sys/devices/platform/gpadc_iio/gp1data", "1549"},
      {"/sys/devices/platform/soc/gpiokey/acc_raw", "0"},
      {"/sys/devices/virtual/thermal/thermal_zone0/temp", "45000"},
      {"/sys/devices/platform/soc/sdc0/sunxi_insert", "inserted"},
      {"/sys/block/mmcblk0/device/csd", "400e00325b5900003b377f800a404000"},
      {"/sys/class/gpio/gpio200/value", "1"},
      {"/sys/class/gpio/gpio363/direction", "in"},
      {"/sys/devices/platform/pmic-watchdog/refresh", ""},
      {"/sys/devices/platform/led_dimming/mode", ""},
      {"/sys/devices/platform/n5/status0", "00"},
      {"/etc/hostname", "KT-71A"},
      {"/proc/mounts", ""},
  };
  for (const auto& n : nodes) {
    // Checked apart from the value, so that a missing node cannot pass for one of those expected
    // to be empty.
    EXPECT_TRUE(b.HasNode(n.path)) << n.path;
    EXPECT_EQ(b.Node(n.path), n.value) << n.path;
  }
  for (const char* d : {"/mnt/mmc1", "/mnt/userdata", "/mnt/blackbox/res/tavenor_wifi_no_lcd", "/tmp",
                        "/dev", "/sys/kernel/debug/mmc0"}) {
    EXPECT_TRUE(IsDir(b.Path(d))) << d;
  }
  for (const char* tool : {"/bin/reboot", "/bin/mkfs.fat", "/bin/aplay", "/usr/bin/aplay",
                           "/etc/init.d/S01app", "/mnt/blackbox/bin/alsa_init.sh", "/bin/cat"}) {
    EXPECT_EQ(::access(b.Path(tool).c_str(), X_OK), 0) << tool;
  }
  // The MBR of the card: a FAT32 partition.
  std::string mbr;
  ASSERT_TRUE(bb::board::sim::ReadFile(b.Path("/dev/mmcblk0"), &mbr));
  ASSERT_EQ(mbr.size(), 512u);
  // The partition table starts at byte 446 and an entry's type is its fifth byte, hence 450. 0x0B
  // is the type for FAT32.
  EXPECT_EQ(static_cast<uint8_t>(mbr[450]), 0x0B);
  // The first byte of the 0x55 0xAA signature that ends a boot sector.
  EXPECT_EQ(static_cast<uint8_t>(mbr[510]), 0x55);
  // The card holds an empty CONFIG folder; /mnt/mmc shows it once mounted.
  EXPECT_TRUE(IsDir(b.CardPath("CONFIG")));
  EXPECT_FALSE(b.HasNode("/mnt/mmc/CONFIG"));
  ASSERT_EQ(b.MountCard(), 0);
  EXPECT_TRUE(IsDir(b.Path("/mnt/mmc/CONFIG")));
  EXPECT_TRUE(b.Journal().empty()) << "the harness's acts are not the board's";
}

TEST(SimBoard, CreateNeverRemovesWhatIsNotABoard) {
  TempBoard board(bb::sim::BoardOptions{}, false);
  std::string error;
  std::string other = board.root() + "/tmp/not-a-board";
  ::mkdir(other.c_str(), 0755);
  std::ofstream(other + "/precious") << "keep";
  // The third argument forces the creation, and even then a folder that is not a board is refused
  // with its files left in place. The root directory and relative paths are refused the same way.
  EXPECT_FALSE(Board::Create(other, {}, true, &error));
  EXPECT_NE(error.find("not a board root"), std::string::npos) << error;
  EXPECT_EQ(::access((other + "/precious").c_str(), F_OK), 0);
  EXPECT_FALSE(Board::Create("/", {}, true, &error));
  EXPECT_FALSE(Board::Create("relative", {}, true, &error));
  EXPECT_FALSE(Board::Create(board.root(), {}, false, &error)) << "a board is replaced only when forced";
  // Forced, a board is made anew: its journal is empty again.
  bb::board::sim::Journal(board.root(), "tool", "x");
  // The entry journalled just before gives the next check its meaning: an old board that was
  // merely kept would still hold it.
  EXPECT_TRUE(Board::Create(board.root(), {}, true, &error)) << error;
  EXPECT_TRUE(board->Journal().empty());
}

TEST(SimBoard, InputsAreWrittenAsTheKernelShowsThem) {
  TempBoard board;
  Board& b = board.board();
  ASSERT_EQ(b.SetAdc(1, 697), 0);
  ASSERT_EQ(b.SetTemperatureMilliC(0, 96000), 0);
  // Both ACC and the keys are active low: ACC off reads "1" and a pressed key reads 0.
  ASSERT_EQ(b.SetAcc(false), 0);
  ASSERT_EQ(b.SetKey(bb::sim::kKeyMic, true), 0);
  EXPECT_EQ(b.Node("/sys/devices/platform/gpadc_iio/gp1data"), "697");
  EXPECT_EQ(b.Node("/sys/devices/virtual/thermal/thermal_zone0/temp"), "96000");
  EXPECT_EQ(b.Node("/sys/devices/platform/soc/gpiokey/acc_raw"), "1");
  EXPECT_EQ(b.Gpio(199), 0);
  // A press includes its release, so the GPIO is back at 1 by the time the call returns.
  ASSERT_EQ(b.PressKey(bb::sim::kKeyEvent, 10), 0);
  EXPECT_EQ(b.Gpio(200), 1);
  // An ADC channel or a GPIO the board does not have is reported as -1.
  EXPECT_EQ(b.SetAdc(4, 1), -1);
  EXPECT_EQ(b.SetGpioInput(77, 1), -1);
}

TEST(SimBoard, TheCardToolsActOnTheCard) {
  TempBoard board;
  Board& b = board.board();
  std::ofstream(b.CardPath("CONFIG/old.txt")) << "x";
  using bb::board::Run;
  // mkfs.fat refuses a mounted card, then formats it and empties it.
  ASSERT_EQ(b.MountCard(), 0);
  // The options are given joined here, as in -s64, and apart in the run below. The simulated tool
  // has to take both spellings.
  EXPECT_EQ(Run({"mkfs.fat", "-n", "KT-71A", "-s64", "-F32", "/dev/mmcblk0p1"}), 1);
  EXPECT_EQ(::access(b.CardPath("CONFIG/old.txt").c_str(), F_OK), 0);
  ASSERT_EQ(Run({"umount", "/mnt/mmc"}), 0);
  ASSERT_EQ(Run({"mkfs.fat", "-I", "-v", "-n", "KT-71A", "-s", "32", "-F", "32", "/dev/mmcblk0p1"}), 0);
  // The 32 given with -s counts sectors of 512 bytes, which makes 16 KB.
  EXPECT_EQ(b.Card().clusterKB, 16);
  EXPECT_EQ(b.Card().label, "KT-71A");
  EXPECT_FALSE(IsDir(b.CardPath("CONFIG")));
  EXPECT_EQ(Run({"mkfs.fat", "/dev/nanda"}), 1);

  // An exFAT card mounts only through mount.exfat, as a FUSE file system.
  b.RemoveCard();
  bb::sim::CardSetup exfat;
  exfat.fs = "exfat";
  b.InsertCard(exfat);
  // 32 is the exit code by which mount reports that the mount failed.
  EXPECT_EQ(Run({"mount", "-t", "vfat", "/dev/mmcblk0p1", "/mnt/mmc"}), 32);
  ASSERT_EQ(Run({"mount.exfat", "-o", "nonempty", "/dev/mmcblk0p1", "/mnt/mmc"}), 0);
  struct statfs fs;
  ASSERT_EQ(bb::board::Statfs("/mnt/mmc", &fs), 0);
  // The number that statfs gives as the type of a FUSE file system on Linux.
  EXPECT_EQ(fs.f_type, 0x65735546);
  // fuser answers only while the card is busy.
  EXPECT_EQ(Run({"fuser", "-m", "/mnt/mmc"}), 1);
  b.SetCardBusy(true);
  EXPECT_EQ(Run({"fuser", "-m", "/mnt/mmc"}), 0);

  auto tools = b.Journal("tool");
  // A refused run is journalled as well, so the first entry is the mkfs.fat that failed on the
  // mounted card. The "card" entries below list only the format that took place.
  EXPECT_EQ(tools.front(), "mkfs.fat -n KT-71A -s64 -F32 /dev/mmcblk0p1");
  EXPECT_EQ(b.Journal("card"), (std::vector<std::string>{"formatted vfat, 16 KB clusters, label KT-71A"}));
}

TEST(SimBoard, TheOtherToolsKeepTheirState) {
  TempBoard board;
  Board& b = board.board();
  using bb::board::Run;
  // dd writes a board device in place.
  std::ofstream(b.Path("/dev/nanda")) << std::string(8, 'n');
  std::ofstream(b.Path("/mnt/userdata/img")) << "ABCDEFGH";
  // In blocks of 2 bytes, skip=1 starts the input at "C", count=2 takes "CDEF", and seek=1 puts it
  // at byte 2 of the device. The last two bytes stay "nn": the device is a plain file here and
  // must not be cut off after the copy.
  EXPECT_EQ(Run({"dd", "if=/mnt/userdata/img", "of=/dev/nanda", "bs=2", "skip=1", "seek=1", "count=2"}), 0);
  EXPECT_EQ(b.Node("/dev/nanda"), "nnCDEFnn");
  EXPECT_EQ(Run({"dd", "if=/mnt/userdata/none", "of=/dev/nanda"}), 1);
  // The mixer keeps what amixer sets.
  EXPECT_EQ(bb::board::System("amixer -c 0 sset 'SPXMIX Mixer Mic1',0 on"), 0);
  // The shell removes the quotes, so the control's name and the ",0" after them arrive as one
  // argument, and that is the key.
  EXPECT_EQ(b.Mixer()["SPXMIX Mixer Mic1,0"], "on");
  // The access point: iwgetid names it while it runs; the key never
  // reaches the journal.
  EXPECT_NE(Run({"iwgetid", "-r"}), 0);
  EXPECT_EQ(bb::board::System("control_ap start 192.168.1 \"KT-71A_A1B2C3\" secretkey"), 0);
  FILE* f = bb::board::Popen("iwgetid -r", "r");
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  bb::board::Pclose(f);
  EXPECT_STREQ(line, "KT-71A_A1B2C3\n");
  for (const auto& l : b.Journal()) EXPECT_EQ(l.find("secretkey"), std::string::npos) << l;
  // aplay needs the file and takes the sound's time.
  EXPECT_EQ(Run({"aplay", "-t", "wav", "/mnt/blackbox/none.wav"}), 1);
  std::ofstream(b.Path("/mnt/blackbox/p.wav")) << bb::sim::MakeWav(0.1, 16000, 2);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run({"/usr/bin/aplay", "-twav", "/mnt/blackbox/p.wav"}), 0);
  // The sound lasts 0.1 s. The bound is 10 ms below that, so that a small difference in timing
  // does not fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
  // The platform's scripts only leave their run in the journal.
  EXPECT_EQ(bb::board::System("/etc/init.d/S01app restart && /mnt/blackbox/bin/alsa_init.sh && fbclear /dev/fb0 0"), 0);
  auto tools = b.Journal("tool");
  // The three runs are the last three entries in order, and a script is journalled by its file
  // name without the folder. The && chain would have stopped at the first one that failed.
  EXPECT_EQ(tools[tools.size() - 3], "S01app restart");
  EXPECT_EQ(tools.back(), "fbclear /dev/fb0 0");
}

TEST(SimBoard, TheGpsLineCarriesOneSentencePerRead) {
  TempBoard board;
  bb::sim::SerialLine line(board.root());
  ASSERT_TRUE(line.ok());
  // O_NOCTTY keeps the line from becoming the controlling terminal of the test process.
  int fd = ::open(bb::board::Path("/dev/ttyS4").c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(line.Send("$GPRMC,000000.00,V,,,,,,,,,,N*48"), 0);
  ASSERT_EQ(line.Send("$TPS,450"), 0);
  char buf[4096];
  // Both sentences are sent before this read and would fit in the buffer, yet it must return the
  // first one alone. Send adds the CR and LF.
  ssize_t n = ::read(fd, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), "$GPRMC,000000.00,V,,,,,,,,,,N*48\r\n");
  n = ::read(fd, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), "$TPS,450\r\n");
  // What the program sends (a binary cold-start frame) arrives unchanged.
  const std::string frame("\xB5\x62\x06\x04\x04\x00\xFF\x87\x02\x00\x96\xF9", 12);
  ASSERT_EQ(::write(fd, frame.data(), frame.size()), 12);
  // The line picks the bytes up in its own time, so this polls for up to 200 x 5 ms, one second.
  for (int i = 0; i < 200 && line.Received().size() < 12; ++i) ::usleep(5000);
  EXPECT_EQ(line.Received(), frame);
  ::close(fd);
}

TEST(SimBoard, SerialLinesServeOtherDevicesWithAPeerAnswering) {
  TempBoard board;
  // Two lines at once, each with a peer that answers every piece it gets.
  bb::sim::SerialLine obd(board.root(), "/dev/ttyAMA1");
  bb::sim::SerialLine micom(board.root(), "/dev/ttyAMA2");
  ASSERT_TRUE(obd.ok() && micom.ok());
  // The answer is cut at the CR because Send adds a line ending of its own. "OBD+INF+VER?\r\n"
  // comes back as "ANSWER=OBD+INF+VER?\r\n".
  obd.SetPeer([&](const std::string& bytes) { obd.Send("ANSWER=" + bytes.substr(0, bytes.find('\r'))); });
  // Reversing the bytes tells an answer from a mere echo. SendRaw adds no line ending, so exactly
  // as many bytes come back as were sent.
  micom.SetPeer([&](const std::string& bytes) { micom.SendRaw(std::string(bytes.rbegin(), bytes.rend())); });

  int fd = ::open(board->Path("/dev/ttyAMA2").c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  struct termios raw = {};
  ASSERT_EQ(::tcgetattr(fd, &raw), 0);
  ::cfmakeraw(&raw);
  // The read waits for all 4 bytes of the answer. VTIME counts tenths of a second, so once a first
  // byte is in, a gap of 1 s ends the wait.
  raw.c_cc[VMIN] = 4;
  raw.c_cc[VTIME] = 10;
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &raw), 0);
  const std::string frame("\x01\x02\x00\x0D", 4);  // a CR passes as it is in raw mode
  ASSERT_EQ(::write(fd, frame.data(), frame.size()), 4);
  char buf[64];
  ASSERT_EQ(::read(fd, buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), std::string(frame.rbegin(), frame.rend()));
  ::close(fd);

  fd = ::open(board->Path("/dev/ttyAMA1").c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "OBD+INF+VER?\r\n", 14), 14);
  ssize_t n = ::read(fd, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "ANSWER=OBD+INF+VER?\r\n");
  ::close(fd);
  std::string tx;
  // The .tx file keeps what the program wrote to the line, byte for byte and with the zero, but
  // not the peer's answers.
  ASSERT_TRUE(bb::board::sim::ReadFile(board.root() + "/sim/ttyAMA2.tx", &tx));
  EXPECT_EQ(tx, frame);
}

TEST(SimBoard, BoardsimCreatesShowsAndSetsABoard) {
  TempBoard scratch(bb::sim::BoardOptions{}, false);
  const std::string root = scratch.root() + "/tmp/demo";
  const std::string bs = bbtest::Program("boardsim");
  // Takes the arguments by value, because the program and its --root are put in front of them.
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {bs, "--root", root});
    return bbtest::Run(args, {{"BB_SIM_ROOT", ""}});
  };
  ASSERT_EQ(bbtest::Run({bs, "create", root, "--card-size", "8192", "--cluster", "16"}).code(), 0);
  // Opened on the folder that the separate process made, so each check below sees what boardsim
  // left in the files.
  Board b(root);
  EXPECT_EQ(b.Card().sizeMB, 8192);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string path, value;
  };
  // The cases run in order on one board and build on each other: the wifi key is held down before
  // the timed press lets it go, and the card is removed before another goes in. Code 2 is for a
  // command line that makes no sense, 1 for a sound one that the board cannot carry out.
  const Case cases[] = {
      {{"adc", "1", "1409"}, 0, "/sys/devices/platform/gpadc_iio/gp1data", "1409"},
      {{"temp", "1", "71.5"}, 0, "/sys/devices/virtual/thermal/thermal_zone1/temp", "71500"},
      {{"acc", "off"}, 0, "/sys/devices/platform/soc/gpiokey/acc_raw", "1"},
      {{"key", "wifi", "down"}, 0, "/sys/class/gpio/gpio201/value", "0"},
      {{"key", "wifi", "20"}, 0, "/sys/class/gpio/gpio201/value", "1"},
      {{"gpio", "0", "0"}, 0, "/sys/class/gpio/gpio0/value", "0"},
      {{"node", "/sys/devices/platform/n5/status0", "07"}, 0, "/sys/devices/platform/n5/status0", "07"},
      {{"card", "remove"}, 0, "/sys/devices/platform/soc/sdc0/sunxi_insert", ""},
      {{"card", "insert", "--wp"}, 0, "/sys/block/mmcblk0/device/csd", "400e00325b5900003b377f800a401000"},
      {{"acc", "sideways"}, 2, "", ""},
      {{"adc", "9", "1"}, 1, "", ""},
      {{"frobnicate"}, 2, "", ""},
      {{"gps", "send", "$TPS,1"}, 1, "", ""},  // no line runs
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.code(), c.code) << c.args[0] << " " << r.err;
    // The failing cases name no node, so only their exit code is checked.
    if (!c.path.empty()) {
      EXPECT_EQ(b.Node(c.path), c.value) << c.args[0];
    }
  }
  // The value after the model fills register 0x00, which is what the first get reads back. A get
  // without a count reads one register.
  ASSERT_EQ(run({"i2c", "add", "3", "0x18", "regfile", "0xFA"}).code(), 0);
  ASSERT_EQ(run({"i2c", "set", "3", "0x18", "0x09", "0x02"}).code(), 0);
  EXPECT_EQ(run({"i2c", "get", "3", "0x18", "0x00", "1"}).out, "0xfa\n");
  EXPECT_EQ(run({"i2c", "get", "3", "0x18", "0x09"}).out, "0x02\n");
  EXPECT_EQ(run({"i2c", "add", "3", "0x19", "no-such-model"}).code(), 1);

  auto show = run({"show"});
  EXPECT_EQ(show.code(), 0);
  // Not the 8192 MB given at creation: the "card insert --wp" case put in a new card, which has
  // the default size.
  EXPECT_NE(show.out.find("card: vfat, 32768 MB"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("i2c: i2c-3 0x18 regfile"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("gps line: not running"), std::string::npos) << show.out;

  // The root may come from the environment; a folder that is no board is
  // refused.
  EXPECT_EQ(bbtest::Run({bs, "show"}, {{"BB_SIM_ROOT", root}}).code(), 0);
  // This folder lies inside a board but is not the root of one, and that is not enough.
  EXPECT_EQ(bbtest::Run({bs, "--root", scratch.root() + "/tmp", "show"}, {{"BB_SIM_ROOT", ""}}).code(), 1);
}

TEST(SimBoard, BoardsimRunsTheGpsLine) {
  TempBoard board(bb::sim::BoardOptions{}, false);
  const std::string bs = bbtest::Program("boardsim");
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t server = bbtest::Start({bs, "gps", "serve"}, {{"BB_SIM_ROOT", board.root()}}, out[1]);
  ::close(out[1]);
  char banner[256] = {};
  // Waits until the server has opened the line. The test has closed its own copy of the write end,
  // so a server that dies early gives 0 here rather than a read that never returns. One byte is
  // left for the terminating zero.
  ASSERT_GT(::read(out[0], banner, sizeof banner - 1), 0);  // the line is up
  EXPECT_NE(std::string(banner).find("/dev/ttyS4 -> /dev/pts/"), std::string::npos);
  // Non-blocking, so that a read finding nothing fails at once. The checks for silence below
  // depend on it.
  int fd = ::open(board->Path("/dev/ttyS4").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  auto send = [&](const std::string& kind, const std::string& what) {
    EXPECT_EQ(bbtest::Run({bs, "--root", board.root(), "gps", kind, what}, {{"BB_SIM_ROOT", ""}}).code(), 0);
  };
  // Collects pieces until the last byte is a newline. After 3 s it returns what it has, so a
  // failure shows the partial text.
  auto received = [&] {
    std::string got;
    bbtest::WaitFor([&] {
      char buf[256];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
      return !got.empty() && got.back() == '\n';
    }, 3000);
    return got;
  };
  // The receiver has no supply until GPIO 196 is driven high.
  send("send", "$TPS,812");
  // Time for a sentence to come through if the missing supply did not hold it back. The send
  // itself still exits with 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  char none[16];
  EXPECT_LT(::read(fd, none, sizeof none), 0) << "nothing without supply";
  ASSERT_EQ(board->SetNode("/sys/class/gpio/gpio196/value", "1\n"), 0);
  send("send", "$TPS,812");
  EXPECT_EQ(received(), "$TPS,812\r\n");
  // The checksum is the XOR of the characters after the $, 0x30 for this one. The $TPS sentence
  // above got none.
  send("send", "$GPGSA,A,3");
  EXPECT_EQ(received(), "$GPGSA,A,3*30\r\n") << "the checksum added";
  // Raw text goes out as given, without an added checksum or line ending. boardsim gets the
  // letters \r\n and turns them into CR and LF itself.
  send("raw", "$GPGSA,A,1*32$GPRMC,1,V*2C\\r\\n");
  EXPECT_EQ(received(), "$GPGSA,A,1*32$GPRMC,1,V*2C\r\n");
  // GPIO 196 is still high, so this shows that the mode alone cuts the supply.
  ASSERT_EQ(board->SetNode("/sys/devices/platform/kx_gpspwr/mode", "0\n"), 0);
  send("send", "$TPS,1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(::read(fd, none, sizeof none), 0) << "nothing with the PMIC's mode 0";
  ::close(fd);
  // The server is no program of the board: a reboot leaves it running.
  bb::board::sim::PowerCycle(board.root(), "reboot", true);
  // -1 means that the server has not exited within the 100 ms.
  EXPECT_EQ(bbtest::Wait(server, 100), -1);
  ::kill(server, SIGTERM);
  // Should this wait time out, WEXITSTATUS turns its -1 into 255, so a server that ignores SIGTERM
  // fails here as well. The device node is looked for only after the server has ended.
  EXPECT_EQ(WEXITSTATUS(bbtest::Wait(server, 3000)), 0);
  EXPECT_FALSE(board->HasNode("/dev/ttyS4"));
  ::close(out[0]);
}

}  // namespace
