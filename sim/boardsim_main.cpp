// boardsim: create a simulated board, show its state, set its inputs.
// The same program is the board's tools: run by a tool script of the
// board's bin/ folder (BB_SIM_TOOL names the tool), or under a tool's name,
// it acts as that tool.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chips/i2c_chip.h"
#include "media/adas_script.h"
#include "sim/boardsim_chips.h"
#include "sim/boardsim_fb.h"
#include "sim/boardsim_flash.h"
#include "sim/boardsim_panel.h"
#include "sim/boardsim_gui.h"
#include "sim/boardsim_power.h"
#include "sim/boardsim_wifi.h"
#include "sim/gps_board.h"
#include "sim/serial_line.h"
#include "sim/sim_board.h"
#include "sim/tools.h"

namespace {

using bb::sim::Board;

const char kUsage[] =
    "usage: boardsim create ROOT [--force] [--no-programs] [--no-card] [--card-fs vfat|exfat|none]\n"
    "                       [--card-size MB] [--cluster KB] [--mounted] [--no-power-line]\n"
    "       boardsim [--root ROOT] COMMAND ...   (ROOT defaults to $BB_SIM_ROOT)\n"
    "commands:\n"
    "  show                          the board's state and the end of its journal\n"
    "  adc CHANNEL COUNT             supply ADC gp<CHANNEL>data (1-3)\n"
    "  temp ZONE CELSIUS             thermal zone 0 or 1\n"
    "  gpio LINE 0|1                 level of an input line\n"
    "  acc on|off                    the ACC switch\n"
    "  power cut                     cut the supply: every program of the board dies\n"
    "  card insert [--fs F] [--size MB] [--cluster KB] [--free MB] [--wp] [--ro] [--whole-disk]\n"
    "  card remove | busy on|off | mount | umount\n"
    "  i2c add BUS ADDR [MODEL [BYTE...]] | set BUS ADDR REG BYTE... | get BUS ADDR REG [COUNT]\n"
    "  gps serve                     run the GPS receiver's line (a pseudo-terminal at /dev/ttyS4)\n"
    "  gps send SENTENCE             send one sentence on it (its *XX checksum added when missing)\n"
    "  gps raw TEXT                  send bytes as they are (escapes \\r \\n \\xHH)\n"
    "  gps play FILE                 send an NMEA file, a line a chunk, a fix group a board second\n"
    "  node DEVICE-PATH [TEXT]       read a node, or set it\n"
    "  journal [KIND]                the journal (tool, mount, umount, clock, i2c, power, card, wifi)\n"
    "  adas at SECONDS KIND [VALUE]  a scenario line of the driver-assistance engine (from its start)\n"
    "  adas now KIND [VALUE]         a result the engine gives at once\n"
    "                                KIND: ldws left|right, fcws N, fvsa, tlds red|green, rcws,\n"
    "                                raw left|right, stopngo stop|go|wait, speed N, ms N\n"
    "  adas [clear]                  the scenario, or none\n";

// Prints the help of this program and of the command modules to stderr and returns 2, so a caller
// can write "return Usage();" to report a malformed command and set the exit status in one step.
// Asking for --help ends the same way, with status 2.
int Usage() {
  std::fputs(kUsage, stderr);
  std::fputs(bb::sim::kChipCommandsUsage, stderr);
  std::fputs(bb::sim::kWifiCommandsUsage, stderr);
  std::fputs(bb::sim::kPowerCommandsUsage, stderr);
  std::fputs(bb::sim::kFbCommandsUsage, stderr);
  std::fputs(bb::sim::kGuiCommandsUsage, stderr);
  std::fputs(bb::sim::kFbCreateUsage, stderr);
  std::fputs(bb::sim::kPanelCommandsUsage, stderr);
  std::fputs(bb::sim::kFlashCommandsUsage, stderr);
  return 2;
}

// Base 0 lets strtol pick the base from the prefix: "0x1f" gives 31, "010" gives 8, "10" gives 10.
// The whole word must be a number, and *out is left untouched on failure.
bool ParseInt(const std::string& s, long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would make a good number look out of range.
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 0);
  if (errno != 0 || *end != '\0') return false;
  *out = v;
  return true;
}

