/*
 * Saves the visible part of the framebuffer as a 24-bit BMP file in the card's screenshot folder.
 * SaveSreenToBMPFile maps the framebuffer, lets Convert turn the picture into BMP rows in memory,
 * builds the header and passes both to WriteFile. The conversion is finished before any file is
 * created, so slow card writes do not stretch the capture. WriteFile gives the file its final name
 * only once it is complete, and the result is 1 for a saved file and 0 otherwise.
 */
#include "display/gui_screenshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_fb.h"
#include "shell/gui_log.h"

namespace {

constexpr char kCard[] = "/mnt/mmc";
constexpr char kFolder[] = "SCREENSHOT";

// Low byte first, as BMP wants, whatever the processor's byte order: 0x4D42 becomes 42 4D, the
// letters BM.
void Put16(uint8_t* p, uint32_t v) { p[0] = v & 0xff, p[1] = (v >> 8) & 0xff; }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xff;
}

// One colour channel of a packed pixel, widened to 8 bits.
uint8_t Channel(uint32_t pixel, const fb_bitfield& f) {
  if (f.length == 0) return 0;
  uint32_t v = (pixel >> f.offset) & ((1u << f.length) - 1);
  // Wider channels keep their top 8 bits: 0x3ff of 10 bits becomes 0xff.
  if (f.length >= 8) return static_cast<uint8_t>(v >> (f.length - 8));
  // A 6-bit 0x20 becomes 0x80, and its top bits repeated below make it 0x82.
  uint32_t wide = v << (8 - f.length);  // the top bits repeated below: 0x1f -> 0xff
  return static_cast<uint8_t>(wide | wide >> f.length);
}

// Bottom-up rows of blue, green, red; a 32-bit pixel whose alpha byte is 0
// (the video layer shows there) becomes magenta.
void Convert(const uint8_t* fb, const fb_var_screeninfo& var, uint32_t line, std::vector<uint8_t>* out,
             size_t rowBytes) {
  const int bytes = static_cast<int>(var.bits_per_pixel / 8);
  for (uint32_t y = 0; y < var.yres; ++y) {
    const uint8_t* p = fb + (var.yoffset + y) * static_cast<size_t>(line) + var.xoffset * static_cast<size_t>(bytes);
    // BMP stores the bottom row first when the height is positive, so of 320 rows, row 0 goes to
    // position 319.
    uint8_t* to = out->data() + (var.yres - 1 - y) * rowBytes;
    for (uint32_t x = 0; x < var.xres; ++x, p += bytes, to += 3) {
      uint32_t pixel = 0;
      // Gathers the pixel low byte first, which works for 2, 3 and 4 bytes alike and needs no
      // alignment.
      for (int i = 0; i < bytes; ++i) pixel |= static_cast<uint32_t>(p[i]) << (8 * i);
      if (bytes == 4 && p[3] == 0) {
        to[0] = 0xff, to[1] = 0x00, to[2] = 0xff;
      } else {
        to[0] = Channel(pixel, var.blue), to[1] = Channel(pixel, var.green), to[2] = Channel(pixel, var.red);
      }
    }
  }
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  // A short write carries on with the rest and an interrupted one is repeated. A result of 0
  // counts as failure, so the loop cannot spin without progress.
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The file name for a time, in device paths.
std::string ShotName(int64_t us) {
  // Whole seconds give the local date and time, and the rest gives the milliseconds: 5123456 us
  // ends in 123.
  time_t sec = static_cast<time_t>(us / 1000000);
  struct tm tm;
  localtime_r(&sec, &tm);
  char name[96];
  std::snprintf(name, sizeof name, "%s/%s/%04d%02d%02d-%02d%02d%02d-%03d.bmp", kCard, kFolder, tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>((us / 1000) % 1000));
  return name;
}

// Writes the file under a temporary name and links it to the first free
// name from the shot's time on. Returns the name, or "" (logged).
std::string WriteFile(const std::string& folder, int64_t us, const uint8_t* head, size_t headBytes,
                      const std::vector<uint8_t>& pixels) {
  // The temporary file sits in the target folder because link cannot cross file systems, and the
  // process id keeps two processes from writing the same one.
  const std::string tmp = folder + "/.screenshot." + std::to_string(::getpid()) + ".tmp";
  const std::string tmpFile = bb::board::Path(tmp);
  int fd = ::open(tmpFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    GuiDebug(-1, "[ScreenShot] Can't create bmp file - %s. Error:%d(%s)\n", tmp.c_str(), errno, std::strerror(errno));
    return "";
  }
  // Holds the message of the first step that failed; later steps are then skipped. The fsync
  // belongs to the chain so that the final name never appears before the data has been flushed.
  const char* failed = nullptr;
  if (::fchmod(fd, 0644) != 0 || !WriteAll(fd, head, 14)) {
    failed = "[ScreenShot] BITMAPFILEHEADER write error:%d(%s)\n";
  } else if (!WriteAll(fd, head + 14, headBytes - 14)) {
    failed = "[ScreenShot] BITMAPINFOHEADER write error:%d(%s)\n";
  } else if (!WriteAll(fd, pixels.data(), pixels.size()) || ::fsync(fd) != 0) {
    failed = "[ScreenShot] image data write error:%d(%s)\n";
  }
  // close may change errno, so the value is kept for the message.
  int saved = errno;
  ::close(fd);
  if (failed != nullptr) {
    GuiDebug(-1, failed, saved, std::strerror(saved));
    ::unlink(tmpFile.c_str());
    return "";
  }
  std::string name;
  for (int step = 0; step < 1000; ++step) {
    // link refuses an existing name instead of replacing it, so an earlier shot is never
    // overwritten. Each try adds 1 ms: if 123 is taken, 124 is next.
    std::string candidate = ShotName(us + step * 1000);
    if (::link(tmpFile.c_str(), bb::board::Path(candidate).c_str()) == 0) {
      name = candidate;
      break;
    }
    // Only a taken name is worth another try; any other error ends the search with an empty name.
    if (errno != EEXIST) {
      GuiDebug(-1, "[ScreenShot] Can't create bmp file - %s. Error:%d(%s)\n", candidate.c_str(), errno,
               std::strerror(errno));
      break;
    }
  }
  ::unlink(tmpFile.c_str());
  return name;
}

}  // namespace

