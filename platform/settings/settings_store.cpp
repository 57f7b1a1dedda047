// The store's memory, its two files and the operations on them.
//
// Each process holds all settings in memory. A row remembers whether this
// process changed it since its last load or save (a change counter against
// the counter at the last load or save). A save takes the lock file, reads
// the internal copy as another process may have left it, lays this
// process's changed rows over it and writes the result; so two programs
// saving different settings do not undo each other.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "board/board.h"
#include "log/bb_log.h"
#include "settings/settings.h"
#include "settings/settings_catalogue.h"
#include "settings/settings_file.h"
#include "settings/settings_testing.h"

namespace bb::settings {

const SettingDef kSettings[kRowCount] = {
#define SETTING(row, id, def, lo, hi, net) {#row, id, def, lo, hi, net},
#define SETTING_TEXT(row, def, longest)
#include "settings/settings_table.def"
#undef SETTING
#undef SETTING_TEXT
};

const TextDef kTexts[kTextCount] = {
#define SETTING(row, id, def, lo, hi, net)
#define SETTING_TEXT(row, def, longest) {#row, def, longest},
#include "settings/settings_table.def"
#undef SETTING
#undef SETTING_TEXT
};

namespace {

bb::LogModule g_log("SETTING", "[SETTING] ");

constexpr const char* kInternalFile = "/mnt/userdata/config.bin";
// The internal copy before the last save: one damaged copy falls back to it,
// so the passwords (which the card copy never holds) survive.
constexpr const char* kPreviousFile = "/mnt/userdata/config.bin.prev";
constexpr const char* kCardMount = "/mnt/mmc";
constexpr const char* kCardFile = "/mnt/mmc/CONFIG/config.bin";
constexpr const char* kLockFile = "/mnt/userdata/config.bin.lock";
constexpr size_t kLongestFile = 64 * 1024;

struct State {
  std::mutex mu;  // guards every member
  int32_t value[kRowCount];
  uint32_t gen[kRowCount];
  uint32_t syncedGen[kRowCount];
  std::string text[kTextCount];
  uint32_t textGen[kTextCount];
  uint32_t textSyncedGen[kTextCount];
  std::string model;
  bool loaded = false;

