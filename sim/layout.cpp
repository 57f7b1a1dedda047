#include "sim/layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/sim_flash.h"
#include "sim/display_layout.h"

namespace bb::sim {

namespace st = bb::board::sim;

const char* const kStandInTools[] = {"reboot",     "mount",   "umount", "mount.exfat",  "mkfs.fat",
                                     "fuser",      "dd",      "insmod", "ifconfig",     "iwgetid",
                                     "hostname",   "control_ap", "aplay", "amixer", "alsa_init.sh",
                                     "fbclear",    "sync",    nullptr};
const char* const kPrograms[] = {"corvad", "correx", "corlink", "corvis", "cormira", "avimend", nullptr};
const char* const kHostTools[] = {"cat", "cp", "rm", "mkdir", "ps", "grep", "awk", "stty", "echo", "sleep", nullptr};

std::string AdcNode(int channel) {
  return "/sys/devices/platform/gpadc_iio/gp" + std::to_string(channel) + "data";
}

std::string ThermalNode(int zone) {
  return "/sys/devices/virtual/thermal/thermal_zone" + std::to_string(zone) + "/temp";
}

namespace {

// The CSD of an SD card; the 4th character from the end carries the
// write-protect bits (low two bits).
constexpr const char* kCsd = "400e00325b5900003b377f800a404000";

// s quoted for the shell.
std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class Builder {
 public:
  Builder(std::string root) : root_(std::move(root)) {}
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

  void Dir(const std::string& rel, mode_t mode = 0755) {
    std::string path = root_;
    if (rel.empty() && ::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) Fail(path);
    size_t pos = 0;
    while (ok_ && pos < rel.size()) {
      size_t end = rel.find('/', pos + 1);
      if (end == std::string::npos) end = rel.size();
      path = root_ + rel.substr(0, end);
      if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) Fail(path);
      pos = end;
    }
    if (ok_ && ::chmod(path.c_str(), mode) != 0) Fail(path);
  }
  void File(const std::string& rel, const std::string& text) {
    size_t slash = rel.rfind('/');
    if (slash != std::string::npos && slash > 0) Dir(rel.substr(0, slash));
    if (ok_ && st::WriteFileAtomic(root_ + rel, text) != 0) Fail(root_ + rel);
  }
  // A two-line script that runs a program outside the root. The board's
  // entry is a file of its own: a write to it (dd of=, a redirection)
  // changes the board's file, never the program. The tool's name travels
  // in BB_SIM_TOOL, as the shell cannot set argv[0].
  void Script(const std::string& rel, const std::string& program, const std::string& toolName) {
    std::string text = "#!/bin/sh\n";
    if (!toolName.empty()) text += "BB_SIM_TOOL=" + Quoted(toolName) + " ";
    text += "exec " + Quoted(program) + " \"$@\"\n";
    File(rel, text);
    if (ok_ && ::chmod((root_ + rel).c_str(), 0755) != 0) Fail(root_ + rel);
  }
  // A copy of a host file (the board's own shell).
  void Copy(const std::string& rel, const std::string& hostFile, mode_t mode = 0755) {
    size_t slash = rel.rfind('/');
    if (slash != std::string::npos && slash > 0) Dir(rel.substr(0, slash));
    if (ok_ && CopyHostFile(hostFile, root_ + rel, mode) != 0) Fail(root_ + rel);
  }
  // The flash's partition files and state (board/sim_flash.h).
  void Flash(const BoardOptions& options) {
    if (ok_ && st::InitNand(root_, options.nandSizes) != 0) Fail(root_ + "/dev/nand");
    st::UserdataSpace space;
    space.sizeMB = options.userdataMB;
    if (ok_ && st::SaveUserdataSpace(root_, space) != 0) Fail(root_ + "/sim/userdata");
  }

 private:
  void Fail(const std::string& path) {
    ok_ = false;
    error_ = path + ": " + std::strerror(errno);
  }
  std::string root_;
  bool ok_ = true;
  std::string error_;
};

}  // namespace