int SaveSreenToBMPFile() {
  const std::string folder = std::string(kCard) + "/" + kFolder;
  // The folder is not created here; without it the call ends before the framebuffer is opened.
  if (::access(bb::board::Path(folder).c_str(), F_OK) != 0) {
    GuiPrint("[ScreenShot] %s folder is not found.\n", folder.c_str());
    return 0;
  }
  // Taken before the capture and the slow writing, so the name tells when the shot was requested.
  const int64_t now = bb::board::WallClockUs();

  int fd = bb::board::FbOpen("/dev/fb0");
  if (fd < 0) {
    GuiPrint("[ScreenShot] /dev/fb0 open error:%d(%s)\n", errno, std::strerror(errno));
    return 0;
  }
  fb_var_screeninfo var;
  fb_fix_screeninfo fix;
  if (bb::board::FbGetVarInfo(fd, &var) != 0 || bb::board::FbGetFixInfo(fd, &fix) != 0) {
    GuiPrint("[ScreenShot] /dev/fb0 screen info error:%d(%s)\n", errno, std::strerror(errno));
    bb::board::FbClose(fd);
    return 0;
  }
  const uint32_t bytes = var.bits_per_pixel / 8;
  // BMP rows are multiples of 4 bytes. A width of 450 gives 1350 bytes and 2 of padding; 480 gives
  // 1440 and, through the outer remainder, 0 rather than 4.
  const uint32_t padding = (4 - (3 * var.xres) % 4) % 4;
  GuiPrint("[ScreenShot] Screen Info - width:%u, height:%u, bpp:%u bytes, padding:%u\n", var.xres, var.yres, bytes,
           padding);
  if (var.bits_per_pixel != 16 && var.bits_per_pixel != 24 && var.bits_per_pixel != 32) {
    GuiDebug(-1, "[ScreenShot] %u bits a pixel are not supported. Can't save.\n", var.bits_per_pixel);
    bb::board::FbClose(fd);
    return 0;
  }
  // The visible picture lies at the pan offset, line_length bytes a line.
  const uint32_t line = fix.line_length != 0 ? fix.line_length : var.xres_virtual * bytes;
  // The map starts at the buffer's first line, so it must also span the lines above the pan
  // offset.
  const size_t mapBytes = static_cast<size_t>(line) * (var.yoffset + var.yres);
  // A line too short for the visible columns would make Convert read beyond it, so it is handled
  // like a failed mapping.
  uint8_t* fb = line < (var.xoffset + var.xres) * bytes ? nullptr
                                                        : static_cast<uint8_t*>(bb::board::FbMap(fd, mapBytes));
  if (fb == nullptr) {
    GuiDebug(-1, "[ScreenShot] Surface buffer is NULL. Can't save.\n");
    bb::board::FbClose(fd);
    return 0;
  }
  const size_t rowBytes = 3 * static_cast<size_t>(var.xres) + padding;
  std::vector<uint8_t> pixels;
  int saved = 0;
  try {
    // The zero fill also supplies the padding bytes, which Convert does not write.
    pixels.assign(rowBytes * var.yres, 0);
  } catch (const std::bad_alloc&) {
    GuiDebug(-1, "[ScreenShot] Buffer allocate error.\n");
    bb::board::FbUnmap(fb, mapBytes);
    bb::board::FbClose(fd);
    return 0;
  }
  Convert(fb, var, line, &pixels, rowBytes);

  // 14 bytes of file header and 40 of info header. Fields not set below, such as compression and
  // the reserved words, rely on starting at 0.
  uint8_t head[54] = {};
  const uint32_t imageBytes = static_cast<uint32_t>(pixels.size());
  Put16(head, 0x4D42);
  // For 480 x 320 this is 54 + 460800 = 460854.
  Put32(head + 2, 54 + imageBytes);
  Put32(head + 10, 54);
  Put32(head + 14, 40);
  Put32(head + 18, var.xres);
  Put32(head + 22, var.yres);
  Put16(head + 26, 1);
  Put16(head + 28, 24);
  Put32(head + 34, imageBytes);
  // These lines print constants of their own rather than reading the header back, so a change to a
  // field above needs the same change here.
  GuiDebug(3, "sizeof BITMAPFILEHEADER- %d\n", 14);
  GuiDebug(3, "bmpFileHdr.bfType\t   - %x\n", 0x4D42);
  GuiDebug(3, "bmpFileHdr.bfSize\t   - %u\n", 54 + imageBytes);
  GuiDebug(3, "bmpFileHdr.bfReserved1 - %d\n", 0);
  GuiDebug(3, "bmpFileHdr.bfReserved2 - %d\n", 0);
  GuiDebug(3, "bmpFileHdr.bfOffBits   - %d\n", 54);
  GuiDebug(3, "sizeof(BITMAPINFOHEADER)   - %d\n", 40);
  GuiDebug(3, "bmpInfoHdr.biSize\t\t   - %d\n", 40);
  GuiDebug(3, "bmpInfoHdr.biWidth\t\t   - %u\n", var.xres);
  GuiDebug(3, "bmpInfoHdr.biHeight \t   - %u\n", var.yres);
  GuiDebug(3, "bmpInfoHdr.biPlanes \t   - %d\n", 1);
  GuiDebug(3, "bmpInfoHdr.biBitCount\t   - %d\n", 24);
  GuiDebug(3, "bmpInfoHdr.biCompression   - %d\n", 0);
  GuiDebug(3, "bmpInfoHdr.biSizeImage\t   - %u\n", imageBytes);
  GuiDebug(3, "bmpInfoHdr.biXPelsPerMeter - %d\n", 0);
  GuiDebug(3, "bmpInfoHdr.biYPelsPerMeter - %d\n", 0);
  GuiDebug(3, "bmpInfoHdr.biClrUsed\t   - %d\n", 0);
  GuiDebug(3, "bmpInfoHdr.biClrImportant  - %d\n", 0);

  const std::string name = WriteFile(folder, now, head, sizeof head, pixels);
  if (!name.empty()) {
    GuiDebug(0, "[ScreenShot] Screenshot save ok. filename - %s\n", name.c_str());
    saved = 1;
  }
  bb::board::FbUnmap(fb, mapBytes);
  bb::board::FbClose(fd);
  return saved;
}
