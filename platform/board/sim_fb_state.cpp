/*
 * Keeps the simulated framebuffer's geometry, pan count and video layer in files below the board
 * root. LoadFb takes the stored values as they are and uses the defaults of FbGeometry for missing
 * ones. CompleteFb checks a geometry and derives its virtual size and line length; neither LoadFb
 * nor SaveFb calls it, so that is up to their callers. The pan count is raised under a file lock,
 * so several processes can count at the same time.
 */
#include "board/sim_fb_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "board/sim_state.h"

namespace bb::board::sim {

namespace {

std::string GeometryFile(const std::string& root) { return SimDir(root) + "/fb"; }

// A missing key and an empty value both give the fallback, while text that is no number gives 0.
int Number(const std::map<std::string, std::string>& kv, const char* key, int fallback) {
  auto it = kv.find(key);
  return it == kv.end() || it->second.empty() ? fallback : std::atoi(it->second.c_str());
}

}  // namespace

// Works on g in place, so a failure at the line length leaves the virtual size already raised. why
// may be null.
bool CompleteFb(FbGeometry* g, std::string* why) {
  auto fail = [&](const char* text) {
    if (why != nullptr) *why = text;
    return false;
  };
  if (g->bpp != 16 && g->bpp != 24 && g->bpp != 32) return fail("bits per pixel must be 16, 24 or 32");
  if (g->width < 1 || g->height < 1 || g->width > 4096 || g->height > 4096) return fail("bad picture size");
  // With sizes and offsets held to 4096, the sums below cannot overflow.
  if (g->xoffset < 0 || g->yoffset < 0 || g->xoffset > 4096 || g->yoffset > 4096) return fail("bad offset");
  // The virtual picture must contain the visible window: height 480 at yoffset 480 raises a
  // smaller vheight to 960. Larger values are kept.
  if (g->vwidth < g->xoffset + g->width) g->vwidth = g->xoffset + g->width;
  if (g->vheight < g->yoffset + g->height) g->vheight = g->yoffset + g->height;
  int minLine = g->vwidth * (g->bpp / 8);
  // 0 asks for the shortest line, so 800 pixels at 16 bits give 1600 bytes. A longer line with
  // padding is accepted up to the limit.
  if (g->lineBytes == 0) g->lineBytes = minLine;
  if (g->lineBytes < minLine || g->lineBytes > 65536) return fail("bad line length");
  return true;
}

std::string FbPixelsFile(const std::string& root) { return root + "/dev/fb0"; }
std::string FbPansFile(const std::string& root) { return SimDir(root) + "/fb.pans"; }
std::string VideoLayerFile(const std::string& root) { return SimDir(root) + "/video"; }

int MakeVideoLayer(const std::string& root, const FbGeometry& g) {
  int fd = ::open(VideoLayerFile(root).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  // The layer takes 4 bytes a pixel whatever the framebuffer's bpp is: 800 by 480 gives 1536000
  // bytes. As the file was emptied on opening, it reads as zeros throughout.
  bool sized = ::ftruncate(fd, static_cast<off_t>(g.width) * g.height * 4) == 0;
  int saved = errno;
  ::close(fd);
  errno = saved;
  return sized ? 0 : -1;
}

FbGeometry LoadFb(const std::string& root) {
  auto kv = LoadKeyValues(GeometryFile(root));
  FbGeometry g;
  g.width = Number(kv, "width", g.width);
  g.height = Number(kv, "height", g.height);
  g.bpp = Number(kv, "bpp", g.bpp);
  g.lineBytes = Number(kv, "line", g.lineBytes);
  g.xoffset = Number(kv, "xoffset", g.xoffset);
  g.yoffset = Number(kv, "yoffset", g.yoffset);
  g.vwidth = Number(kv, "vwidth", g.vwidth);
  g.vheight = Number(kv, "vheight", g.vheight);
  return g;
}

int SaveFb(const std::string& root, const FbGeometry& g) {
  return SaveKeyValues(GeometryFile(root), {{"width", std::to_string(g.width)},
                                            {"height", std::to_string(g.height)},
                                            {"bpp", std::to_string(g.bpp)},
                                            {"line", std::to_string(g.lineBytes)},
                                            {"xoffset", std::to_string(g.xoffset)},
                                            {"yoffset", std::to_string(g.yoffset)},
                                            {"vwidth", std::to_string(g.vwidth)},
                                            {"vheight", std::to_string(g.vheight)}});
}

uint64_t FbPans(const std::string& root) {
  std::string text;
  // Without a file no pan has been counted yet.
  if (!ReadFile(FbPansFile(root), &text)) return 0;
  return std::strtoull(text.c_str(), nullptr, 10);
}

int CountFbPan(const std::string& root) {
  int fd = ::open(FbPansFile(root).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  // The lock covers both the read and the write, so no count is lost between two callers.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  char buf[32] = {};
  ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  // A newly created file is empty and starts the count at 0.
  uint64_t pans = n > 0 ? std::strtoull(buf, nullptr, 10) : 0;
  // A fixed width, so the count is rewritten in place and never shrinks.
  int len = std::snprintf(buf, sizeof buf, "%020llu\n", static_cast<unsigned long long>(pans + 1));
  // Twenty digits hold the largest 64-bit value, so the text with its newline is 21 bytes and fits
  // buf.
  bool ok = ::pwrite(fd, buf, static_cast<size_t>(len), 0) == len;
  int saved = errno;
  ::close(fd);  // releases the lock
  errno = saved;
  return ok ? 0 : -1;
}

}  // namespace bb::board::sim
