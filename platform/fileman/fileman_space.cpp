#include "fileman/fileman_space.h"

#include <sys/statfs.h>

#include "board/board.h"

namespace bb::fileman {

namespace {

// File systems a recording card carries.
constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011bab0;
constexpr long kFuseMagic = 0x65735546;  // exFAT through FUSE

}  // namespace

bool QueryCardSpace(const std::string& mountPath, CardSpace* out) {
  struct statfs st;
  if (bb::board::Statfs(mountPath, &st) != 0) return false;
  // Anything else is the mount point without its card (the folder below it
  // is not the card, and its figures are not the card's).
  long type = static_cast<long>(st.f_type);
  if (type != kMsdosMagic && type != kExfatMagic && type != kFuseMagic) return false;
  const uint64_t unit = st.f_frsize ? static_cast<uint64_t>(st.f_frsize) : static_cast<uint64_t>(st.f_bsize);
  out->total = static_cast<uint64_t>(st.f_blocks) * unit;
  out->free = static_cast<uint64_t>(st.f_bavail) * unit;
  out->unit = unit > 0 ? unit : 1;
  return true;
}

}  // namespace bb::fileman
