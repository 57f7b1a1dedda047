// The firmware image on the card: found, and checked before a byte of it is
// written. The check streams the image in fixed blocks, so an image of any
// size costs the same memory.
#include "app/firmware/app_firmware.h"

#include <dirent.h>
#include <fcntl.h>
#include <regex.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "app/ipc/app_message.h"
#include "app/prompts/app_prompts.h"
#include "app/shell/app_programs.h"
#include "app/state/app_state.h"
#include "board/board.h"
#include "log/bb_log.h"

namespace {

// FWUpgradeFileCheck looks for an image by name on the card, renames it unless it is a keep image,
// announces it and passes it to FWUpgradeFileAnalyze. That function goes from cheap checks to
// costly ones: size, trailer mark, one pass over the bytes for checksum and hash, then signature
// block, key number, partition ranges and finally the signature. An image that fails a check is
// deleted through Refuse, while a read error or a missing key leaves it on the card. Path, header,
// checksum and keep flag stay in file-wide variables for the getters at the end. FWInit has to run
// first for any log line to appear.
constexpr const char* kCardRoot = "/mnt/mmc";
constexpr const char* kRenamed = "firmware.bin";
constexpr int kPathSlots = 7;
constexpr size_t kPathSize = 128;
// 1,048,576 bytes, the most that is read and hashed at a time.
constexpr size_t kBlock = 1 << 20;

constexpr int kWavUpgrade = 179;      // upgrade.wav of the upgrade set
constexpr int kWavUpgradeLang = 16;   // the same in the language set
constexpr int kNotiUpgradeMode = 23;
constexpr int kNotiUpgrade = 21;

// Until FWInit sets this, FWDebug drops every line, errors included.
std::atomic<bool> g_logOn{false};
char g_paths[kPathSlots][kPathSize];
FIRMWARE_INFO g_info;
int g_keep = 0;

bb::LogModule& Log() {
  // Built on first use, so it does not depend on the order in which global objects are
  // constructed.
  static bb::LogModule mod("FWUP", "[FWUP] ");
  return mod;
}

// Longer paths are cut to 127 characters and the terminating null.
void SetPath(int slot, const std::string& path) { std::snprintf(g_paths[slot], kPathSize, "%s", path.c_str()); }

std::string Host(const std::string& devicePath) { return bb::board::Path(devicePath); }

// The installed keys of firmware.pub: "<number> <64 hex digits>" lines.
struct PublicKey {
  uint32_t number;
  uint8_t key[FW_KEY_BYTES];
};

// One malformed line rejects the whole file, so a damaged key file does not half work. A missing
// file yields no lines and ends as an empty list, which is also false.
bool LoadKeys(std::vector<PublicKey>* keys) {
  std::ifstream in(Host(FW_KEY_FILE));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    unsigned long number = 0;
    std::string hex;
    PublicKey k;
    size_t len = 0;
    // The length is compared before decoding so that the hex text fits k.key exactly; a null end
    // pointer makes sodium_hex2bin fail on any character it cannot parse.
    if (!(words >> number >> hex) || hex.size() != 2 * FW_KEY_BYTES ||
        sodium_hex2bin(k.key, sizeof k.key, hex.c_str(), hex.size(), nullptr, &len, nullptr) != 0 ||
        len != sizeof k.key) {
      return false;
    }
    k.number = static_cast<uint32_t>(number);
    keys->push_back(k);
  }
  return !keys->empty();
}

// Sum of the bytes, modulo 256.
uint8_t ByteSum(const uint8_t* p, size_t n) {
  // 32 bits are enough for a full block: 1,048,576 times 255 is 267,386,880.
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += p[i];
  return static_cast<uint8_t>(sum);
}

