/*
 * Holds the board's state as small text files below its root, in a form that separate processes
 * can share. Whole files are replaced by a rename, logs grow by appending, and BoardLock covers
 * sequences that read, change and write back; the load and save functions do not take it, so their
 * callers must. /mnt/mmc is a symbolic link swung between targets. PowerCycle finds the board's
 * programs through /proc by their environment, kills them, then resets the mount table and the
 * link.
 */
#include "board/sim_state.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace bb::board::sim {

namespace {

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// Drops trailing slashes but leaves / itself, so that two spellings of one root compare equal.
std::string Normalised(std::string r) {
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

std::string RealOrSelf(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf) != nullptr) return buf;
  return p;
}

void AppendLine(const std::string& path, const std::string& line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t n = ::write(fd, line.data(), line.size());
  (void)n;
  ::close(fd);
}

// The BB_SIM_ROOT of a running process, from the environment it was
// started with; "" when it has none or cannot be read.
std::string ProcessRoot(int pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/environ", pid);
  std::string env;
  if (!ReadFile(path, &env)) return "";
  static const char kKey[] = "BB_SIM_ROOT=";
  size_t pos = 0;
  while (pos < env.size()) {
    // Entries in environ end with a NUL. Matching only at the start of an entry, with the =
    // included, rules out longer names and other variables' values.
    size_t end = env.find('\0', pos);
    if (end == std::string::npos) end = env.size();
    if (env.compare(pos, sizeof kKey - 1, kKey) == 0) {
      return env.substr(pos + sizeof kKey - 1, end - pos - (sizeof kKey - 1));
    }
    pos = end + 1;
  }
  return "";
}

// Shared by WriteFileAtomic and LinkMountPoint: the pid tells processes apart, the counter tells
// threads and calls in one process apart.
std::atomic<unsigned> g_tmpCounter{0};

}  // namespace

std::string SimDir(const std::string& root) { return root + "/sim"; }

std::string Unmap(const std::string& root, const std::string& hostPath) {
  if (root.empty()) return hostPath;
  if (hostPath == root) return "/";
  // The slash test keeps a sibling apart: with root /b1, /b1/dev/x gives /dev/x but /b10/dev/x is
  // returned unchanged.
  if (hostPath.size() > root.size() && hostPath.compare(0, root.size(), root) == 0 &&
      hostPath[root.size()] == '/') {
    return hostPath.substr(root.size());
  }
  return hostPath;
}

int WriteFileAtomic(const std::string& path, const std::string& text) {
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%d.%u.tmp", static_cast<int>(::getpid()),
                g_tmpCounter.fetch_add(1));
  // The temporary file sits beside the target because rename works only within one file system.
  std::string tmp = path + suffix;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // Kept now because close and unlink may change errno; if the write was good, the error to report
  // is the rename's.
  int saved = errno;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    if (ok) saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return -1;
  }
  return 0;
}

bool ReadFile(const std::string& path, std::string* text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text->clear();
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

void Journal(const std::string& root, const std::string& kind, const std::string& text) {
  std::string line = kind;
  if (!text.empty()) line += " " + text;
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  line += "\n";
  AppendLine(SimDir(root) + "/journal", line);
}

void TraceNode(const std::string& root, const std::string& devicePath, const std::string& text) {
  std::string path = SimDir(root) + "/nodes.log";
  // Kept to a few megabytes: a long run writes the watchdog and LED nodes
  // several times a second.
  struct stat st;
  // Past 4 MiB the log becomes nodes.log.1, replacing the previous one, and the append below
  // starts a new file.
  if (::stat(path.c_str(), &st) == 0 && st.st_size > (4 << 20)) {
    ::rename(path.c_str(), (path + ".1").c_str());
  }
  AppendLine(path, devicePath + " " + Trimmed(text) + "\n");
}

std::map<std::string, std::string> LoadKeyValues(const std::string& path) {
  std::map<std::string, std::string> values;
  std::string text;
  if (!ReadFile(path, &text)) return values;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    // Splits at the first =, so label=a=b gives the value a=b. Lines without a key are skipped,
    // and a repeated key keeps its last value.
    size_t eq = line.find('=');
    if (eq != std::string::npos && eq > 0) values[line.substr(0, eq)] = Trimmed(line.substr(eq + 1));
    pos = end + 1;
  }
  return values;
}