// Path of the running executable, or an empty string when the link cannot be read. readlink adds
// no terminating zero, so the string is built from the returned length.
std::string SelfPath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "boardsim: %s\n", what.c_str());
  return 1;
}

int Errno(const std::string& what) { return Fail(what + ": " + std::strerror(errno)); }

// Options and ROOT may come in any order. The first word without a leading dash becomes ROOT; what
// no branch here takes is offered to ParseFbCreateOption, and what that refuses ends in the usage
// text.
int Create(const std::vector<std::string>& a) {
  if (a.empty()) return Usage();
  bb::sim::BoardOptions opt;
  opt.linkPrograms = true;  // a board for people runs the programs just built
  opt.wifiConfig = true;    // and brings its access point up from the built-in file
  opt.prompts = true;       // and speaks its prompts
  bool force = false;
  std::string root;
  for (size_t i = 0; i < a.size(); ++i) {
    long v = 0;
    // Takes the number that follows an option by moving i onto it, so the loop's own ++i continues
    // behind it. With "--card-size 64 /tmp/b" and i at 0, i becomes 1, v becomes 64, and the next
    // round sees /tmp/b.
    auto next = [&](long* out) { return i + 1 < a.size() && ParseInt(a[++i], out); };
    if (a[i] == "--force") force = true;
    else if (a[i] == "--no-programs") opt.linkPrograms = false;
    else if (a[i] == "--no-card") opt.card = false;
    else if (a[i] == "--mounted") opt.cardMounted = true;
    else if (a[i] == "--no-power-line") opt.powerGpio = -1;
    else if (a[i] == "--card-fs" && i + 1 < a.size()) opt.cardSetup.fs = a[++i];
    else if (a[i] == "--card-size" && next(&v)) opt.cardSetup.sizeMB = v;
    else if (a[i] == "--cluster" && next(&v)) opt.cardSetup.clusterKB = static_cast<int>(v);
    else if (!a[i].empty() && a[i][0] != '-' && root.empty()) root = a[i];
    else if (!bb::sim::ParseFbCreateOption(a, &i, &opt)) return Usage();
  }
  if (root.empty()) return Usage();
  // The root is made absolute before the board is created, so it does not depend on the directory
  // this command was started in: "b1" given in /tmp becomes /tmp/b1.
  if (root[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return Errno("getcwd");
    root = std::string(cwd) + "/" + root;
  }
  opt.toolBinary = SelfPath();
  std::string error;
  if (!Board::Create(root, opt, force, &error)) return Fail(error);
  std::printf("board created at %s\n", root.c_str());
  return 0;
}

// The scripted driver-assistance engine's scenario (sim/adas): lines are
// appended whole, so the engine never reads half of one.
int Adas(Board& b, const std::vector<std::string>& a) {
  const std::string path = b.Root() + bb::media::kAdasScriptPath;
  if (a.empty()) {
    // A scenario file that cannot be opened counts as an empty scenario: nothing is printed and
    // the status is still 0.
    if (FILE* f = std::fopen(path.c_str(), "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, f) != nullptr) std::fputs(line, stdout);
      std::fclose(f);
    }
    return 0;
  }
  // Clearing empties the file but keeps it in place. A file that does not exist is already clear,
  // so ENOENT counts as success.
  if (a.size() == 1 && a[0] == "clear") return ::truncate(path.c_str(), 0) == 0 || errno == ENOENT ? 0 : Errno(path);
  std::string line;
  for (const auto& w : a) line += (line.empty() ? "" : " ") + w;
  // The entry is parsed only to check the line. What goes into the file is the text itself, its
  // words joined by single spaces, so a line the parser refuses is never stored.
  bb::media::AdasScriptEntry e;
  if (!bb::media::ParseAdasScriptLine(line, &e)) return Usage();
  line += "\n";
  // O_APPEND places each write at the current end of the file, so lines added by two boardsim
  // processes do not overwrite each other. The newline is already part of the buffer, which lets
  // one write carry the complete line.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return Errno(path);
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  return ok ? 0 : Errno(path);
}

int Card(Board& b, const std::vector<std::string>& a) {
  if (a.empty()) return Usage();
  if (a[0] == "insert") {
    bb::sim::CardSetup setup;
    for (size_t i = 1; i < a.size(); ++i) {
      long v = 0;
      auto next = [&](long* out) { return i + 1 < a.size() && ParseInt(a[++i], out); };
      if (a[i] == "--fs" && i + 1 < a.size()) setup.fs = a[++i];
      else if (a[i] == "--size" && next(&v)) setup.sizeMB = v;
      else if (a[i] == "--cluster" && next(&v)) setup.clusterKB = static_cast<int>(v);
      else if (a[i] == "--free" && next(&v)) setup.freeMB = v;
      else if (a[i] == "--wp") setup.writeProtected = true;
      else if (a[i] == "--ro") setup.readOnly = true;
      else if (a[i] == "--whole-disk") setup.partitioned = false;
      else return Usage();
    }
    // Checked after the loop so that it covers the default as well as a given --fs, and before
    // InsertCard, so a wrong name changes nothing on the board.
    if (setup.fs != "vfat" && setup.fs != "exfat" && setup.fs != "none") return Fail("--fs is vfat, exfat or none");
    return b.InsertCard(setup) == 0 ? 0 : Errno("card insert");
  }
  if (a[0] == "remove") return b.RemoveCard() == 0 ? 0 : Errno("card remove");
  if (a[0] == "busy" && a.size() == 2) return b.SetCardBusy(a[1] == "on") == 0 ? 0 : Errno("card busy");
  if (a[0] == "mount") return b.MountCard() == 0 ? 0 : Errno("card mount");
  if (a[0] == "umount") return b.UnmountCard() == 0 ? 0 : Errno("card umount");
  return Usage();
}

// Converts the numeric words first, then picks the subcommand. Since a[0] is the subcommand, n is
// shifted by one: n[0] is the bus and n[1] the address. Every later word except the model adds one
// number, so the a.size() checks below also guarantee the entries of n that are used.
int I2c(Board& b, const std::vector<std::string>& a) {
  std::vector<long> n;
  for (size_t i = 1; i < a.size(); ++i) {
    if (a[0] == "add" && i == 3) continue;  // the model name
    long v = 0;
    if (!ParseInt(a[i], &v)) return Fail("not a number: " + a[i]);
    n.push_back(v);
  }
  // Collects the numbers from an index to the end as register bytes, keeping the low 8 bits of
  // each. For "add 1 0x68 regfile 0x10 0x20" the model is skipped, n is {1, 104, 16, 32}, and
  // bytes(2) gives {0x10, 0x20}.
  auto bytes = [&](size_t from) {
    std::vector<uint8_t> out;
    for (size_t i = from; i < n.size(); ++i) out.push_back(static_cast<uint8_t>(n[i]));
    return out;
  };
  if (a.size() >= 3 && a[0] == "add") {
    std::string model = a.size() >= 4 ? a[3] : "regfile";
    if (b.AddI2cChip(static_cast<int>(n[0]), static_cast<int>(n[1]), model, bytes(2)) != 0) {
      return Fail("cannot add the chip (models: " + bb::sim::ChipModelNames() + ")");
    }
    return 0;
  }
  if (a.size() >= 5 && a[0] == "set") {
    // Here n[2] is the first register, so the values start at index 3; a size of at least 5 words
    // means at least one value.
    return b.SetI2cRegisters(static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2]), bytes(3)) == 0
               ? 0
               : Errno("i2c set");
  }
  if (a.size() >= 4 && a[0] == "get") {
    // COUNT is the optional fourth number; without it a single register is read.
    int count = n.size() >= 4 ? static_cast<int>(n[3]) : 1;
    auto regs = b.I2cRegisters(static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2]), count);
    if (regs.empty()) return Fail("no such chip or register");
    for (size_t i = 0; i < regs.size(); ++i) std::printf("%s0x%02x", i ? " " : "", regs[i]);
    std::printf("\n");
    return 0;
  }
  return Usage();
}