// Reads exactly n bytes or fails. pread leaves the file position alone, so trailer, header and the
// block pass can be read in any order from one descriptor. Short reads continue, an interrupted
// call is repeated, and reaching the end of the file early is a failure.
bool ReadAt(int fd, void* buf, size_t n, off_t at) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd, static_cast<char*>(buf) + done, n - done, at + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// The refusal: the image goes, so the next insert does not find it again.
int Refuse(const char* path, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Returns 0, so a check can end with return Refuse(...). The image is removed while the caller's
// descriptor is still open, which POSIX allows.
int Refuse(const char* path, const char* fmt, ...) {
  char why[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(why, sizeof why, fmt, ap);
  va_end(ap);
  FWDebug(-1, "FWUpgradeFileAnalyze %s: %s\n", path, why);
  FWDebug(-1, "FWUpgradeFileAnalyze Fail.\n");
  if (::unlink(Host(path).c_str()) == 0) {
    FWDebug(0, "FWUpgradeFileAnalyze %s file delete success.\n", path);
  } else {
    // Saved at once, because later calls may change errno.
    int err = errno;
    FWDebug(-1, "FWUpgradeFileAnalyze %s file delete error:%d(%s)\n", path, err, std::strerror(err));
  }
  bb::board::Sync();
  return 0;
}

bool SignatureBlockInPlace(const FIRMWARE_HEADER& h, uint64_t size) {
  // Widened to 64 bits so the sum cannot wrap. The block must end exactly where the trailer
  // begins, which leaves no bytes between them outside the signature.
  const uint64_t at = h.signature.offset;
  return h.signature.size == FW_SIG_SIZE && at >= FW_HEADER_SIZE && at + FW_SIG_SIZE + FW_TRAILER_SIZE == size;
}

// The first present partition that does not lie inside the signed part
// (between the header and the signature block), or null.
const FwPartEntry* PartitionOutside(const FIRMWARE_HEADER& h) {
  // The sums are 64-bit, so offset plus size cannot wrap past the limit. With a signed end of
  // 1,000,000, a partition at 900,000 of size 200,000 ends at 1,100,000 and is returned; one
  // ending exactly at 1,000,000 passes.
  const uint64_t signedEnd = h.signature.offset;
  for (const FwPartEntry& p : FW_PARTS) {
    const FW_PART& part = h.*p.field;
    // A zero offset or size means the partition is absent from this image.
    if (part.offset == 0 || part.size == 0) continue;
    const uint64_t from = part.offset, len = part.size;
    if (from < FW_HEADER_SIZE || from > INT32_MAX || len > INT32_MAX || from + len > signedEnd) return &p;
  }
  return nullptr;
}

// ReadPass starts and feeds the hash state; FWUpgradeFileAnalyze finishes it with the chosen key.
struct Pass {
  uint8_t sum = 0;  // bytes 0 to N-2
  crypto_sign_state sign;
};

// One pass over the image: the checksum's sum of every byte but the last,
// and the signed part (bytes 0 to signedEnd - 1) into the signature's hash.
bool ReadPass(int fd, uint64_t size, uint64_t signedEnd, Pass* pass, const char* path) {
  // The nothrow form turns a lack of memory into a log line and a false result instead of an
  // exception.
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[kBlock]);
  if (!buf) {
    FWDebug(-1, "FWUpgradeFileAnalyze malloc fail:%d\n", static_cast<int>(kBlock));
    return false;
  }
  crypto_sign_init(&pass->sign);
  // The last byte is the stored checksum itself and stays out of the sum.
  const uint64_t end = size - 1;
  uint32_t sum = 0;
  for (uint64_t at = 0; at < end;) {
    // An image of 2,500,001 bytes is read as two full blocks and a last one of 402,848.
    size_t want = end - at < kBlock ? static_cast<size_t>(end - at) : kBlock;
    if (!ReadAt(fd, buf.get(), want, static_cast<off_t>(at))) {
      FWDebug(-1, "FWUpgradeFileAnalyze read fail:%s, error:%d\n", path, errno);
      return false;
    }
    // Adding partial sums already reduced modulo 256 gives the same final byte as one long sum.
    sum += ByteSum(buf.get(), want);
    // The signed part may end inside a block. With signedEnd 1,500,000 the second block is summed
    // whole, but only its first 451,424 bytes are hashed. A signedEnd of 0 hashes nothing.
    if (at < signedEnd) {
      uint64_t n = signedEnd - at < want ? signedEnd - at : want;
      crypto_sign_update(&pass->sign, buf.get(), n);
    }
    at += want;
  }
  pass->sum = static_cast<uint8_t>(sum);
  return true;
}

}  // namespace

// ---- log and patterns ----

void FWInit() {
  Log().SetLevel(bb::LogLevelFromEnv("FWUP"));
  // Switched on before sodium_init so that its failure can be logged.
  g_logOn = true;
  if (sodium_init() < 0) FWDebug(-1, "FWInit: the signature library cannot start\n");
}

void FWDebug(int level, const char* fmt, ...) {
  // Level -1 passes whatever the module's level is; higher levels must be enabled.
  if (!g_logOn || (level > -1 && !Log().On(level))) return;
  va_list ap;
  va_start(ap, fmt);
  Log().WriteV(fmt, ap);
  va_end(ap);
}

