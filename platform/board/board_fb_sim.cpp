// Simulated back end of the display seam: /dev/fb0 is a file of the board
// holding the visible picture, its geometry is kept in the board root, and
// every pan is counted there, so a viewer (boardsim fb watch) can follow.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "board/board.h"
#include "board/board_fb.h"
#include "board/sim_fb_state.h"
#include "board/sim_state.h"

namespace bb::board {

namespace {

namespace st = bb::board::sim;

// Serves the display calls from files under the board root, with no display hardware behind them.
// The information queries and FbPan load the geometry afresh from the board's saved state at each
// call and use their descriptor only to check that it is open. FbScanOut takes no descriptor: it
// writes through one mutex-guarded mapping, which it revalidates before each copy. A pan saves new
// offsets, and later scan-outs use them to place their rows. The video layer is a separate file
// with its own mapping, owned by the caller until VideoLayerUnmap.
void FillVarInfo(const st::FbGeometry& g, fb_var_screeninfo* v) {
  std::memset(v, 0, sizeof *v);
  v->xres = static_cast<uint32_t>(g.width);
  v->yres = static_cast<uint32_t>(g.height);
  v->xres_virtual = static_cast<uint32_t>(g.vwidth);
  v->yres_virtual = static_cast<uint32_t>(g.vheight);
  v->xoffset = static_cast<uint32_t>(g.xoffset);
  v->yoffset = static_cast<uint32_t>(g.yoffset);
  v->bits_per_pixel = static_cast<uint32_t>(g.bpp);
  // Each triple is bit offset, bit length and msb_right. At 16 bits a pixel red fills bits 11 to
  // 15, so pure red is 0xF800; at 32 bits it is 0x00FF0000 with alpha in bits 24 to 31.
  if (g.bpp == 16) {
    v->red = {11, 5, 0};
    v->green = {5, 6, 0};
    v->blue = {0, 5, 0};
  } else {
    v->red = {16, 8, 0};
    v->green = {8, 8, 0};
    v->blue = {0, 8, 0};
    if (g.bpp == 32) v->transp = {24, 8, 0};
  }
  v->activate = FB_ACTIVATE_NOW;
  v->height = v->width = 0xffffffffu;  // size in mm unknown
}

// A closed descriptor makes fstat set errno to EBADF, so callers can return -1 without setting it
// themselves.
bool IsOpen(int fd) {
  struct stat sb;
  return ::fstat(fd, &sb) == 0;
}

// The mapping of the board's /dev/fb0 that scan-outs write through, kept
// between pushes and renewed when the board, the file or its geometry
// changes.
struct ScanOutMap {
  // Held by FbScanOut from Refresh to the last row copied; otherwise another thread's Refresh
  // could unmap pixels in the middle of a copy.
  std::mutex mutex;
  std::string root;
  ino_t inode = 0;
  struct timespec geometryTime = {};
  st::FbGeometry g;
  uint8_t* pixels = nullptr;
  size_t length = 0;