int CopyHostFile(const std::string& from, const std::string& to, mode_t mode) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  ::unlink(to.c_str());
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (out < 0) {
    int saved = errno;
    ::close(in);
    errno = saved;
    return -1;
  }
  bool good = true;
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 20, 0);
    if (n == 0) break;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // A file system without copy_file_range: copy through a buffer.
    if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) {
      good = false;
      break;
    }
    char buf[65536];
    ssize_t r;
    while (good && (r = ::read(in, buf, sizeof buf)) != 0) {
      if (r < 0) {
        if (errno != EINTR) good = false;
        continue;
      }
      good = ::write(out, buf, static_cast<size_t>(r)) == r;
    }
    break;
  }
  int saved = errno;
  if (::close(out) != 0) good = false;
  ::close(in);
  errno = saved;
  return good ? 0 : -1;
}

namespace {

std::string HostTool(const char* name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
    std::string p = std::string(dir) + name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

std::string Mbr(const CardState& card) {
  std::string mbr(512, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) mbr[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  uint32_t sectors = static_cast<uint32_t>(card.sizeMB * 2048);
  mbr[446] = 0;                                             // not bootable
  mbr[450] = static_cast<char>(card.fs == "exfat" ? 0x07 : 0x0B);  // partition type
  put32(454, 8192);                                         // first sector
  put32(458, sectors > 8192 ? sectors - 8192 : 0);          // sectors
  mbr[510] = static_cast<char>(0x55);
  mbr[511] = static_cast<char>(0xAA);
  return mbr;
}

}  // namespace

void WriteCardNodes(const std::string& root, const CardState& card) {
  Builder b(root);
  if (card.present && card.blockDevice) {
    b.File("/dev/mmcblk0", card.partitioned ? Mbr(card) : std::string(512, '\0'));
    if (card.partitioned) {
      b.File("/dev/mmcblk0p1", "");
    } else {
      ::unlink((root + "/dev/mmcblk0p1").c_str());
    }
    std::string csd = kCsd;
    if (card.writeProtected) csd[csd.size() - 4] = '1';
    b.File(kCsdNode, csd + "\n");
    b.File(kInsertNode, "inserted\n");
  } else {
    ::unlink((root + "/dev/mmcblk0p1").c_str());
    ::unlink((root + "/dev/mmcblk0").c_str());
    ::unlink((root + kCsdNode).c_str());
    b.File(kInsertNode, card.present ? "inserted\n" : "");
  }
}

bool BuildLayout(const std::string& root, const BoardOptions& options, const std::string& tool,
                 std::string* error) {
  Builder b(root);
  b.Dir("");
  b.Dir("/sim");
  b.File("/sim/board", options.powerGpio >= 0 ? "power_gpio=" + std::to_string(options.powerGpio) + "\n" : "");
  b.File("/sim/journal", "");
  b.File("/sim/nodes.log", "");
  b.File("/sim/mixer", "");
  b.Dir("/sim/card.d/CONFIG");
  b.Dir("/sim/mnt-mmc");
  b.Dir("/sim/i2c/i2c-2");
  b.Dir("/sim/i2c/i2c-3");
  b.Dir("/run", 0700);
  b.Dir("/tmp", 01777);

  // Tools: every entry is a file of the board (nothing in the root leads
  // out of it), each a script that runs the tool program under the tool's
  // name.
  for (const char* const* t = kStandInTools; *t != nullptr; ++t) b.Script(std::string("/bin/") + *t, tool, *t);
  for (const char* const* t = kHostTools; *t != nullptr; ++t) {
    if (!HostTool(*t).empty()) b.Script(std::string("/bin/") + *t, tool, *t);
  }
  b.Copy("/bin/sh", "/bin/sh");
  b.Script("/usr/bin/aplay", tool, "aplay");
  b.Script("/etc/init.d/S01app", tool, "S01app");
  b.Script("/mnt/blackbox/bin/alsa_init.sh", tool, "alsa_init.sh");
  // The device's program folder runs the programs built beside boardsim, so
  // a program started from /mnt/blackbox/bin (avimend by correx) is the one
  // just built.
  const std::string programDir = tool.substr(0, tool.rfind('/') + 1);
  for (const char* const* p = kPrograms; options.linkPrograms && *p != nullptr; ++p) {
    const std::string built = programDir + *p;
    if (::access(built.c_str(), X_OK) == 0) b.Script(std::string("/mnt/blackbox/bin/") + *p, built, "");
  }
  b.File("/etc/hostname", "KT-71A\n");
  // The key that firmware images are checked with, installed with the
  // programs: the tests' own key, never a product key.
  if (options.firmwareKey) b.Copy("/mnt/blackbox/bin/firmware.pub", BB_TEST_FIRMWARE_KEY, 0644);

  // Devices.
  b.File("/dev/i2c-2", "");
  b.File("/dev/i2c-3", "");
  b.Flash(options);
  // The console: what a program writes there after it gave up a log file
  // as its standard output.
  b.File("/dev/console", "");

  // Storage.
  b.Dir("/mnt/mmc1");
  b.Dir("/mnt/userdata");
  b.Dir("/mnt/blackbox/res/tavenor_wifi_no_lcd");
  b.Dir("/mnt/blackbox/upgrade");
  b.File("/proc/mounts", "");
  b.File("/proc/interrupts",
         "           CPU0\n"
         " 44:          0  sunxi-gpio  gsensor\n"
         " 45:          0  sunxi-gpio  acc\n");

  // Inputs.
  for (int ch = 1; ch <= 3; ++ch) b.File(AdcNode(ch), "1549\n");  // 12.0 V
  b.File(kAccNode, "0\n");                                          // ACC on
  for (int zone = 0; zone <= 1; ++zone) b.File(ThermalNode(zone), "45000\n");
  b.File("/sys/devices/platform/n5/sensor_power_en", "0\n");
  for (int ch = 0; ch <= 3; ++ch) b.File("/sys/devices/platform/n5/status" + std::to_string(ch), "00\n");
  b.File("/sys/devices/platform/n5/state", "");
  b.Dir("/sys/kernel/debug/mmc0");
  b.Dir("/sys/block/mmcblk0/device");

  // Outputs.
  for (const char* n : {"interval", "refresh", "enable", "force", "status"}) {
    b.File(std::string(kWatchdogDir) + "/" + n, "");
  }
  b.File(kDimmingNode, "");
  b.File("/sys/devices/platform/kx_gpspwr/mode", "");
  b.File("/sys/class/axp/axp_reg", "");
  b.File("/sys/devices/platform/soc/pmu0/pmu_ws", "");
  b.File("/sys/power/sunxi_debug/time_to_wakeup_ms", "");
  b.File("/sys/power/state", "");

  // GPIO lines: inputs idle high (keys released, no over-current), outputs
  // not yet claimed.
  b.File("/sys/class/gpio/export", "");
  b.File("/sys/class/gpio/unexport", "");
  for (int g : kGpioLines) {
    bool input = false;
    for (int i : kGpioInputs) input = input || i == g;
    std::string dir = "/sys/class/gpio/gpio" + std::to_string(g);
    b.File(dir + "/direction", "in\n");
    b.File(dir + "/value", input ? "1\n" : "0\n");
  }

  if (b.ok() && !BuildDisplay(root, options, tool, error)) return false;

  // The card.
  CardState card;
  card.present = options.card;
  card.fs = options.cardSetup.fs;
  card.sizeMB = options.cardSetup.sizeMB;
  card.clusterKB = options.cardSetup.clusterKB;
  card.freeMB = options.cardSetup.freeMB;
  card.writeProtected = options.cardSetup.writeProtected;
  card.readOnly = options.cardSetup.readOnly;
  card.partitioned = options.cardSetup.partitioned;
  card.blockDevice = options.cardSetup.blockDevice;
  if (b.ok() && st::SaveCard(root, card) != 0) {
    if (error != nullptr) *error = root + "/sim/card: " + std::strerror(errno);
    return false;
  }
  WriteCardNodes(root, card);
  if (b.ok() && st::ShowCard(root, false) != 0) {
    if (error != nullptr) *error = root + "/mnt/mmc: " + std::strerror(errno);
    return false;
  }
  if (!b.ok()) {
    if (error != nullptr) *error = b.error();
    return false;
  }
  if (options.card && options.cardMounted) {
    Board board(root);
    if (board.MountCard() != 0) {
      if (error != nullptr) *error = "the card cannot be mounted: " + std::string(std::strerror(errno));
      return false;
    }
  }
  return true;
}

}  // namespace bb::sim