// Set by the signal handler and polled by the loop of GpsServe. Storing to a volatile sig_atomic_t
// is one of the few things a handler may do, so the cleanup is left to the loop.
volatile sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

// The running line takes requests through a FIFO, one a line: "send
// SENTENCE" or "raw HEX". The receiver's supply decides at the moment of
// sending whether anything reaches the line.
std::string GpsFifo(const Board& b) { return b.Root() + "/sim/gps.in"; }

// Encodes bytes for a "raw" request, where a newline in the data would otherwise end the request
// early: "\r\n" travels as "0d0a". The loop variable is unsigned because a negative char would
// print as eight digits instead of two.
std::string Hex(const std::string& bytes) {
  std::string out;
  char h[3];
  for (unsigned char c : bytes) {
    std::snprintf(h, sizeof h, "%02x", c);
    out += h;
  }
  return out;
}

// Reverses Hex, two digits to a byte; a single digit left over at the end is dropped.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
  return out;
}

// Owns the GPS line for as long as it runs: it creates the FIFO, passes the requests that GpsSend
// writes there on to the line, and removes the FIFO when SIGINT or SIGTERM arrives.
int GpsServe(Board& b) {
  bb::sim::GpsLine line(b);
  if (!line.ok()) return Errno("cannot open a pseudo-terminal");
  std::string fifo = GpsFifo(b);
  ::unlink(fifo.c_str());
  // mkfifo fails if the name exists, so a FIFO left by a run that did not reach its cleanup has to
  // be unlinked first.
  if (::mkfifo(fifo.c_str(), 0600) != 0) return Errno(fifo);
  int fd = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // never sees an end of file
  if (fd < 0) return Errno(fifo);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnStop;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  std::printf("gps line: /dev/ttyS4 -> %s (send with: boardsim gps send|raw|play)\n", line.SlaveName().c_str());
  // When stdout is a pipe or a file it is buffered, and the loop below may run for hours; without
  // the flush a script waiting for this message would not see it.
  std::fflush(stdout);
  std::string pending;
  while (!g_stop) {
    struct pollfd p = {fd, POLLIN, 0};
    // A signal normally interrupts poll, which then returns -1 and leads back to the g_stop test.
    // If it lands between that test and poll, the 500 ms timeout limits the delay.
    if (::poll(&p, 1, 500) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) continue;
    // A read can end in the middle of a request or hold several. After "send A\nsen" the first
    // request is handled and "sen" waits here for the rest.
    pending.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string request = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      // The prefix tells how the rest is encoded: plain text after "send ", hex digits after "raw
      // ". A request with neither prefix is dropped without an answer.
      if (request.compare(0, 5, "send ") == 0) line.Send(request.substr(5));
      if (request.compare(0, 4, "raw ") == 0) line.SendRaw(FromHex(request.substr(4)));
    }
  }
  ::close(fd);
  ::unlink(fifo.c_str());
  return 0;
}

