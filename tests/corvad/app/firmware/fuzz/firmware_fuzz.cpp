// libFuzzer target on the firmware image's check (FWUpgradeFileAnalyze) on
// a board root of its own. The first byte chooses how much of the image
// the input must get right by itself: nothing is mended (0), the trailer
// mark and checksum are made right (1), or the image is also signed with
// the tests' key when its signature block is in place (2), so that the
// header's partition table and the accepted road are reached too.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/firmware/app_firmware.h"
#include "fw_image_gen.h"

namespace {

constexpr const char* kImage = "/mnt/mmc/firmware.bin";
std::string g_root;
fwgen::Key g_key;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
void RemoveRoot() { ::nftw(g_root.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A memory file system: a refusal syncs the board's file system.
  std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  char dir[64];
  std::snprintf(dir, sizeof dir, "%s/fwfuzz-XXXXXX", base.c_str());
  if (::mkdtemp(dir) == nullptr) std::abort();
  g_root = dir;
  std::atexit(RemoveRoot);
  for (const char* d : {"/mnt", "/mnt/mmc", "/mnt/blackbox", "/mnt/blackbox/bin"}) ::mkdir((g_root + d).c_str(), 0755);
  g_key = fwgen::TestKey();
  std::ofstream(g_root + FW_KEY_FILE) << fwgen::PublicKeyText(g_key);
  ::setenv("BB_SIM_ROOT", g_root.c_str(), 1);
  // The check's lines (its refusals print always) go nowhere; libFuzzer
  // reports on the standard error.
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0 || ::dup2(null, 1) < 0) std::abort();
  ::close(null);
  FWInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int mend = data[0] % 3;
  std::string image(reinterpret_cast<const char*>(data + 1), size - 1);
  if (mend > 0 && image.size() >= FW_MIN_SIZE) {
    std::memcpy(&image[image.size() - FW_TRAILER_SIZE], FW_TRAILER_MARK, FW_MARK_SIZE);
    fwgen::Seal(&image, mend == 2 ? &g_key : nullptr);
  }
  {
    std::ofstream out(g_root + kImage, std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
  }
  if (FWUpgradeFileAnalyze(kImage) == 1) {
    // Accepted: every partition it names lies inside the file.
    const FIRMWARE_HEADER& h = FWGetFirmwareInfo().header;
    for (const FwPartEntry& p : FW_PARTS) {
      const FW_PART& part = h.*p.field;
      if (part.offset != 0 && part.size != 0 && uint64_t{part.offset} + part.size > image.size()) std::abort();
    }
  }
  return 0;
}