// The match ignores case and is not anchored, so a pattern also matches inside a longer text;
// callers who need the whole text must check its length too.
int PatternMatch(const char* pattern, const char* text, FwLog log) {
  regex_t re;
  if (::regcomp(&re, pattern, REG_EXTENDED | REG_ICASE | REG_NOSUB) != 0) {
    log(-1, "PatternMatch regular expresstion fail  - %s\n", pattern);
    return 0;
  }
  int rc = ::regexec(&re, text, 0, nullptr, 0);
  ::regfree(&re);
  if (rc != 0) {
    log(4, "PatternMatch not match  - %s\n", text);
    return 0;
  }
  log(4, "PatternMatch success  - %s\n", text);
  return 1;
}

// ---- finding the image ----

int FWUpgradeFileCheck() {
  // Forgets the previous image, so a check that finds nothing leaves an empty path, a zeroed
  // header and no keep flag.
  g_paths[0][0] = '\0';
  std::memset(&g_info, 0, sizeof g_info);
  g_keep = 0;
  struct stat st;
  if (::stat(Host(kCardRoot).c_str(), &st) != 0) {
    FWDebug(-1, "folder  - %s is not exist.\n", kCardRoot);
    return 0;
  }
  FWDebug(0, "FWUpgradeFileCheck. Firmware File Check - %s\n", kCardRoot);
  const std::string model = GetModelName();
  // Behind the model name come 19 characters, or 24 with _keep, so the lengths 25 and 30 tested
  // below fit a six-character model name. The length test makes the unanchored pattern cover the
  // whole name.
  const std::string plain = model + "_firmware_v[0-9].[0-9]{2}.dat";
  const std::string keep = model + "_firmware_v[0-9].[0-9]{2}_keep.dat";
  std::string found;
  bool keepImage = false;
  if (DIR* dir = ::opendir(Host(kCardRoot).c_str())) {
    while (struct dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      // Only a plain file of the card itself: a folder, or a link that
      // would lead elsewhere, is no image.
      if (name[0] == '.' || ::lstat(Host(std::string(kCardRoot) + "/" + name).c_str(), &st) != 0 ||
          !S_ISREG(st.st_mode)) {
        continue;
      }
      if ((name.size() == 25 && PatternMatch(plain.c_str(), name.c_str()) == 1) ||
          (name.size() == 30 && PatternMatch(keep.c_str(), name.c_str()) == 1)) {
        // The first match in directory order wins; versions are not compared.
        found = name;
        keepImage = name.size() == 30;
        break;
      }
    }
    ::closedir(dir);
  }
  if (found.empty()) {
    FWDebug(0, "FWUpgradeFileCheck. Found result:NONE\n");
    return 0;
  }
  const std::string path = std::string(kCardRoot) + "/" + found;
  if (keepImage) {
    SetPath(0, path);
    g_keep = 1;
    FWDebug(0, "don't remove firmware file:%s\n", path.c_str());
  } else {
    // Renamed first: an image whose writing breaks off is not found again.
    const std::string renamed = std::string(kCardRoot) + "/" + kRenamed;
    // rename replaces a firmware.bin left from before. If it fails, the check goes on under the
    // original name.
    if (::rename(Host(path).c_str(), Host(renamed).c_str()) == 0) {
      SetPath(0, renamed);
      FWDebug(0, "rename ok:%s\n", renamed.c_str());
    } else {
      SetPath(0, path);
      FWDebug(-1, "rename error:%s\n", path.c_str());
    }
    bb::board::Sync();
  }
  FWDebug(0, "FWUpgradeFileCheck. Found result:%s\n", g_paths[0]);
  // Sound and notice come before the check, so they are given for an image that is then refused as
  // well.
  if (AppGetUpgradeMode() > 0) {
    AppPlayWav(kWavUpgrade, 0);
    AppGuiIPCNotificationCommand(kNotiUpgradeMode);
  } else {
    AppPlayWav(kWavUpgradeLang, 0);
    AppGuiIPCNotificationCommand(kNotiUpgrade);
  }
  return FWUpgradeFileAnalyze(g_paths[0]);
}

// ---- checking it ----

