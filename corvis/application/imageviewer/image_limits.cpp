/*
 * Decides from a file's header whether a picture may be decoded. ImageWithinLimits checks the kind
 * of file, then its length, then the claimed width and height. It gets those from ImageHeaderSize,
 * which tries PNG, JPEG and BMP in turn, each parser refusing a file whose first bytes are not its
 * own. Their reads go through File::At, so a file too short for its header is refused like a
 * foreign one.
 */
#include "imageviewer/image_limits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

// Owns the descriptor; copying is barred because two owners would close it twice.
class File {
 public:
  explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool ok() const { return fd_ >= 0; }
  // Exactly n bytes at offset, or false.
  bool At(int64_t offset, void* out, size_t n) const {
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
      // pread takes its own offset and moves no file position, so each parser starts afresh. It
      // may return less than asked, hence the loop; 0 means the file ended early.
      const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
      if (got <= 0) return false;
      p += got, offset += got, n -= static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

// Put together byte by byte, so the machine's own byte order does not matter: bytes 01 E0 are 480
// here and 57345 in Le16.
uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }
uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[1]) << 8 | p[0]; }
uint32_t Le32(const uint8_t* p) { return Le16(p + 2) << 16 | Le16(p); }

bool Png(const File& f, uint32_t* w, uint32_t* h) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Signature in 0-7, chunk length in 8-11, "IHDR" in 12-15, then width and height of four bytes
  // each.
  uint8_t head[24];
  if (!f.At(0, head, sizeof head) || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
    return false;
  *w = Be32(head + 16), *h = Be32(head + 20);
  return true;
}

// The frame header (SOFn) among the segments before the scan.
bool Jpeg(const File& f, uint32_t* w, uint32_t* h) {
  uint8_t b[9];
  if (!f.At(0, b, 2) || b[0] != 0xFF || b[1] != 0xD8) return false;
  int64_t at = 2;
  // The cap bounds the reads for a file made of endless fill bytes or tiny segments.
  for (int segments = 0; segments < 4096; ++segments) {
    if (!f.At(at, b, 2) || b[0] != 0xFF) return false;
    const uint8_t marker = b[1];
    if (marker == 0xFF) {  // fill byte
      at += 1;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // the end or the scan, and no frame yet
    if (!f.At(at + 2, b, 2)) return false;
    const uint32_t length = Be16(b);
    // The length counts its own two bytes. A segment at 2 with length 16 puts the next marker at 2
    // + 2 + 16 = 20.
    if (length < 2) return false;
    // C4, C8 and CC lie in the same range but are not frame headers.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Two length bytes, one of precision, then height before width, two bytes each: 7 at least.
      if (length < 7 || !f.At(at + 4, b, 5)) return false;
      *h = Be16(b + 1), *w = Be16(b + 3);
      return true;
    }
    at += 2 + length;
  }
  return false;
}

bool Bmp(const File& f, uint32_t* w, uint32_t* h) {
  uint8_t head[26];
  if (!f.At(0, head, 18) || head[0] != 'B' || head[1] != 'M') return false;
  // The info header's own size tells the layout: 12 has 16-bit sides, 40 and above signed 32-bit
  // ones.
  const uint32_t info = Le32(head + 14);
  if (info == 12) {
    if (!f.At(18, head + 18, 4)) return false;
    *w = Le16(head + 18), *h = Le16(head + 20);
    return true;
  }
  if (info < 40 || !f.At(18, head + 18, 8)) return false;
  // A negative width becomes 0, which ImageWithinLimits refuses. The height is negated as
  // unsigned, so even the lowest int32 does not overflow.
  const auto sw = static_cast<int32_t>(Le32(head + 18)), sh = static_cast<int32_t>(Le32(head + 22));
  // A negative height is a picture stored top row first.
  *w = sw < 0 ? 0 : static_cast<uint32_t>(sw);
  *h = sh < 0 ? 0u - static_cast<uint32_t>(sh) : static_cast<uint32_t>(sh);
  return true;
}

}  // namespace

bool ImageHeaderSize(const std::string& file, uint32_t* width, uint32_t* height) {
  File f(file);
  return f.ok() && (Png(f, width, height) || Jpeg(f, width, height) || Bmp(f, width, height));
}

bool ImageWithinLimits(const std::string& file, std::string* why) {
  struct stat st;
  // Tested before the file is opened, as opening a named pipe for reading could block.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "not a readable file";
    return false;
  }
  if (st.st_size > kImageMaxFileBytes) {
    *why = "file of " + std::to_string(st.st_size) + " bytes, more than " + std::to_string(kImageMaxFileBytes);
    return false;
  }
  uint32_t w = 0, h = 0;
  if (!ImageHeaderSize(file, &w, &h)) {
    *why = "not a PNG, JPEG or BMP picture";
    return false;
  }
  if (w == 0 || h == 0 || w > kImageMaxSide || h > kImageMaxSide) {
    *why = "picture of " + std::to_string(w) + "x" + std::to_string(h) + " pixels";
    return false;
  }
  return true;
}