  State() { Reset(); }
  void Reset() {
    for (int r = 0; r < kRowCount; ++r) {
      value[r] = kSettings[r].def;
      gen[r] = syncedGen[r] = 0;
    }
    for (int t = 0; t < kTextCount; ++t) {
      text[t] = kTexts[t].def;
      textGen[t] = textSyncedGen[t] = 0;
    }
    model.clear();
    loaded = false;
  }
};

State& S() {
  static State s;
  return s;
}

std::mutex g_io;  // one load or save at a time inside the process
std::atomic<int> g_update{0};
std::atomic<int> g_crashAt{testing::kNoCrash};

// What a load or save saw of the memory when it started.
struct Snapshot {
  int32_t value[kRowCount];
  uint32_t gen[kRowCount];
  bool changed[kRowCount];
  std::string text[kTextCount];
  uint32_t textGen[kTextCount];
  bool textChanged[kTextCount];
  std::string model;
};

Snapshot Take() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  Snapshot snap;
  for (int r = 0; r < kRowCount; ++r) {
    snap.value[r] = s.value[r];
    snap.gen[r] = s.gen[r];
    snap.changed[r] = s.gen[r] != s.syncedGen[r];
  }
  for (int t = 0; t < kTextCount; ++t) {
    snap.text[t] = s.text[t];
    snap.textGen[t] = s.textGen[t];
    snap.textChanged[t] = s.textGen[t] != s.textSyncedGen[t];
  }
  snap.model = s.model;
  return snap;
}

// A whole set of values as a load or save computes it.
struct Values {
  int32_t value[kRowCount];
  bool present[kRowCount];
  std::string text[kTextCount];
  bool textPresent[kTextCount];
};

// Values of a file, each checked against its row; what the file lacks or
// holds out of range is marked absent.
Values FromImage(const FileImage& image, const char* what) {
  Values v;
  for (int r = 0; r < kRowCount; ++r) {
    v.value[r] = kSettings[r].def;
    v.present[r] = false;
  }
  for (int t = 0; t < kTextCount; ++t) {
    v.text[t] = kTexts[t].def;
    v.textPresent[t] = false;
  }
  for (const auto& [name, number] : image.numbers) {
    int r = RowOfName(name);
    if (r < 0) continue;
    if (!InRange(static_cast<Row>(r), number)) {
      BB_LOG(g_log, -1, "%s: %s=%d is out of range, default %d used\n", what, name.c_str(), number,
             kSettings[r].def);
      continue;
    }
    v.value[r] = number;
    v.present[r] = true;
  }
  for (const auto& [name, text] : image.texts) {
    int t = TextRowOfName(name);
    if (t < 0 || text.size() > kTexts[t].longest) continue;
    v.text[t] = text;
    v.textPresent[t] = true;
  }
  return v;
}

FileImage ToImage(const Values& v, const std::string& model, bool withTexts) {
  FileImage image;
  image.model = model;
  for (int r = 0; r < kRowCount; ++r) image.numbers.emplace_back(kSettings[r].name, v.value[r]);
  if (withTexts) {
    for (int t = 0; t < kTextCount; ++t) image.texts.emplace_back(kTexts[t].name, v.text[t]);
  }
  return image;
}

// Puts values into memory, except rows changed since the snapshot was taken
// (a setter on another thread wins over the file it never saw).
void Apply(const Values& v, const Snapshot& snap, bool numbers, bool texts) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  if (numbers) {
    for (int r = 0; r < kRowCount; ++r) {
      if (s.gen[r] != snap.gen[r]) continue;
      s.value[r] = v.value[r];
      s.syncedGen[r] = s.gen[r];
    }
  }
  if (texts) {
    for (int t = 0; t < kTextCount; ++t) {
      if (s.textGen[t] != snap.textGen[t]) continue;
      s.text[t] = v.text[t];
      s.textSyncedGen[t] = s.textGen[t];
    }
  }
  s.loaded = true;
}

// ---- files ----

std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }

bool EnsureDir(const std::string& dir, mode_t mode) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  return ::mkdir(dir.c_str(), mode) == 0 || errno == EEXIST;
}

class FileLock {
 public:
  explicit FileLock(bool exclusive) {
    std::string path = bb::board::Path(kLockFile);
    EnsureDir(Parent(path), 0700);
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      BB_LOG(g_log, -1, "lock %s: %s\n", path.c_str(), std::strerror(errno));
      return;
    }
    while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// Only a regular file of a bounded size is read: a FIFO, a device or a
// link in its place would block the open or feed the reader for ever.
FileState ReadWhole(const std::string& path, std::string* bytes) {
  bytes->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return FileState::kMissing;
  if (fd < 0) {
    BB_LOG(g_log, -1, "%s refused: %s\n", path.c_str(), std::strerror(errno));
    return FileState::kDamaged;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kLongestFile)) {
    BB_LOG(g_log, -1, "%s refused: not a regular file of at most %zu bytes\n", path.c_str(), kLongestFile);
    ::close(fd);
    return FileState::kDamaged;
  }
  char buf[4096];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes->append(buf, static_cast<size_t>(n));
    if (bytes->size() > kLongestFile) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  return ok ? FileState::kOk : FileState::kDamaged;
}