// The map becomes the whole file, so a key missing from it is gone: to change one key, load,
// change and save under one BoardLock.
int SaveKeyValues(const std::string& path, const std::map<std::string, std::string>& values) {
  std::string text;
  for (const auto& [k, v] : values) text += k + "=" + v + "\n";
  return WriteFileAtomic(path, text);
}

BoardLock::BoardLock(const std::string& root) {
  // The lock belongs to this open file, so a second BoardLock on the same board blocks even within
  // one thread. O_CLOEXEC keeps programs started meanwhile from holding it on.
  fd_ = ::open((SimDir(root) + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ >= 0) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

BoardLock::~BoardLock() {
  if (fd_ >= 0) ::close(fd_);
}

CardState LoadCard(const std::string& root) {
  CardState c;
  auto kv = LoadKeyValues(SimDir(root) + "/card");
  // The word auto reads as -1, matching what SaveCard writes for a negative free size; missing and
  // empty entries give def.
  auto num = [&](const char* key, int64_t def) {
    auto it = kv.find(key);
    if (it == kv.end() || it->second.empty()) return def;
    if (it->second == "auto") return int64_t{-1};
    return static_cast<int64_t>(std::strtoll(it->second.c_str(), nullptr, 10));
  };
  c.present = num("present", 0) != 0;
  if (kv.count("fs")) c.fs = kv["fs"];
  c.sizeMB = num("size_mb", c.sizeMB);
  c.clusterKB = static_cast<int>(num("cluster_kb", c.clusterKB));
  c.freeMB = num("free_mb", -1);
  c.label = kv["label"];
  c.writeProtected = num("write_protected", 0) != 0;
  c.readOnly = num("read_only", 0) != 0;
  c.busy = num("busy", 0) != 0;
  c.partitioned = num("partitioned", 1) != 0;
  c.blockDevice = num("block_device", 1) != 0;
  return c;
}

int SaveCard(const std::string& root, const CardState& c) {
  std::map<std::string, std::string> kv;
  kv["present"] = c.present ? "1" : "0";
  kv["fs"] = c.fs;
  kv["size_mb"] = std::to_string(c.sizeMB);
  kv["cluster_kb"] = std::to_string(c.clusterKB);
  kv["free_mb"] = c.freeMB < 0 ? "auto" : std::to_string(c.freeMB);
  kv["label"] = c.label;
  kv["write_protected"] = c.writeProtected ? "1" : "0";
  kv["read_only"] = c.readOnly ? "1" : "0";
  kv["busy"] = c.busy ? "1" : "0";
  kv["partitioned"] = c.partitioned ? "1" : "0";
  kv["block_device"] = c.blockDevice ? "1" : "0";
  return SaveKeyValues(SimDir(root) + "/card", kv);
}

namespace {
// nftw passes no context to its callback, so the sum and the cluster size travel here, one pair
// per thread.
thread_local int64_t t_used;
thread_local int64_t t_cluster;
int CountUsed(const char*, const struct stat* st, int type, struct FTW*) {
  if (type == FTW_F) {
    t_used += (st->st_size + t_cluster - 1) / t_cluster * t_cluster;
  } else if (type == FTW_D) {
    t_used += t_cluster;  // a folder takes at least one cluster
  }
  return 0;
}
}  // namespace

int64_t CardUsedBytes(const std::string& root, int clusterKB) {
  t_used = 0;
  t_cluster = clusterKB > 0 ? int64_t{clusterKB} * 1024 : 32 * 1024;
  std::string dir = SimDir(root) + "/card.d";
  ::nftw(dir.c_str(), CountUsed, 16, FTW_PHYS);
  // The walk reports card.d itself as a folder. One subfolder with a 1-byte file gives three
  // clusters, less this one: 65536 bytes at 32 KiB.
  if (t_used >= t_cluster) t_used -= t_cluster;  // the root folder itself is free
  return t_used;
}

namespace {

// The new link is made under a temporary name and renamed over the old, so /mnt/mmc is never
// absent in between. Relative targets resolve from the root's mnt folder.
int LinkMountPoint(const std::string& root, const std::string& target) {
  std::string link = root + "/mnt/mmc";
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%d.%u.tmp", static_cast<int>(::getpid()),
                g_tmpCounter.fetch_add(1));
  std::string tmp = link + suffix;
  if (::symlink(target.c_str(), tmp.c_str()) != 0) return -1;
  if (::rename(tmp.c_str(), link.c_str()) != 0) {
    int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return -1;
  }
  return 0;
}

}  // namespace

int ShowCard(const std::string& root, const bool visible) {
  return LinkMountPoint(root, visible ? "../sim/card.d" : "../sim/mnt-mmc");
}

int ShowCardGone(const std::string& root) {
  const std::string gone = SimDir(root) + "/card.gone";
  struct stat st;
  if (::stat(gone.c_str(), &st) != 0 && WriteFileAtomic(gone, "") != 0) return -1;
  return LinkMountPoint(root, "../sim/card.gone");
}

std::vector<MountEntry> LoadMounts(const std::string& root) {
  std::vector<MountEntry> out;
  std::string text;
  if (!ReadFile(root + "/proc/mounts", &text)) return out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    char src[512], tgt[512], type[64], opts[256];
    // Each width is one below its buffer, for the NUL. Lines with fewer than four fields are
    // skipped.
    if (std::sscanf(line.c_str(), "%511s %511s %63s %255s", src, tgt, type, opts) == 4) {
      out.push_back({src, tgt, type, opts});
    }
  }
  return out;
}