// One request to the running line.
bool GpsRequest(int fd, const std::string& request) {
  std::string text = request + "\n";
  // The descriptor is non-blocking, so a full FIFO can refuse the text or take just part of it;
  // both are reported as failure.
  return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The sending side of GpsServe, run as a separate process. Success means that the requests were
// put into the FIFO, not that the receiver was powered and the line carried them.
int GpsSend(Board& b, const std::string& kind, const std::string& arg) {
  // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody reads it, instead of
  // waiting for a reader. A missing FIFO and one left without its server thus give the same
  // message.
  int fd = ::open(GpsFifo(b).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail("no GPS line is running (start one with: boardsim gps serve)");
  bool ok;
  if (kind == "send") {
    ok = GpsRequest(fd, "send " + arg);
  } else if (kind == "raw") {
    // Escapes are resolved on this side, so the server only has to decode hex.
    ok = GpsRequest(fd, "raw " + Hex(bb::sim::Unescape(arg)));
  } else {
    // PlayNmea hands each sentence to the callback, which sends it as an ordinary "send" request,
    // so playback needs nothing special from the server. A negative result means the file could
    // not be read.
    int n = bb::sim::PlayNmea(arg, bb::sim::SimTimeScale(), [fd](const std::string& l) { return GpsRequest(fd, "send " + l); });
    if (n < 0) {
      ::close(fd);
      return Fail("cannot read " + arg);
    }
    std::printf("gps play: %d lines\n", n);
    ok = true;
  }
  ::close(fd);
  return ok ? 0 : Errno("gps " + kind);
}

// Runs one command on an existing board and returns the exit status. A command whose words do not
// fit its case is not rejected there: it falls through to the modules further down and, if none
// accepts it, to the final Usage().
int Command(Board& b, const std::string& cmd, const std::vector<std::string>& a) {
  long x = 0, y = 0;
  if (cmd == "show") {
    std::fputs(b.Describe().c_str(), stdout);
    return 0;
  }
  if (cmd == "adc" && a.size() == 2 && ParseInt(a[0], &x) && ParseInt(a[1], &y)) {
    return b.SetAdc(static_cast<int>(x), static_cast<int>(y)) == 0 ? 0 : Errno("adc");
  }
  if (cmd == "temp" && a.size() == 2 && ParseInt(a[0], &x)) {
    // The board takes thousandths of a degree: 45.5 becomes 45500. The cast drops what is finer
    // than that.
    double c = std::strtod(a[1].c_str(), nullptr);
    return b.SetTemperatureMilliC(static_cast<int>(x), static_cast<int>(c * 1000)) == 0 ? 0 : Errno("temp");
  }
  if (cmd == "gpio" && a.size() == 2 && ParseInt(a[0], &x) && ParseInt(a[1], &y)) {
    return b.SetGpioInput(static_cast<int>(x), static_cast<int>(y)) == 0 ? 0 : Errno("gpio");
  }
  if (cmd == "acc" && a.size() == 1 && (a[0] == "on" || a[0] == "off")) {
    return b.SetAcc(a[0] == "on") == 0 ? 0 : Errno("acc");
  }
  if (cmd == "power" && a.size() == 1 && a[0] == "cut") {
    std::printf("%d program(s) ended\n", b.CutPower());
    return 0;
  }
  if (cmd == "card") return Card(b, a);
  if (cmd == "adas") return Adas(b, a);
  if (cmd == "i2c" && !a.empty()) return I2c(b, a);
  if (cmd == "gps" && a.size() == 1 && a[0] == "serve") return GpsServe(b);
  if (cmd == "gps" && a.size() == 2 && (a[0] == "send" || a[0] == "raw" || a[0] == "play")) return GpsSend(b, a[0], a[1]);
  if (cmd == "node" && (a.size() == 1 || a.size() == 2) && !a[0].empty() && a[0][0] == '/') {
    if (a.size() == 2) return b.SetNode(a[0], a[1] + "\n") == 0 ? 0 : Errno(a[0]);
    // Asked first so that a node which exists but is empty prints an empty line, while a missing
    // one is an error.
    if (!b.HasNode(a[0])) return Fail(a[0] + ": no such node");
    std::printf("%s\n", b.Node(a[0]).c_str());
    return 0;
  }
  // Each module returns its own "not mine" value for a command it does not know, which passes the
  // command to the next one. The first module that knows it decides: 2 prints the full usage, any
  // other value becomes the exit status. A new module needs its own line in this chain.
  if (int rc = bb::sim::ChipCommand(b, cmd, a); rc != bb::sim::kNotAChipCommand) return rc == 2 ? Usage() : rc;
  if (int rc = bb::sim::WifiCommand(b, cmd, a); rc != bb::sim::kNotAWifiCommand) return rc == 2 ? Usage() : rc;
  if (int rc = bb::sim::PowerCommand(b, cmd, a); rc != bb::sim::kNotAPowerCommand) return rc == 2 ? Usage() : rc;
  if (int rc = bb::sim::FbCommand(b, cmd, a); rc != bb::sim::kNotAnFbCommand) return rc == 2 ? Usage() : rc;
  if (int rc = bb::sim::PanelCommand(b, cmd, a); rc != bb::sim::kNotAPanelCommand) return rc == 2 ? Usage() : rc;
  if (int rc = bb::sim::GuiCommand(b, cmd, a); rc != bb::sim::kNotAGuiCommand) return rc == 2 ? Usage() : rc;
  if (int rc = bb::sim::FlashCommand(b, cmd, a); rc != bb::sim::kNotAFlashCommand) return rc == 2 ? Usage() : rc;
  if (cmd == "journal" && a.size() <= 1) {
    for (const auto& l : b.Journal(a.empty() ? "" : a[0])) std::printf("%s\n", l.c_str());
    return 0;
  }
  return Usage();
}

}  // namespace

// Decides which program to be: a board tool named by the environment, a board tool named by
// argv[0], or boardsim itself. As boardsim with BB_SIM_ROOT set, it runs twice, the second time
// with the root on its command line.
int main(int argc, char** argv) {
  // The board's tool scripts name the tool in BB_SIM_TOOL; it is taken out
  // of the environment so that nothing the tool starts inherits it.
  if (const char* tool = std::getenv("BB_SIM_TOOL"); tool != nullptr) {
    // The name is copied before unsetenv, after which getenv's pointer may no longer be valid. The
    // copy is static because argv[0] is made to point into it.
    static std::string toolName;
    toolName = tool;
    ::unsetenv("BB_SIM_TOOL");
    if (bb::sim::IsBoardTool(toolName)) {
      argv[0] = toolName.data();  // what a host tool run after its journal line sees
      return bb::sim::RunBoardTool(toolName, argc, argv);
    }
    return Fail("no such board tool: " + toolName);
  }
  std::string name = argv[0];
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name != "boardsim" && bb::sim::IsBoardTool(name)) return bb::sim::RunBoardTool(name, argc, argv);

  std::vector<std::string> args(argv + 1, argv + argc);
  std::string root;
  // Recognised only as the first word; a --root further on is passed to the command as an
  // argument.
  if (args.size() >= 2 && args[0] == "--root") {
    root = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty() || args[0] == "-h" || args[0] == "--help") return Usage();
  // Handled before the root is looked up, since there is no board yet: create uses its own ROOT
  // argument and ignores BB_SIM_ROOT and a preceding --root.
  if (args[0] == "create") return Create({args.begin() + 1, args.end()});

  const char* env = std::getenv("BB_SIM_ROOT");
  if (env != nullptr && *env != '\0') {
    // The harness is not one of the board's programs: a reset of the board
    // must not end it. Start again without the board in the environment.
    std::vector<std::string> again = {SelfPath(), "--root", root.empty() ? env : root};
    // With BB_SIM_ROOT=/b, "boardsim acc on" becomes "--root /b acc on". The new run finds the
    // variable gone, skips this block and goes on to the command. An explicit --root wins over the
    // variable.
    again.insert(again.end(), args.begin(), args.end());
    // Points into the strings of again, so it is filled only once that vector is complete; growing
    // it later could move the strings. execv needs the null pointer at the end.
    std::vector<char*> p;
    for (auto& s : again) p.push_back(s.data());
    p.push_back(nullptr);
    ::unsetenv("BB_SIM_ROOT");
    ::execv(p[0], p.data());
    // Reached only if execv failed, as a successful call does not return.
    return Errno("exec");
  }
  if (root.empty()) return Fail("no board: give --root ROOT or set BB_SIM_ROOT");
  struct stat sb;
  // The file sim/board marks a directory as a board root; this check keeps a mistyped path from
  // being used as a board.
  if (::stat((root + "/sim/board").c_str(), &sb) != 0) return Fail(root + " is not a board root");
  Board board(root);
  return Command(board, args[0], {args.begin() + 1, args.end()});
}