void MaybeCrash(testing::CrashPoint point) {
  if (g_crashAt.load() == point) ::_exit(99);
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Temporary file, flush, rename, flush the folder: after a power cut the
// name holds the old or the new bytes, never a part of them. keepAs, when
// given, takes the file being replaced just before the new one goes in (a
// cut between the two renames leaves only keepAs, which loads in its place).
bool WriteAtomic(const std::string& path, const std::string& bytes, mode_t mode, const std::string& keepAs = {}) {
  std::string tmp = path + ".tmp";
  // Whatever a leftover is (a FIFO would block the open, a link would lead
  // the write elsewhere), the temporary file is always a new one.
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) {
    BB_LOG(g_log, -1, "write %s: %s\n", tmp.c_str(), std::strerror(errno));
    return false;
  }
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    BB_LOG(g_log, -1, "write %s: %s\n", tmp.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = ::fchmod(fd, mode) == 0;
  if (g_crashAt.load() == testing::kHalfWritten) {
    WriteAll(fd, bytes.data(), bytes.size() / 2);
    ::_exit(99);
  }
  ok = ok && WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    BB_LOG(g_log, -1, "write %s: %s\n", tmp.c_str(), std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  }
  MaybeCrash(testing::kBeforeRename);
  if (!keepAs.empty() && ::rename(path.c_str(), keepAs.c_str()) != 0) {
    BB_LOG(g_log, -1, "rename %s: %s\n", keepAs.c_str(), std::strerror(errno));
  }
  MaybeCrash(testing::kBetweenRenames);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    BB_LOG(g_log, -1, "rename %s: %s\n", path.c_str(), std::strerror(errno));
    ::unlink(tmp.c_str());
    return false;
  }
  MaybeCrash(testing::kAfterRename);
  int dfd = ::open(Parent(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

enum class Copy { kOk, kMissing, kDamaged, kForeign, kNotMounted };

const char* CopyText(Copy c) {
  switch (c) {
    case Copy::kOk: return "loaded";
    case Copy::kMissing: return "missing";
    case Copy::kDamaged: return "damaged";
    case Copy::kForeign: return "of another model";
    case Copy::kNotMounted: return "not read: no card mounted yet (read at the card's start)";
  }
  return "";
}

Copy ReadCopy(const char* devicePath, const std::string& model, FileImage* image, std::string* bytes) {
  std::string raw;
  FileState st = ReadWhole(bb::board::Path(devicePath), &raw);
  if (bytes != nullptr) *bytes = raw;
  if (st == FileState::kMissing) return Copy::kMissing;
  if (st != FileState::kOk || DecodeFile(raw, image) != FileState::kOk) return Copy::kDamaged;
  if (image->model != model) {
    BB_LOG(g_log, -1, "%s holds the settings of %s, not %s\n", devicePath, image->model.c_str(),
           model.c_str());
    return Copy::kForeign;
  }
  return Copy::kOk;
}

// The internal copy as it loads: config.bin, or the previous copy when
// config.bin does not load.
struct Internal {
  Copy latest;                         // config.bin itself
  Copy used;                           // kOk when image holds a usable copy
  const char* path = kInternalFile;    // where image came from
  FileImage image;
  std::string bytes;                   // config.bin's bytes
};

Internal ReadInternal(const std::string& model) {
  Internal in;
  in.latest = ReadCopy(kInternalFile, model, &in.image, &in.bytes);
  in.used = in.latest;
  if (in.latest == Copy::kOk) return in;
  FileImage previous;
  if (ReadCopy(kPreviousFile, model, &previous, nullptr) == Copy::kOk) {
    BB_LOG(g_log, -1, "%s %s: %s used in its place\n", kInternalFile, CopyText(in.latest), kPreviousFile);
    in.image = std::move(previous);
    in.used = Copy::kOk;
    in.path = kPreviousFile;
  }
  return in;
}

// keepPrevious: config.bin loads, so it becomes the previous copy; a
// damaged one never replaces a good previous copy.
bool WriteInternal(const Values& v, const std::string& model, bool keepPrevious) {
  std::string path = bb::board::Path(kInternalFile);
  if (!EnsureDir(Parent(path), 0700)) return false;
  return WriteAtomic(path, EncodeFile(ToImage(v, model, true)), 0600,
                     keepPrevious ? bb::board::Path(kPreviousFile) : std::string());
}

bool WriteCard(const Values& v, const std::string& model) {
  std::string path = bb::board::Path(kCardFile);
  std::string dir = Parent(path);
  // Only a mounted card gets its CONFIG folder, never the bare mount point.
  if (!bb::board::IsMounted(kCardMount)) {
    BB_LOG(g_log, -1, "no card: %s not written\n", kCardFile);
    return false;
  }
  if (!EnsureDir(dir, 0755)) return false;
  return WriteAtomic(path, EncodeFile(ToImage(v, model, false)), 0644);
}

// The daemon loads its settings before the card is mounted; the card's
// copy is then read by the start of operation's reload (SettingLoad(1)),
// and here only when a card is mounted already.
Copy ReadCardCopyAtStart(const std::string& model, FileImage* image) {
  if (!bb::board::IsMounted(kCardMount)) return Copy::kNotMounted;
  return ReadCopy(kCardFile, model, image, nullptr);
}

Values Defaults() {
  FileImage none;
  return FromImage(none, "defaults");
}

// A save: the internal copy as it stands, with this process's changed rows
// laid over it. textsOnly writes only the changed texts.
int Save(bool toCard, bool textsOnly) {
  std::lock_guard<std::mutex> io(g_io);
  FileLock lock(true);
  Snapshot snap = Take();
  Internal in = ReadInternal(snap.model);
  Values base = in.used == Copy::kOk ? FromImage(in.image, in.path) : Defaults();
  if (in.used != Copy::kOk && in.latest != Copy::kMissing) {
    BB_LOG(g_log, -1, "%s %s: rewritten from memory\n", kInternalFile, CopyText(in.latest));
  }
  Values merged;
  for (int r = 0; r < kRowCount; ++r) {
    bool mine = !textsOnly && snap.changed[r];
    merged.value[r] = (mine || !base.present[r]) ? snap.value[r] : base.value[r];
    merged.present[r] = true;
  }
  for (int t = 0; t < kTextCount; ++t) {
    bool mine = snap.textChanged[t];
    merged.text[t] = (mine || !base.textPresent[t]) ? snap.text[t] : base.text[t];
    merged.textPresent[t] = true;
  }
  if (!WriteInternal(merged, snap.model, in.latest == Copy::kOk)) return -1;
  Apply(merged, snap, !textsOnly, true);
  if (toCard && !WriteCard(merged, snap.model)) return -2;
  BB_LOG(g_log, 1, "saved%s\n", toCard ? " (card too)" : "");
  return 0;
}

}  // namespace

// ---- rows ----

int RowOfId(int id) {
  for (int r = 0; r < kRowCount; ++r) {
    if (kSettings[r].id == id) return r;
  }
  return -1;
}

int RowOfName(const std::string& name) {
  for (int r = 0; r < kRowCount; ++r) {
    if (name == kSettings[r].name) return r;
  }
  return -1;
}

int TextRowOfName(const std::string& name) {
  for (int t = 0; t < kTextCount; ++t) {
    if (name == kTexts[t].name) return t;
  }
  return -1;
}

bool InRange(Row row, int value) { return value >= kSettings[row].min && value <= kSettings[row].max; }

int Value(Row row) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.value[row];
}

int SetValue(Row row, int value) {
  if (!InRange(row, value)) {
    BB_LOG(g_log, 1, "%s=%d refused (range %d..%d)\n", kSettings[row].name, value, kSettings[row].min,
           kSettings[row].max);
    return SETTING_ERROR_RANGE;
  }
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.value[row] = value;
  ++s.gen[row];
  return 0;
}

int SetText(TextRow row, const std::string& text) {
  if (text.size() > kTexts[row].longest || text.find('\0') != std::string::npos) return SETTING_ERROR_RANGE;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.text[row] = text;
  ++s.textGen[row];
  return 0;
}

std::string Text(TextRow row) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.text[row];
}