int SaveMounts(const std::string& root, const std::vector<MountEntry>& mounts) {
  std::string text;
  for (const auto& m : mounts) text += m.source + " " + m.target + " " + m.type + " " + m.options + " 0 0\n";
  return WriteFileAtomic(root + "/proc/mounts", text);
}

std::vector<int> BoardProcesses(const std::string& root, int spare) {
  std::vector<int> pids;
  std::string want = Normalised(root);
  // Roots are compared both as text and resolved, so one reached through a symbolic link still
  // matches.
  std::string wantReal = RealOrSelf(want);
  DIR* d = ::opendir("/proc");
  if (d == nullptr) return pids;
  while (struct dirent* e = ::readdir(d)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    // Only all-digit names are processes; pid 1 and the spare pid are left out.
    if (end == e->d_name || *end != '\0' || pid <= 1 || pid == spare) continue;
    std::string r = ProcessRoot(static_cast<int>(pid));
    if (r.empty()) continue;
    r = Normalised(r);
    if (r == want || RealOrSelf(r) == wantReal) pids.push_back(static_cast<int>(pid));
  }
  ::closedir(d);
  return pids;
}

int PowerCycle(const std::string& root, const std::string& reason, bool spareSelf) {
  Journal(root, "power", reason);
  int self = static_cast<int>(::getpid());
  int killed = 0;
  // A program may be starting another while it is killed; a few rounds
  // catch the late ones.
  for (int round = 0; round < 5; ++round) {
    // This process is left out here whatever spareSelf says, since it still has to reset the
    // mounts.
    std::vector<int> pids = BoardProcesses(root, self);
    if (pids.empty()) break;
    for (int pid : pids) {
      if (::kill(pid, SIGKILL) == 0) ++killed;
    }
    ::usleep(2000);
  }
  {
    // Taken only after the kills; a lock held by a killed program is released as the kernel ends
    // it.
    BoardLock lock(root);
    SaveMounts(root, {});
    ShowCard(root, false);
  }
  if (!spareSelf) {
    // A caller whose own environment does not name this board, such as a harness, survives and
    // returns the count.
    std::string mine = ProcessRoot(self);
    if (!mine.empty() && (Normalised(mine) == Normalised(root) ||
                          RealOrSelf(Normalised(mine)) == RealOrSelf(Normalised(root)))) {
      ::kill(self, SIGKILL);
    }
  }
  return killed;
}

}  // namespace bb::board::sim