  void Drop() {
    if (pixels != nullptr) ::munmap(pixels, length);
    pixels = nullptr;
    length = 0;
  }
  bool Refresh() {
    const std::string& r = Root();
    struct stat file, geometry;
    if (::stat(st::FbPixelsFile(r).c_str(), &file) != 0) return false;
    // Without a geometry file the time counts as zero, so the comparison below still works and the
    // mapping is renewed once the file appears.
    if (::stat((st::SimDir(r) + "/fb").c_str(), &geometry) != 0) geometry.st_mtim = {};
    // The inode catches a pixel file that was replaced by a new one: the old mapping would still
    // be writable, but its writes would go to the file no longer in view.
    if (pixels != nullptr && r == root && file.st_ino == inode &&
        geometry.st_mtim.tv_sec == geometryTime.tv_sec && geometry.st_mtim.tv_nsec == geometryTime.tv_nsec) {
      return true;
    }
    Drop();
    g = st::LoadFb(r);
    // Touching mapped pages that lie wholly past the end of the file raises SIGBUS, so a file too
    // short for the geometry is refused. Drop has already run, so the next call tries again from
    // the start.
    if (static_cast<size_t>(file.st_size) < g.FileBytes()) {
      errno = EINVAL;
      return false;
    }
    int fd = ::open(st::FbPixelsFile(r).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    void* p = ::mmap(nullptr, g.FileBytes(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    int saved = errno;
    ::close(fd);
    if (p == MAP_FAILED) {
      errno = saved;
      return false;
    }
    pixels = static_cast<uint8_t*>(p);
    length = g.FileBytes();
    root = r;
    inode = file.st_ino;
    geometryTime = geometry.st_mtim;
    return true;
  }
};

ScanOutMap& TheScanOutMap() {
  static ScanOutMap* m = new ScanOutMap;  // kept for the process's life
  return *m;
}

}  // namespace

const char* VideoDriver() { return "dummy"; }

void TouchEnvironment() {
  static bool done = false;
  // A second pass would take the values set below, which are already mapped, for device paths and
  // map them again.
  if (done) return;
  done = true;
  static const char* const kVariables[][2] = {
      {"TSLIB_CONFFILE", "/etc/ts.conf"},
      {"TSLIB_TSDEVICE", "/dev/input/touchscreen0"},
      {"TSLIB_CALIBFILE", "/mnt/userdata/pointercal"},
  };
  for (const auto& v : kVariables) {
    const char* given = std::getenv(v[0]);
    ::setenv(v[0], Path(given != nullptr && *given != '\0' ? given : v[1]).c_str(), 1);
  }
}

// Call this after TouchEnvironment, which would otherwise map the path stored here a second time.
void SetTouchCalibrationFile(const std::string& devicePath) {
  ::setenv("TSLIB_CALIBFILE", Path(devicePath).c_str(), 1);
}

int TouchRawMax() { return 2047; }

int FbOpen(const std::string& devicePath) { return ::open(Path(devicePath).c_str(), O_RDWR | O_CLOEXEC); }

int FbClose(int fd) { return ::close(fd); }

int FbGetVarInfo(int fd, fb_var_screeninfo* out) {
  if (!IsOpen(fd)) return -1;
  FillVarInfo(st::LoadFb(Root()), out);
  return 0;
}

int FbGetFixInfo(int fd, fb_fix_screeninfo* out) {
  if (!IsOpen(fd)) return -1;
  st::FbGeometry g = st::LoadFb(Root());
  std::memset(out, 0, sizeof *out);
  std::strncpy(out->id, "bbsim-fb", sizeof out->id - 1);
  out->smem_len = static_cast<uint32_t>(g.FileBytes());
  out->type = FB_TYPE_PACKED_PIXELS;
  out->visual = FB_VISUAL_TRUECOLOR;
  out->line_length = static_cast<uint32_t>(g.lineBytes);
  return 0;
}

int FbPan(int fd, const fb_var_screeninfo& var) {
  if (!IsOpen(fd)) return -1;
  st::FbGeometry g = st::LoadFb(Root());
  // The visible window must stay inside the virtual picture: with height 480 and vheight 960, a
  // yoffset of 480 is accepted and 481 gives EINVAL.
  if (var.xoffset + static_cast<uint32_t>(g.width) > static_cast<uint32_t>(g.vwidth) ||
      var.yoffset + static_cast<uint32_t>(g.height) > static_cast<uint32_t>(g.vheight)) {
    errno = EINVAL;
    return -1;
  }
  if (static_cast<int>(var.xoffset) != g.xoffset || static_cast<int>(var.yoffset) != g.yoffset) {
    g.xoffset = static_cast<int>(var.xoffset);
    g.yoffset = static_cast<int>(var.yoffset);
    if (st::SaveFb(Root(), g) != 0) return -1;
  }
  // A pan to the current offsets skips the save but is still counted, so viewers learn of a push
  // that moved nothing.
  return st::CountFbPan(Root());
}

void* FbMap(int fd, size_t length) {
  void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

int FbUnmap(void* address, size_t length) { return ::munmap(address, length); }

int FbScanOut(const void* pixels, int pitch, int bytesPerPixel, int x, int y, int w, int h) {
  ScanOutMap& m = TheScanOutMap();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (!m.Refresh()) return -1;
  const st::FbGeometry& g = m.g;
  if (bytesPerPixel != g.bpp / 8 || pixels == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // Clipping moves the edges, not the origin: x = -10 with w = 50 gives x0 = 0 and x1 = 40, so 40
  // pixels are copied from column 0. A rectangle wholly outside returns 0 as success.
  int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  int x1 = x + w > g.width ? g.width : x + w, y1 = y + h > g.height ? g.height : y + h;
  if (x1 <= x0 || y1 <= y0) return 0;
  const size_t rowBytes = static_cast<size_t>(x1 - x0) * static_cast<size_t>(bytesPerPixel);
  for (int row = y0; row < y1; ++row) {
    // Source and destination use the same x0 and row, but only the destination adds the pan
    // offsets. The surface's own size is not known here, so it must cover the clipped rectangle.
    const uint8_t* from = static_cast<const uint8_t*>(pixels) + static_cast<size_t>(row) * static_cast<size_t>(pitch) +
                          static_cast<size_t>(x0) * static_cast<size_t>(bytesPerPixel);
    uint8_t* to = m.pixels + static_cast<size_t>(g.yoffset + row) * static_cast<size_t>(g.lineBytes) +
                  static_cast<size_t>(g.xoffset + x0) * static_cast<size_t>(bytesPerPixel);
    std::memcpy(to, from, rowBytes);
  }
  return 0;
}

int VideoLayerMap(VideoLayer* out) {
  *out = VideoLayer{};
  const std::string& r = Root();
  st::FbGeometry g = st::LoadFb(r);
  // Four bytes a pixel whatever the framebuffer's depth: 800 by 480 needs 1,536,000 bytes.
  const size_t length = static_cast<size_t>(g.width) * static_cast<size_t>(g.height) * 4;
  // A board made before it had a video layer gets one (no video).
  int fd = ::open(st::VideoLayerFile(r).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat sb;
  // A new, empty file is grown with zero bytes, which means alpha 0 and so no video. A file that
  // has content but is too short is refused, not resized.
  bool sized = ::fstat(fd, &sb) == 0 &&
               (static_cast<size_t>(sb.st_size) >= length ||
                (sb.st_size == 0 && ::ftruncate(fd, static_cast<off_t>(length)) == 0));
  if (!sized) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  int saved = errno;
  ::close(fd);
  if (p == MAP_FAILED) {
    errno = saved;
    return -1;
  }
  out->pixels = static_cast<uint8_t*>(p);
  out->width = g.width;
  out->height = g.height;
  out->lineBytes = g.width * 4;
  out->length = length;
  return 0;
}

void VideoLayerUnmap(VideoLayer* layer) {
  if (layer->pixels != nullptr) ::munmap(layer->pixels, layer->length);
  *layer = VideoLayer{};
}

int DispLayerCommand(int fd, unsigned long command, void* config) {
  if (!IsOpen(fd)) return -1;
  errno = ENOTTY;
  return -1;
}

}  // namespace bb::board