namespace testing {

void Reset() {
  std::lock_guard<std::mutex> io(g_io);
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.Reset();
  g_log.SetLevel(bb::LogLevelFromEnv("SETTING"));
  g_update = 0;
  g_crashAt = kNoCrash;
}

void CrashAt(CrashPoint point) { g_crashAt = point; }

std::string InternalPath() { return bb::board::Path(kInternalFile); }
std::string PreviousPath() { return bb::board::Path(kPreviousFile); }
std::string CardPath() { return bb::board::Path(kCardFile); }
std::string LockPath() { return bb::board::Path(kLockFile); }

}  // namespace testing

}  // namespace bb::settings

using namespace bb::settings;

// ---- store operations ----

void SettingSetDebeg(int debug, const char* model, const char* tag) {
  if (debug > g_log.Level()) g_log.SetLevel(debug);
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    s.model = model != nullptr ? std::string(model).substr(0, kModelSize - 1) : std::string();
  }
  BB_LOG(g_log, 0, "%s: settings of %s\n", tag != nullptr ? tag : "", model != nullptr ? model : "");
}

int SettingBackupLoad() {
  std::lock_guard<std::mutex> io(g_io);
  FileLock lock(false);
  Snapshot snap = Take();
  Internal internal = ReadInternal(snap.model);
  if (internal.used == Copy::kOk) {
    Apply(FromImage(internal.image, internal.path), snap, true, true);
    BB_LOG(g_log, 0, "%s loaded\n", internal.path);
    return 1;
  }
  BB_LOG(g_log, -1, "%s %s\n", kInternalFile, CopyText(internal.latest));
  FileImage image;
  Copy card = ReadCardCopyAtStart(snap.model, &image);
  if (card == Copy::kOk) {
    Apply(FromImage(image, kCardFile), snap, true, true);
    BB_LOG(g_log, -1, "%s loaded in its place\n", kCardFile);
    return 1;
  }
  Apply(Defaults(), snap, true, true);
  BB_LOG(g_log, -1, "defaults in effect (card copy %s)\n", CopyText(card));
  bool nothing = internal.latest == Copy::kMissing && (card == Copy::kMissing || card == Copy::kNotMounted);
  return nothing ? 0 : -1;
}

