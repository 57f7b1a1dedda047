// The board's tools, run as the boardsim program under the tool's name
// (bin/reboot, bin/mount, ... are scripts that run it with BB_SIM_TOOL). They are programs of the
// board: the seam gives them the board root, and the paths in their
// arguments already name the board's files. Each run is journaled with the
// device's own paths ("tool <name> <args>"); stand-ins act on the
// simulated state, host tools that are safe on the board's paths are run
// after their journal line.
#include "sim/tools.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/sim_flash.h"
#include "board/sim_state.h"
#include "sim/layout.h"
#include "sim/sound_tools.h"
#include "sim/wifi_tools.h"

namespace bb::sim {

namespace st = bb::board::sim;
namespace bd = bb::board;

namespace {

const std::string& R() { return bd::Root(); }

// The board's files named in an argument, back to device paths.
std::string Device(const std::string& arg) {
  // With the root /tmp/b, "if=/tmp/b/dev/x" becomes "if=/dev/x" and "/tmp/b" alone becomes "/".
  // The root may stand anywhere in the argument, and more than once, so dd's key=value words are
  // covered too.
  std::string out;
  const std::string& root = R();
  size_t pos = 0;
  while (pos < arg.size()) {
    size_t at = arg.find(root, pos);
    if (at == std::string::npos) break;
    size_t after = at + root.size();
    // The match counts only when it ends at a path boundary; "/tmp/b2/x" merely begins with the
    // same letters and is copied unchanged.
    if (after == arg.size() || arg[after] == '/') {
      out += arg.substr(pos, at - pos);
      if (after == arg.size()) out += "/";
      pos = after;
    } else {
      out += arg.substr(pos, after - pos);
      pos = after;
    }
  }
  return out + arg.substr(pos);
}

std::vector<std::string> Args(int argc, char** argv) {
  std::vector<std::string> a;
  // Starts at 1 to leave out the tool's own name. argv itself is not altered, which HostTool
  // relies on.
  for (int i = 1; i < argc; ++i) a.push_back(Device(argv[i]));
  return a;
}

std::string Joined(const std::vector<std::string>& args) {
  std::string s;
  // Nothing is quoted, so an argument with spaces looks like several in the journal.
  for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

void JournalRun(const std::string& name, const std::vector<std::string>& args) {
  st::Journal(R(), "tool", name + (args.empty() ? "" : " " + Joined(args)));
}

unsigned long MountFlags(const std::string& opts, std::string* data) {
  // Splits the option list into mount flags and leftover text: "ro,nosuid,umask=0" gives MS_RDONLY
  // | MS_NOSUID and appends "umask=0" to *data. The words "rw" and "nonempty" are dropped, as they
  // map to no flag and are not passed on.
  unsigned long flags = 0;
  size_t pos = 0;
  // The last item ends at opts.size(), and pos then becomes size + 1, which ends the loop. An
  // empty list yields one empty item, which is ignored.
  while (pos <= opts.size()) {
    size_t end = opts.find(',', pos);
    if (end == std::string::npos) end = opts.size();
    std::string o = opts.substr(pos, end - pos);
    if (o == "ro") flags |= MS_RDONLY;
    else if (o == "nosuid") flags |= MS_NOSUID;
    else if (o == "nodev") flags |= MS_NODEV;
    else if (o == "noexec") flags |= MS_NOEXEC;
    else if (!o.empty() && o != "rw" && o != "nonempty" && data != nullptr) *data += (data->empty() ? "" : ",") + o;
    pos = end + 1;
  }
  return flags;
}

int ToolReboot(const std::vector<std::string>&) {
  // The board resets: every program of the board ends as at a power cut.
  st::PowerCycle(R(), "reboot", true);
  return 0;
}

int ToolMount(const std::vector<std::string>& args, bool exfat) {
  // Plain "mount" lists the board's own table, not the host's. mount.exfat without arguments falls
  // through to the usage error.
  if (args.empty() && !exfat) {
    std::string text;
    st::ReadFile(R() + "/proc/mounts", &text);
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  std::string type = exfat ? "fuseblk" : "vfat";
  std::string opts;
  std::vector<std::string> pos;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-t" && i + 1 < args.size()) {
      type = args[++i];
    } else if (args[i] == "-o" && i + 1 < args.size()) {
      opts = args[++i];
    } else if (args[i] == "-r") {
      // Appended to what is there, but a later -o replaces opts as a whole, so "-r -o nosuid" ends
      // up without "ro".
      opts += opts.empty() ? "ro" : ",ro";
    } else if (!args[i].empty() && args[i][0] != '-') {
      pos.push_back(args[i]);
    }
  }
  const char* me = exfat ? "mount.exfat" : "mount";
  // Exactly two words must be left over once options and their values are taken out: the device,
  // then the folder.
  if (pos.size() != 2) {
    std::fprintf(stderr, "%s: usage: %s [-t type] [-o options] device folder\n", me, me);
    return 1;
  }
  // Only the exFAT helper checks the card's format itself; for plain mount the outcome is left to
  // bd::Mount.
  if (exfat && st::LoadCard(R()).fs != "exfat") {
    std::fprintf(stderr, "mount.exfat: exFAT file system is not found on %s\n", pos[0].c_str());
    return 1;
  }
  std::string data;
  unsigned long flags = MountFlags(opts, &data);
  if (bd::Mount(pos[0], pos[1], type, flags, data) != 0) {
    std::fprintf(stderr, "%s: %s: %s\n", me, pos[1].c_str(), std::strerror(errno));
    // 32 is the exit status mount uses for a failed mount, distinct from 1 for wrong usage.
    return exfat ? 1 : 32;
  }
  return 0;
}

int ToolUmount(const std::vector<std::string>& args) {
  std::string target;
  for (const auto& a : args) {
    // Options are skipped, and of several folders the last one wins.
    if (!a.empty() && a[0] != '-') target = a;
  }
  if (target.empty()) {
    std::fprintf(stderr, "umount: usage: umount folder\n");
    return 1;
  }
  if (bd::Umount(target) != 0) {
    std::fprintf(stderr, "umount: %s: %s\n", target.c_str(), std::strerror(errno));
    return 32;
  }
  return 0;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

int ToolMkfsFat(const std::vector<std::string>& args) {
  std::string label, device;
  int sectorsPerCluster = 64;
  for (size_t i = 0; i < args.size(); ++i) {
    // Options take their value in the next argument or attached ("-s64").
    const std::string& a = args[i];
    // "-s64" counts as attached: opt becomes "-s" and the value "64". A bare "-s" has only two
    // characters and takes its value from the next argument. Words beginning with "--" are never
    // split.
    bool attached = a.size() > 2 && a[0] == '-' && a[1] != '-';
    std::string opt = attached ? a.substr(0, 2) : a;
    // Moves i past a separate value so the loop does not see it again. The reference a stays on
    // the option itself, because it was bound before i changed. A missing value comes back as an
    // empty string.
    auto value = [&]() -> std::string { return attached ? a.substr(2) : (i + 1 < args.size() ? args[++i] : ""); };
    if (opt == "-n") {
      label = value();
    } else if (opt == "-s") {
      sectorsPerCluster = std::atoi(value().c_str());
    } else if (opt == "-F" || opt == "-S" || opt == "-c") {
      // The value is unused but must still be consumed; otherwise the 32 of "-F 32" would be taken
      // for the device.
      value();
    } else if (!a.empty() && a[0] != '-') {
      device = args[i];
    }
  }
  // atoi gives 0 for text without a number, so a missing or malformed -s value is refused here as
  // well.
  if (device.empty() || sectorsPerCluster <= 0 || sectorsPerCluster > 128) {
    std::fprintf(stderr, "mkfs.fat: usage: mkfs.fat [-n label] [-s sectors] [-F 32] device\n");
    return 1;
  }
  // Held until the function returns, so the mount check, the change of files and the saved card
  // state form one step for others who take the lock.
  st::BoardLock lock(R());
  st::CardState card = st::LoadCard(R());
  struct stat sb;
  // Only the card's partition or the whole card can be formatted, and the card must be present
  // with its node on the board.
  if (!card.present || (device != "/dev/mmcblk0p1" && device != "/dev/mmcblk0") ||
      ::stat(bd::Path(device).c_str(), &sb) != 0) {
    std::fprintf(stderr, "mkfs.fat: unable to open %s: No such file or directory\n", device.c_str());
    return 1;
  }
  for (const auto& m : st::LoadMounts(R())) {
    // The whole card is also refused while its partition is mounted: formatting /dev/mmcblk0 would
    // wipe /dev/mmcblk0p1 with it.
    if (m.source == device || (device == "/dev/mmcblk0" && m.source == "/dev/mmcblk0p1")) {
      std::fprintf(stderr, "mkfs.fat: %s contains a mounted filesystem.\n", device.c_str());
      return 1;
    }
  }
  if (card.writeProtected) {
    std::fprintf(stderr, "mkfs.fat: unable to open %s: Read-only file system\n", device.c_str());
    return 1;
  }
  card.fs = "vfat";
  // Sectors are 512 bytes, so two make a KB: the default 64 gives 32 KB clusters.
  card.clusterKB = sectorsPerCluster / 2;
  card.label = label;
  card.readOnly = false;
  // A new file system: the card's files are gone.
  std::string dir = st::SimDir(R()) + "/card.d";
  std::string old = dir + ".old";
  // The old folder is moved aside in one step, so an empty card.d can take its place before the
  // slower deletion of the old tree begins.
  if (::rename(dir.c_str(), old.c_str()) == 0) {
    ::mkdir(dir.c_str(), 0755);
    ::nftw(old.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
  if (st::SaveCard(R(), card) != 0) return 1;
  st::Journal(R(), "card", "formatted vfat, " + std::to_string(card.clusterKB) + " KB clusters, label " + label);
  return 0;
}

int ToolFuser(const std::vector<std::string>& args) {
  // Exit status 1 means that nobody uses the file. The answer comes from the card's busy state,
  // not from looking at open files.
  if (!st::LoadCard(R()).busy) return 1;
  std::string path = args.empty() ? "" : args.back();
  // The name goes to stderr and the process ids to stdout, as with the real fuser, so a caller
  // capturing stdout gets only numbers.
  std::fprintf(stderr, "%s:", path.c_str());
  for (int pid : st::BoardProcesses(R(), static_cast<int>(::getpid()))) std::printf(" %d", pid);
  std::printf("\n");
  return 0;
}

int64_t Number(const std::string& v) {
  // "4k" gives 4096 and "1M" gives 1048576. Any other suffix is ignored, and text without digits
  // gives 0.
  char* end = nullptr;
  long long n = std::strtoll(v.c_str(), &end, 10);
  if (end != nullptr) {
    if (*end == 'k' || *end == 'K') n *= 1024;
    else if (*end == 'M') n *= 1024 * 1024;
  }
  return n;
}

// The file a write to path reaches, in *real, when it lies below the board
// root: a link that leads out of the root (or nowhere) is refused with
// EACCES. A missing folder is left to the open that follows.
bool OnBoard(const std::string& path, std::string* real) {
  char buf[PATH_MAX];
  // The root is resolved too, since it may itself be reached through a link (a linked temporary
  // folder, say); comparing a resolved path with an unresolved root would then refuse the board's
  // own files.
  if (::realpath(R().c_str(), buf) == nullptr) return false;
  const std::string root = buf;
  size_t slash = path.rfind('/');
  // Folder and name are resolved separately because realpath fails on a file that does not exist
  // yet, which is normal for an output file.
  std::string dir = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (::realpath(dir.c_str(), buf) == nullptr) {
    *real = path;
    return true;
  }
  std::string full = std::string(buf) + (name.empty() ? "" : "/" + name);
  struct stat sb;
  // The folder part is already resolved, so only the last component can still be a link.
  if (!name.empty() && ::lstat(full.c_str(), &sb) == 0 && S_ISLNK(sb.st_mode)) {
    // A dangling link must be refused here: opening it with O_CREAT would create the file at the
    // link's target, wherever that is.
    if (::realpath(full.c_str(), buf) == nullptr) {
      errno = EACCES;
      return false;
    }
    full = buf;
  }
  // A common prefix is not enough: with the root /tmp/b, /tmp/b2/x matches the first six
  // characters, and only the check for a following '/' turns it down.
  if (full.compare(0, root.size(), root) != 0 || (full.size() > root.size() && full[root.size()] != '/')) {
    errno = EACCES;
    return false;
  }
  *real = full;
  return true;
}

// True when the comma list (a dd flag's value) holds word.
bool HasFlag(const std::string& list, const char* word) {
  // Compares whole items, so "fsync" is found in "notrunc,fsync" but not in "nofsync". An empty
  // list holds one empty item and matches no real word.
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = list.find(',', pos);
    if (end == std::string::npos) end = list.size();
    if (list.compare(pos, end - pos, word) == 0) return true;
    pos = end + 1;
  }
  return false;
}

// dd on the board's files (the NAND partitions and the card are files of
// the board root). Devices under /dev are written in place, never cut short;
// a NAND partition takes no byte past its end ("No space left on device")
// and fails its write when the board was told so (boardsim nand fail).
int ToolDd(const std::vector<std::string>& args) {
  std::string in, out, iflag, conv;
  int64_t bs = 512, count = -1, skip = 0, seek = 0;
  for (const auto& a : args) {
    size_t eq = a.find('=');
    // Words without '=' are skipped. The split is at the first '=', so a file name may contain
    // further ones.
    if (eq == std::string::npos) continue;
    std::string k = a.substr(0, eq), v = a.substr(eq + 1);
    if (k == "if") in = v;
    else if (k == "of") out = v;
    else if (k == "bs") bs = Number(v);
    else if (k == "count") count = Number(v);
    else if (k == "skip") skip = Number(v);
    else if (k == "seek") seek = Number(v);
    else if (k == "iflag") iflag = v;
    else if (k == "conv") conv = v;
  }
  // bs is also the size of the copy buffer, hence the upper bound of 64 MB. A size that Number
  // reads as 0 is refused too, since such a copy would never advance.
  if (in.empty() || out.empty() || bs <= 0 || bs > (64 << 20) || skip < 0 || seek < 0) {
    std::fprintf(stderr,
                 "dd: usage: dd if=FILE of=FILE [bs=N] [count=N] [skip=N] [seek=N] [iflag=skip_bytes,count_bytes]"
                 " [conv=notrunc,fsync]\n");
    return 1;
  }
  const bool notrunc = HasFlag(conv, "notrunc");
  const bool flush = HasFlag(conv, "fsync") || HasFlag(conv, "fdatasync");
  // With count_bytes the count is bytes, else blocks (-1: to the end).
  const int64_t limit = count < 0 ? -1 : HasFlag(iflag, "count_bytes") ? count : count * bs;
  const off_t inStart = static_cast<off_t>(HasFlag(iflag, "skip_bytes") ? skip : skip * bs);
  // Looked up under the device path as given, before bd::Path turns it into a file below the root.
  const st::NandArea* nand = st::FindNandArea(out);
  int ifd = ::open(bd::Path(in).c_str(), O_RDONLY | O_CLOEXEC);
  if (ifd < 0) {
    std::fprintf(stderr, "dd: failed to open '%s': %s\n", in.c_str(), std::strerror(errno));
    return 1;
  }
  std::string target;
  if (!OnBoard(bd::Path(out), &target)) {
    std::fprintf(stderr, "dd: failed to open '%s': %s\n", out.c_str(), std::strerror(errno));
    ::close(ifd);
    return 1;
  }
  bool device = out.compare(0, 5, "/dev/") == 0;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (device || notrunc ? 0 : O_TRUNC);
  // Opens the path OnBoard resolved, not the one given, so the file opened is the one that was
  // checked.
  int ofd = ::open(target.c_str(), flags, 0644);
  if (ofd < 0) {
    std::fprintf(stderr, "dd: failed to open '%s': %s\n", out.c_str(), std::strerror(errno));
    ::close(ifd);
    return 1;
  }
  // -1 stands for no end: only NAND areas have a fixed size here.
  const int64_t end = nand != nullptr ? st::NandSize(R(), *nand) : -1;
  std::vector<char> buf(static_cast<size_t>(bs));
  int64_t records = 0, partial = 0, copied = 0;
  off_t inOff = inStart, outOff = static_cast<off_t>(seek * bs);
  int rc = 0;
  // Asked after both files are open and before the first write, so a run told to fail leaves the
  // partition's bytes alone. The loop is skipped, but closing and the record lines still follow.
  if (nand != nullptr && st::TakeNandFailure(R(), *nand)) {
    std::fprintf(stderr, "dd: error writing '%s': %s\n", out.c_str(), std::strerror(EIO));
    rc = 1;
  }
  while (rc == 0 && (limit < 0 || copied < limit)) {
    // The last read is cut to what the limit leaves: with 1300 bytes at bs=512, two reads of 512
    // are followed by one of 276.
    size_t want = limit < 0 || limit - copied >= bs ? buf.size() : static_cast<size_t>(limit - copied);
    ssize_t n = ::pread(ifd, buf.data(), want, inOff);
    if (n < 0) {
      rc = 1;
      break;
    }
    if (n == 0) break;
    // room is the part of the chunk that still fits. With the end at 1000 and outOff at 512, a
    // 512-byte chunk has room for 488; at or past the end it is 0 and nothing is written.
    ssize_t room = end < 0 || end - outOff >= n ? n : static_cast<ssize_t>(std::max<int64_t>(0, end - outOff));
    if (room > 0 && ::pwrite(ofd, buf.data(), static_cast<size_t>(room), outOff) != room) {
      std::fprintf(stderr, "dd: error writing '%s': %s\n", out.c_str(), std::strerror(errno));
      rc = 1;
      break;
    }
    inOff += room;
    outOff += room;
    copied += room;
    // The part that fitted is already written and counted in copied; only then is the full
    // partition reported.
    if (room < n) {
      std::fprintf(stderr, "dd: error writing '%s': %s\n", out.c_str(), std::strerror(ENOSPC));
      rc = 1;
      break;
    }
    // A chunk shorter than bs counts as partial, which gives the two numbers of dd's
    // "full+partial" lines.
    if (n == bs) ++records; else ++partial;
  }
  if (flush && ::fsync(ofd) != 0) rc = 1;
  ::close(ofd);
  ::close(ifd);
  // outOff is now the position just after the last byte written. This is noted even when rc is 1,
  // because bytes written before the error stay on the partition.
  if (nand != nullptr && copied > 0) st::NoteNandWrite(R(), *nand, outOff);
  std::fprintf(stderr, "%lld+%lld records in\n%lld+%lld records out\n", static_cast<long long>(records),
               static_cast<long long>(partial), static_cast<long long>(records), static_cast<long long>(partial));
  return rc;
}

int ToolHostname(const std::vector<std::string>& args) {
  std::string path = R() + "/etc/hostname";
  // A name as the first argument sets the hostname; otherwise the stored one is printed as it
  // stands in the file, with its newline.
  if (!args.empty() && args[0][0] != '-') return st::WriteFileAtomic(path, args[0] + "\n") == 0 ? 0 : 1;
  std::string name;
  st::ReadFile(path, &name);
  std::fputs(name.c_str(), stdout);
  return 0;
}

// amixer [-c N] [-q] sset|set NAME[,INDEX] VALUE... | cset name='NAME' VALUE | sget NAME
int ToolAmixer(const std::vector<std::string>& args) {
  size_t i = 0;
  while (i < args.size() && !args[i].empty() && args[i][0] == '-') i += args[i] == "-c" ? 2 : 1;
  // Options alone are accepted as a run that does nothing.
  if (i >= args.size()) return 0;
  std::string cmd = args[i++];
  if (i >= args.size()) {
    std::fprintf(stderr, "amixer: missing control name\n");
    return 1;
  }
  std::string name = args[i++];
  // cset names its control as name='Line Out'. The prefix goes first, then a matching pair of
  // quotes, leaving Line Out, the same key that sset uses.
  if (name.compare(0, 5, "name=") == 0) name = name.substr(5);
  if (name.size() >= 2 && (name[0] == '\'' || name[0] == '"') && name.back() == name[0]) name = name.substr(1, name.size() - 2);
  std::string path = st::SimDir(R()) + "/mixer";
  st::BoardLock lock(R());
  auto mixer = st::LoadKeyValues(path);
  if (cmd == "sget" || cmd == "get" || cmd == "cget") {
    std::printf("Simple mixer control '%s'\n  Value: %s\n", name.c_str(), mixer[name].c_str());
    return 0;
  }
  if (cmd != "sset" && cmd != "set" && cmd != "cset") {
    std::fprintf(stderr, "amixer: unknown command %s\n", cmd.c_str());
    return 1;
  }
  std::string value;
  // The remaining words are joined with spaces into one stored value, so "80%" "unmute" is kept as
  // "80% unmute" without being interpreted.
  for (; i < args.size(); ++i) value += (value.empty() ? "" : " ") + args[i];
  mixer[name] = value;
  return st::SaveKeyValues(path, mixer) == 0 ? 0 : 1;
}

int ToolSync() {
  // syncfs needs an open descriptor on the file system, and the root folder serves as one. A
  // failure to open it still ends with status 0.
  int fd = ::open(R().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::syncfs(fd);  // the board's own file system only
    ::close(fd);
  }
  return 0;
}

int HostTool(const std::string& name, char** argv) {
  // Fixed host folders are searched instead of PATH, where the board's own script of the same name
  // could be found again and start this program in a loop.
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
    std::string p = std::string(dir) + name;
    // execv returns only on failure, so a successful start never gets past it. argv still holds
    // the real paths below the root, which a host program needs.
    if (::access(p.c_str(), X_OK) == 0) {
      ::execv(p.c_str(), argv);
      break;
    }
  }
  std::fprintf(stderr, "%s: not found\n", name.c_str());
  // 127 is the shell's status for a command that was not found.
  return 127;
}

}  // namespace

bool IsBoardTool(const std::string& name) {
  for (const char* const* t = kStandInTools; *t != nullptr; ++t) {
    if (name == *t) return true;
  }
  for (const char* const* t = kHostTools; *t != nullptr; ++t) {
    if (name == *t) return true;
  }
  // S01app is accepted by name, in addition to the two lists.
  return name == "S01app";
}

int RunBoardTool(const std::string& name, int argc, char** argv) {
  std::vector<std::string> args = Args(argc, argv);
  if (name == "control_ap" && args.size() >= 4 && args[0] == "start") {
    std::vector<std::string> shown = args;
    // The arguments are start, prefix, name, key, so masking begins at index 3. Only the copy is
    // masked; the tool still gets args.
    for (size_t i = 3; i < shown.size(); ++i) shown[i] = "****";  // the network key stays out of the journal
    JournalRun(name, shown);
  } else {
    JournalRun(name, args);
  }
  if (name == "reboot") return ToolReboot(args);
  if (name == "mount") return ToolMount(args, false);
  if (name == "mount.exfat") return ToolMount(args, true);
  if (name == "umount") return ToolUmount(args);
  if (name == "mkfs.fat") return ToolMkfsFat(args);
  if (name == "fuser") return ToolFuser(args);
  if (name == "dd") return ToolDd(args);
  // RunWifiTool answers kNotAWifiTool (-1) for names it does not know; any other value is the exit
  // status of a tool that ran.
  if (int rc = RunWifiTool(name, args); rc != kNotAWifiTool) return rc;
  if (name == "hostname") return ToolHostname(args);
  if (name == "aplay") return ToolAplay(args);
  if (name == "amixer") return ToolAmixer(args);
  if (name == "sync") return ToolSync();
  if (name == "alsa_init.sh" || name == "fbclear" || name == "S01app") {
    return 0;  // their effect is outside the simulated board; the journal shows the run
  }
  return HostTool(name, argv);
}

}  // namespace bb::sim
