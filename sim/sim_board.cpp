/*
 * Builds a simulated board as a folder tree on the host and drives it through plain files below
 * that root. Create checks the target, lays out the tree and then fits chips, Wi-Fi, power state
 * and sound in turn. A Board object keeps just the root path, so the state lives on disk and the
 * getters here read it afresh at every call. Path maps device paths to host files, while logs,
 * mixer values and I2C banks sit under st::SimDir. Describe joins the getters into one text
 * report.
 */
#include "sim/sim_board.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "chips/i2c_chip.h"
#include "sim/chip_board.h"
#include "sim/layout.h"
#include "sim/panel_board.h"
#include "sim/power_board.h"
#include "sim/rear_board.h"
#include "sim/sound_board.h"
#include "sim/temp_board.h"
#include "sim/wifi_board.h"

namespace bb::sim {

namespace st = bb::board::sim;

namespace {

// Cuts blanks at the end only, so "1 \r\n" becomes "1" while leading blanks stay.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

bool IsEmptyDir(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  // A folder that cannot be opened counts as not empty, so Create does not build into it as if it
  // were free.
  if (d == nullptr) return false;
  bool empty = true;
  while (struct dirent* e = ::readdir(d)) {
    // readdir reports these two even in an empty folder, so they must not count as content.
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  ::closedir(d);
  return empty;
}

// The name is the address as two hex digits, so bus 2, address 0x32 gives /i2c/i2c-2/32.reg.
// Describe prints the same digits back after "0x".
std::string ChipFile(const std::string& root, int bus, int addr, const char* ext) {
  char name[64];
  std::snprintf(name, sizeof name, "/i2c/i2c-%d/%02x.%s", bus, addr, ext);
  return st::SimDir(root) + name;
}

}  // namespace

std::string Board::DefaultToolBinary() {
  const char* bin = std::getenv("BB_BIN_DIR");
  // An empty BB_BIN_DIR counts as unset; taken as it is, it would give "/boardsim".
  std::string dir = bin != nullptr && *bin != '\0' ? bin : BB_DEFAULT_BIN_DIR;
  return dir + "/boardsim";
}

bool Board::Create(const std::string& rootIn, const BoardOptions& options, bool force, std::string* error) {
  // Paths are built by appending "/...", so trailing slashes go first. The loop keeps one
  // character, which leaves "/" intact for the check on the host's root.
  std::string root = rootIn;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (root.empty() || root[0] != '/') return fail("the board root must be an absolute path");
  char real[PATH_MAX];
  // realpath follows links and "..", so a root such as "/tmp/.." is caught too. It fails for a
  // folder that does not exist yet, and the test is then passed over.
  if (::realpath(root.c_str(), real) != nullptr && std::strcmp(real, "/") == 0) {
    return fail("the board root cannot be the host's root");
  }
  struct stat sb;
  if (::stat(root.c_str(), &sb) == 0) {
    if (!S_ISDIR(sb.st_mode)) return fail(root + " is not a folder");
    if (!IsEmptyDir(root)) {
      if (!force) return fail(root + " is not empty (use force to replace a board)");
      // Force alone does not clear the folder: when RemoveBoard refuses it, Create stops before
      // building anything.
      if (RemoveBoard(root) != 0) return fail(root + " is not a board root; not removing it");
    }
  }
  std::string tool = options.toolBinary.empty() ? DefaultToolBinary() : options.toolBinary;
  // Tested before BuildLayout, so a missing or non-executable tool fails before a new tree is
  // begun.
  if (::access(tool.c_str(), X_OK) != 0) return fail("the board's tool program " + tool + " is missing");
  std::string why;
  if (!BuildLayout(root, options, tool, &why)) return fail(why);
  // The remaining steps need the tree that BuildLayout made. Nothing is undone when one of them
  // fails, so whatever was built by then stays in the root.
  Board fitted(root);
  if (FitDefaultChips(fitted) != 0) return fail("cannot fit the board's I2C chips");
  if (InstallWifi(fitted, options) != 0) return fail("cannot set up the board's Wi-Fi dongle");
  if (InstallPowerState(fitted) != 0) return fail("cannot make the board's power state node");
  if (InstallSound(fitted, options, tool, &why) != 0) return fail(why);
  return true;
}

// Trims like Create, so both spellings of a root give the same paths. It does not check that the
// root exists.
Board::Board(std::string root) : root_(std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string Board::Path(const std::string& devicePath) const {
  // Empty and relative paths come back unchanged. With the root /tmp/b, /dev/ttyS4 becomes
  // /tmp/b/dev/ttyS4.
  if (devicePath.empty() || devicePath[0] != '/') return devicePath;
  return root_ + devicePath;
}

int Board::SetNode(const std::string& devicePath, const std::string& text) {
  return st::WriteFileAtomic(Path(devicePath), text);
}

int Board::SetAdc(int channel, int count) {
  if (channel < 1 || channel > 3) {
    errno = EINVAL;
    return -1;
  }
  return SetNode(AdcNode(channel), std::to_string(count) + "\n");
}

int Board::SetTemperatureMilliC(int zone, int milliC) {
  // Zones count from 0, unlike the ADC channels, which count from 1.
  if (zone < 0 || zone > 1) {
    errno = EINVAL;
    return -1;
  }
  return SetNode(ThermalNode(zone), std::to_string(milliC) + "\n");
}

int Board::SetGpioInput(int line, int level) {
  std::string node = "/sys/class/gpio/gpio" + std::to_string(line) + "/value";
  // A line without a value node is reported as ENOENT here, before any write is tried.
  if (!HasNode(node)) {
    errno = ENOENT;
    return -1;
  }
  return SetNode(node, level ? "1\n" : "0\n");
}

int Board::SetKey(int line, bool pressed) { return SetGpioInput(line, pressed ? 0 : 1); }

int Board::PressKey(int line, int ms) {
  // When the press fails there is neither a wait nor a release; otherwise the result is that of
  // the release.
  if (SetKey(line, true) != 0) return -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return SetKey(line, false);
}

int Board::SetAcc(bool on) { return SetNode(kAccNode, on ? "0\n" : "1\n"); }

int Board::CutPower() { return st::PowerCycle(root_, "cut", true); }

int Board::AddI2cChip(int bus, int address, const std::string& model, const std::vector<uint8_t>& registers) {
  // CreateChip serves only to tell whether the model name is known; its result is dropped.
  // Addresses are 7-bit and a bank holds at most 256 registers.
  if (bus < 0 || address < 0 || address > 0x7f || registers.size() > 256 || !CreateChip(model)) {
    errno = EINVAL;
    return -1;
  }
  // The mkdir results are ignored because the folders may exist already; if one could not be made,
  // the writes below fail and report it.
  std::string dir = st::SimDir(root_) + "/i2c/i2c-" + std::to_string(bus);
  ::mkdir((st::SimDir(root_) + "/i2c").c_str(), 0755);
  ::mkdir(dir.c_str(), 0755);
  // The bank file gets its full 256 bytes whatever the caller gives: three registers are followed
  // by 253 zeros.
  std::string bank(256, '\0');
  std::copy(registers.begin(), registers.end(), bank.begin());
  if (st::WriteFileAtomic(ChipFile(root_, bus, address, "model"), model + "\n") != 0) return -1;
  return st::WriteFileAtomic(ChipFile(root_, bus, address, "reg"), bank);
}

int Board::RemoveI2cChip(int bus, int address) {
  ::unlink(ChipFile(root_, bus, address, "model").c_str());
  // The result is that of the bank file alone; a missing model file goes unreported.
  return ::unlink(ChipFile(root_, bus, address, "reg").c_str());
}

int Board::SetI2cRegisters(int bus, int address, int reg, const std::vector<uint8_t>& bytes) {
  // The sign test must come first, since adding size() turns reg into an unsigned number. Six
  // bytes at register 250 end exactly at 256 and pass; seven are refused.
  if (reg < 0 || reg + bytes.size() > 256) {
    errno = EINVAL;
    return -1;
  }
  // In place, under the same lock the seam takes for a transfer.
  int fd = ::open(ChipFile(root_, bus, address, "reg").c_str(), O_RDWR | O_CLOEXEC);
  // The file is not created here, so the chip must have been added before.
  if (fd < 0) return -1;
  // A signal can interrupt the wait for the lock, and then it is simply tried again.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  // pwrite touches only the given registers and keeps the same file, which a rename would not, so
  // the lock goes on covering the bank that others open. A short write counts as a failure, and
  // closing the descriptor drops the lock.
  bool ok = ::pwrite(fd, bytes.data(), bytes.size(), reg) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return ok ? 0 : -1;
}

std::vector<uint8_t> Board::I2cRegisters(int bus, int address, int reg, int count) const {
  std::vector<uint8_t> out;
  std::string bank;
  if (reg < 0 || count < 0 || !st::ReadFile(ChipFile(root_, bus, address, "reg"), &bank)) return out;
  // Padding a short file keeps the index below in range. Reads stop at the bank's end, so 10
  // registers from 250 give 6 values.
  bank.resize(256, '\0');
  for (int i = reg; i < reg + count && i < 256; ++i) out.push_back(static_cast<uint8_t>(bank[i]));
  return out;
}

std::string Board::Node(const std::string& devicePath) const {
  std::string text;
  // A missing node and an empty one look alike here; HasNode tells them apart.
  if (!st::ReadFile(Path(devicePath), &text)) return "";
  return Trim(text);
}

bool Board::HasNode(const std::string& devicePath) const {
  struct stat sb;
  return ::stat(Path(devicePath).c_str(), &sb) == 0;
}

int Board::Gpio(int line) const {
  std::string v = Node("/sys/class/gpio/gpio" + std::to_string(line) + "/value");
  if (v.empty()) return -1;
  // Only the first character decides, and anything but 0 or 1 gives -1, the same as a missing
  // line.
  return v[0] == '0' ? 0 : v[0] == '1' ? 1 : -1;
}

std::string Board::GpioDirection(int line) const {
  std::string d = Node("/sys/class/gpio/gpio" + std::to_string(line) + "/direction");
  // "high" and "low" make a line an output at that level.
  if (d == "high" || d == "low") return "out";
  return d;
}

std::vector<std::string> Board::NodeWrites(const std::string& devicePath) const {
  std::vector<std::string> out;
  // The space ends the path, so asking for ".../value" does not also match ".../value2".
  std::string prefix = devicePath + " ";
  // The older log is read first, which keeps the values in order across both files. Either file
  // may be absent.
  for (const char* file : {"/nodes.log.1", "/nodes.log"}) {
    std::string text;
    if (!st::ReadFile(st::SimDir(root_) + file, &text)) continue;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      // A last line without a newline still counts.
      if (end == std::string::npos) end = text.size();
      if (text.compare(pos, prefix.size(), prefix) == 0) out.push_back(text.substr(pos + prefix.size(), end - pos - prefix.size()));
      pos = end + 1;
    }
  }
  return out;
}

std::vector<std::string> Board::DimmingTokens() const { return NodeWrites(kDimmingNode); }

std::vector<std::string> Board::Journal(const std::string& kind) const {
  std::vector<std::string> out;
  std::string text;
  if (!st::ReadFile(st::SimDir(root_) + "/journal", &text)) return out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // With the kind "card", the line "card in" gives "in", a bare "card" gives an empty string,
    // and "cards in" is left out because the space must match.
    if (kind.empty()) {
      out.push_back(line);
    } else if (line.compare(0, kind.size() + 1, kind + " ") == 0) {
      out.push_back(line.substr(kind.size() + 1));
    } else if (line == kind) {
      out.push_back("");
    }
  }
  return out;
}

std::map<std::string, std::string> Board::Mixer() const { return st::LoadKeyValues(st::SimDir(root_) + "/mixer"); }

int64_t Board::ClockOffsetUs() const {
  std::string text;
  // Without an offset file the board's clock is the host's.
  if (!st::ReadFile(root_ + "/run/clock_offset_us", &text)) return 0;
  return std::strtoll(text.c_str(), nullptr, 10);
}

std::vector<MountEntry> Board::Mounts() const { return st::LoadMounts(root_); }

CardState Board::Card() const { return st::LoadCard(root_); }

std::string Board::CardPath(const std::string& relative) const {
  std::string rel = relative;
  while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
  // Leading slashes are gone by now, so "/a/b" and "a/b" name the same file, and an empty path
  // names the card's folder itself.
  return st::SimDir(root_) + "/card.d" + (rel.empty() ? "" : "/" + rel);
}

std::string Board::Describe() const {
  std::string out = "board " + root_ + "\n";
  char line[512];
  int64_t off = ClockOffsetUs();
  // The board's time is the host's plus the stored offset, both in microseconds; an offset of
  // 2500000 prints as +2.500 s.
  int64_t nowUs = static_cast<int64_t>(std::time(nullptr)) * 1000000 + off;
  time_t s = static_cast<time_t>(nowUs / 1000000);
  struct tm tm;
  gmtime_r(&s, &tm);
  std::snprintf(line, sizeof line, "clock: %04d-%02d-%02d %02d:%02d:%02d UTC (offset %+.3f s)\n",
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<double>(off) / 1e6);
  out += line;
  CardState c = Card();
  if (c.present) {
    // The string made by to_string lives until the end of this whole statement, so its c_str()
    // stays valid for the call.
    std::snprintf(line, sizeof line, "card: %s, %" PRId64 " MB, %d KB clusters, free %s%s%s%s\n",
                  c.fs.c_str(), c.sizeMB, c.clusterKB,
                  c.freeMB < 0 ? "auto" : (std::to_string(c.freeMB) + " MB").c_str(),
                  c.writeProtected ? ", write-protected" : "", c.readOnly ? ", read-only" : "",
                  c.busy ? ", busy" : "");
    out += line;
  } else {
    out += "card: none\n";
  }
  for (const auto& m : Mounts()) out += "mount: " + m.source + " on " + m.target + " " + m.type + " (" + m.options + ")\n";
  out += "adc: gp1data=" + Node(AdcNode(1)) + " gp2data=" + Node(AdcNode(2)) + " gp3data=" + Node(AdcNode(3)) + "\n";
  out += "thermal: zone0=" + Node(ThermalNode(0)) + " zone1=" + Node(ThermalNode(1)) + "\n";
  out += "acc_raw: " + Node(kAccNode) + "\n";
  out += "gpio:";
  for (int g : kGpioLines) {
    out += " " + std::to_string(g) + "=" + GpioDirection(g) + ":" + std::to_string(Gpio(g));
  }
  out += "\n";
  out += "watchdog:";
  for (const char* n : {"interval", "refresh", "enable", "force", "status"}) {
    out += std::string(" ") + n + "=" + Node(std::string(kWatchdogDir) + "/" + n);
  }
  out += "\n";
  auto tokens = DimmingTokens();
  out += "led dimming: " + std::to_string(tokens.size()) + " writes" + (tokens.empty() ? "" : ", last " + tokens.back()) + "\n";
  std::string mixer;
  for (const auto& [k, v] : Mixer()) mixer += " '" + k + "'=" + v;
  out += "mixer:" + (mixer.empty() ? std::string(" -") : mixer) + "\n";
  DIR* d = ::opendir((st::SimDir(root_) + "/i2c").c_str());
  if (d != nullptr) {
    while (struct dirent* bus = ::readdir(d)) {
      if (std::strncmp(bus->d_name, "i2c-", 4) != 0) continue;
      DIR* b = ::opendir((st::SimDir(root_) + "/i2c/" + bus->d_name).c_str());
      if (b == nullptr) continue;
      while (struct dirent* e = ::readdir(b)) {
        std::string n = e->d_name;
        // The length test demands a name before the suffix: "32.model" is listed as 0x32, a bare
        // ".model" is not.
        if (n.size() > 6 && n.compare(n.size() - 6, 6, ".model") == 0) {
          std::string model;
          st::ReadFile(st::SimDir(root_) + "/i2c/" + bus->d_name + "/" + n, &model);
          out += std::string("i2c: ") + bus->d_name + " 0x" + n.substr(0, n.size() - 6) + " " + Trim(model) + "\n";
        }
      }
      ::closedir(b);
    }
    ::closedir(d);
  }
  char target[PATH_MAX];
  // readlink adds no terminator, so the text is built from the returned length. A link that is
  // missing or unreadable shows as "not running".
  ssize_t n = ::readlink(Path("/dev/ttyS4").c_str(), target, sizeof target - 1);
  out += std::string("gps line: ") + (n > 0 ? std::string(target, static_cast<size_t>(n)) : "not running") + "\n";
  out += DescribeWifi(*this);
  out += DescribePower(*this);
  out += DescribeLights(*this);
  out += DescribeRear(*this);
  auto journal = Journal();
  // Of 25 lines the report shows those from index 15; with ten or fewer it shows them all.
  size_t from = journal.size() > 10 ? journal.size() - 10 : 0;
  out += "journal (" + std::to_string(journal.size()) + " lines" + (from > 0 ? ", last 10" : "") + "):\n";
  for (size_t i = from; i < journal.size(); ++i) out += "  " + journal[i] + "\n";
  return out;
}

}  // namespace bb::sim