int SettingLoad(int fromCard) {
  std::lock_guard<std::mutex> io(g_io);
  FileLock lock(true);
  Snapshot snap = Take();
  int result = SETTING_LOAD_APPLIED;
  Internal internal = ReadInternal(snap.model);
  const bool internalOk = internal.used == Copy::kOk;
  if (fromCard > 0) {
    FileImage cardImage;
    Copy card = ReadCopy(kCardFile, snap.model, &cardImage, nullptr);
    if (card == Copy::kOk) {
      // The card's numbers with the texts that only the internal copy holds.
      Values v = FromImage(cardImage, kCardFile);
      Values texts = FromImage(internal.image, internal.path);
      for (int t = 0; t < kTextCount; ++t) {
        v.text[t] = internalOk ? texts.text[t] : snap.text[t];
        v.textPresent[t] = true;
      }
      Apply(v, snap, true, internalOk);
      // Keep the internal copy in step, so the next start loads the same.
      std::string bytes = EncodeFile(ToImage(v, snap.model, true));
      if (bytes != internal.bytes) WriteInternal(v, snap.model, internal.latest == Copy::kOk);
      BB_LOG(g_log, 0, "%s loaded\n", kCardFile);
      return SETTING_LOAD_APPLIED;
    }
    BB_LOG(g_log, -1, "%s %s\n", kCardFile, CopyText(card));
    result = card == Copy::kForeign ? SETTING_LOAD_OTHER_MODEL : SETTING_LOAD_NO_CARD_CONFIG;
  }
  if (internalOk) {
    Apply(FromImage(internal.image, internal.path), snap, true, true);
  } else {
    BB_LOG(g_log, -1, "%s %s: settings in memory kept\n", kInternalFile, CopyText(internal.latest));
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    s.loaded = true;
  }
  return result;
}

int SettingSave(int toCard) { return Save(toCard > 0, false); }