int FWUpgradeFileAnalyze(const char* path) {
  struct stat st;
  if (path == nullptr || ::stat(Host(path).c_str(), &st) != 0) {
    FWDebug(-1, "FWUpgradeFileAnalyze stat fail:%s, error:%d\n", path != nullptr ? path : "", errno);
    return 0;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  FWDebug(0, "FWUpgradeFileAnalyze %s - %lld\n", path, static_cast<long long>(size));
  std::vector<PublicKey> keys;
  // sodium_init may be called again after FWInit; only a negative result is a failure. Without
  // keys nothing can be judged, so the image is not deleted.
  if (sodium_init() < 0 || !LoadKeys(&keys)) {
    FWDebug(-1, "FWUpgradeFileAnalyze no firmware key in %s: no image is accepted, %s stays\n", FW_KEY_FILE, path);
    return 0;
  }
  // O_NOFOLLOW makes the open fail if the name is a link. The fstat below looks at the file
  // actually opened, which must be a regular file of the size first seen.
  int fd = ::open(Host(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != size) {
    FWDebug(-1, "FWUpgradeFileAnalyze open fai:%s\n", path);
    if (fd >= 0) ::close(fd);
    return 0;
  }
  // Closes the descriptor on each return from here on, refusals included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  // Must precede the reads below: size is unsigned, and subtracting the trailer from a smaller
  // file would wrap to a huge offset.
  if (size < FW_MIN_SIZE) return Refuse(path, "%lld bytes, shorter than an image", static_cast<long long>(size));
  uint8_t mark[FW_MARK_SIZE];
  uint8_t last = 0;
  FIRMWARE_HEADER h;
  if (!ReadAt(fd, mark, sizeof mark, static_cast<off_t>(size - FW_TRAILER_SIZE)) ||
      !ReadAt(fd, &last, 1, static_cast<off_t>(size - 1)) || !ReadAt(fd, &h, sizeof h, 0)) {
    FWDebug(-1, "FWUpgradeFileAnalyze read fail:%s, error:%d\n", path, errno);
    return 0;
  }
  if (std::memcmp(mark, FW_TRAILER_MARK, sizeof mark) != 0) return Refuse(path, "no trailer mark");

  // Decided before the pass, which needs the end of the signed part, but reported only after the
  // checksum, so a damaged image is logged as a checksum error first.
  const bool blockInPlace = SignatureBlockInPlace(h, size);
  Pass pass;
  if (!ReadPass(fd, size, blockInPlace ? h.signature.offset : 0, &pass, path)) return 0;
  // The two steps yield 256 minus the sum, modulo 256, so all bytes of a good image add up to 0.
  // For a sum of 3a, acc becomes 39 and the checksum c6; 3a plus c6 is 100 hex.
  uint8_t acc = static_cast<uint8_t>(255 + pass.sum);
  const uint8_t checksum = static_cast<uint8_t>(~acc);
  // Kept even when the image is then refused, unlike the header, which is stored only after the
  // last check.
  g_info.checksum = checksum;
  if (checksum != last) return Refuse(path, "checksum %02x, the image ends in %02x", checksum, last);
  if (!blockInPlace) return Refuse(path, "no signature block before the trailer");
  FW_SIGNATURE block;
  if (!ReadAt(fd, &block, sizeof block, h.signature.offset)) {
    FWDebug(-1, "FWUpgradeFileAnalyze read fail:%s, error:%d\n", path, errno);
    return 0;
  }
  if (std::memcmp(block.magic, FW_SIG_MAGIC, sizeof block.magic) != 0) return Refuse(path, "no signature block");
  const PublicKey* key = nullptr;
  // The loop does not stop at a match, so if a number is listed twice the later line counts.
  for (const PublicKey& k : keys) key = k.number == block.keyNumber ? &k : key;
  if (key == nullptr) return Refuse(path, "signed with key %u, which is not installed", block.keyNumber);
  if (const FwPartEntry* p = PartitionOutside(h)) {
    const FW_PART& part = h.*p->field;
    return Refuse(path, "%s (offset %u, size %u) lies outside the signed part", p->name, part.offset, part.size);
  }
  // The init, update and final calls verify libsodium's prehashed form (Ed25519ph), so the signer
  // must use the same multi-part calls; a plain detached signature of the same bytes does not
  // match.
  if (crypto_sign_final_verify(&pass.sign, block.signature, key->key) != 0) return Refuse(path, "signature wrong");

  std::memcpy(&g_info.header, &h, sizeof h);
  // The precision of 16 bounds the print even if a text field has no terminating null.
  FWDebug(0, "FWUpgradeFileAnalyze OK(%.16s, %.16s, %02x)\n", h.text1, h.text2, checksum);
  return 1;
}

// ---- the state the writing reads ----

const char* FWGetFilePath(int index) { return index >= 0 && index < kPathSlots ? g_paths[index] : ""; }
// A reference to the shared record, not a copy: the next FWUpgradeFileCheck clears what it shows.
const FIRMWARE_INFO& FWGetFirmwareInfo() { return g_info; }
int FWGetKeepFlag() { return g_keep; }
int FWUpgradeENVMtdErase() { return 1; }