int CloseSetting(int toCard) {
  // The mark is taken before the save, so a change marked while the save
  // runs stays marked for the next one instead of being cleared unsaved.
  if (g_update.exchange(0) == 0) return 0;
  int r = SettingSave(toCard);
  if (r != 0) g_update = 1;
  return r;
}

void MakeDefaultSetting() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  for (int r = 0; r < kRowCount; ++r) {
    s.value[r] = kSettings[r].def;
    ++s.gen[r];
  }
  for (int t = 0; t < kTextCount; ++t) {
    s.text[t] = kTexts[t].def;
    ++s.textGen[t];
  }
}

void SetSettingUpdate() { g_update = 1; }
int IsSettingUpdate() { return g_update.load(); }
void ClearSettingUpdate() { g_update = 0; }

int IsSystemSettingLoad() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.loaded ? 1 : 0;
}

int SettingSetWifiPassword() {
  std::string text;
  if (ReadWhole(bb::board::Path("/mnt/userdata/network_ap.cfg"), &text) != FileState::kOk) {
    BB_LOG(g_log, -1, "no network configuration to take the Wi-Fi key from\n");
    return -1;
  }
  std::string key;
  bool found = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (line.compare(0, 7, "WPAPSK=") != 0) continue;
    key = line.substr(7);
    key = key.substr(0, key.find_first_of("\r\n"));
    if (!key.empty() && key[0] == '"') {  // quoted form: up to the closing quote
      key.erase(0, 1);
      size_t q = key.find('"');
      if (q != std::string::npos) key.resize(q);
    }
    found = true;
  }
  if (!found || key.empty() || SetText(WifiPassword, key) != 0) {
    BB_LOG(g_log, -1, "the network configuration holds no usable Wi-Fi key\n");
    return -1;
  }
  BB_LOG(g_log, 0, "Wi-Fi key taken over\n");
  return Save(false, true);
}

int SetHttpPasswordValue(const char* password) {
  if (password == nullptr) return SETTING_ERROR_RANGE;
  std::string pw(password);
  if (pw.size() < 8) return SETTING_ERROR_RANGE;
  for (unsigned char c : pw) {
    if (c <= ' ' || c > '~') return SETTING_ERROR_RANGE;
  }
  return SetText(HttpPassword, pw);
}

int SettingCheckHttpPassword(const char* candidate) {
  if (candidate == nullptr) return 0;
  std::string stored = Text(HttpPassword);
  size_t n = std::strlen(candidate);
  // Compare every byte whatever the first difference, so the time taken
  // tells nothing about how much of a guess was right.
  unsigned diff = static_cast<unsigned>(n ^ stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(stored[i]);
    unsigned char b = i < n ? static_cast<unsigned char>(candidate[i]) : 0;
    diff |= static_cast<unsigned>(a ^ b);
  }
  return (diff == 0 && !stored.empty()) ? 1 : 0;
}

// ---- by number ----

int GetSettingValue(int id) {
  int r = RowOfId(id);
  return r < 0 ? SETTING_ERROR : Value(static_cast<Row>(r));
}

int SaveSettingValue(int id, int value) {
  int r = RowOfId(id);
  return r < 0 ? SETTING_ERROR_ID : SetValue(static_cast<Row>(r), value);
}

int GetSettingIdByName(const char* name) {
  int r = name != nullptr ? RowOfName(name) : -1;
  return r < 0 ? SETTING_ERROR_ID : kSettings[r].id;
}

int GetSettingDefaultValue(int id) {
  int r = RowOfId(id);
  return r < 0 ? SETTING_ERROR : kSettings[r].def;
}

// ---- one-row accessors ----

#define BB_SETTING_GET(getter, row) \
  int getter() { return Value(row); }
#define BB_SETTING_SET(setter, row) \
  int setter(int value) { return SetValue(row, value); }
#include "settings/settings_accessors.def"
#undef BB_SETTING_GET
#undef BB_SETTING_SET
