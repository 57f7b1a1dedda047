/*
 * Turns the framebuffer files of a board root into an RGB picture and a PNG. ReadFbPicture checks
 * the pixel file against the stored geometry, then converts the visible area pixel by pixel with
 * the video layer under it, and WriteFbPng encodes the result. WatchFb repeats that when the pan
 * count or the hash of the video layer differs from the last one noted, so pixels changed without
 * a pan do not trigger a new PNG by themselves.
 */
#include "sim/fb_image.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "board/sim_fb_state.h"
#include "board/sim_state.h"
#include "sim/png_file.h"

namespace bb::sim {

namespace st = bb::board::sim;

namespace {

// The video layer's content, to see that a player changed it (the player
// writes through a mapping, which leaves no time stamp to look at).
size_t VideoHash(const std::string& root) {
  std::string video;
  // An unreadable layer counts as 0, so its appearing or vanishing shows up as a change too.
  if (!st::ReadFile(st::VideoLayerFile(root), &video)) return 0;
  return std::hash<std::string>{}(video);
}

}  // namespace

uint32_t FbPicture::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const uint8_t* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

bool ReadFbPicture(const std::string& root, FbPicture* out, std::string* error) {
  st::FbGeometry g = st::LoadFb(root);
  std::string why;
  if (!st::CompleteFb(&g, &why)) {
    if (error != nullptr) *error = "framebuffer geometry: " + why;
    return false;
  }
  std::string pixels;
  if (!st::ReadFile(st::FbPixelsFile(root), &pixels) || pixels.size() < g.FileBytes()) {
    if (error != nullptr) *error = st::FbPixelsFile(root) + ": missing or shorter than its geometry";
    return false;
  }
  const int bytes = g.bpp / 8;
  // The video layer, when the board has one of the picture's size.
  std::string video;
  // A layer too short for the picture is dropped whole, so the lookups in the loop need no bounds
  // check of their own.
  if (!st::ReadFile(st::VideoLayerFile(root), &video) ||
      video.size() < static_cast<size_t>(g.width) * static_cast<size_t>(g.height) * 4) {
    video.clear();
  }
  out->width = g.width;
  out->height = g.height;
  out->rgb.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.height) * 3, 0);
  uint8_t* to = out->rgb.data();
  for (int y = 0; y < g.height; ++y) {
    // Rows are lineBytes apart, which may be more than the visible width needs; the two offsets
    // move the start to the visible corner.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pixels.data()) +
                       static_cast<size_t>(g.yoffset + y) * static_cast<size_t>(g.lineBytes) +
                       static_cast<size_t>(g.xoffset) * static_cast<size_t>(bytes);
    for (int x = 0; x < g.width; ++x, p += bytes, to += 3) {
      if (bytes == 2) {
        unsigned v = p[0] | p[1] << 8;
        unsigned r = v >> 11, gr = (v >> 5) & 0x3f, b = v & 0x1f;
        // The top bits are repeated in the low ones so that full scale stays full: red 31 gives
        // 248 | 7 = 255, and 16 gives 128 | 4 = 132.
        to[0] = static_cast<uint8_t>(r << 3 | r >> 2);
        to[1] = static_cast<uint8_t>(gr << 2 | gr >> 4);
        to[2] = static_cast<uint8_t>(b << 3 | b >> 2);
      } else if (bytes == 4 && p[3] == 0) {
        // The video layer is indexed from the visible corner, without the framebuffer's offsets or
        // line padding, at four bytes a pixel.
        const uint8_t* v = video.empty() ? nullptr
                                         : reinterpret_cast<const uint8_t*>(video.data()) +
                                               (static_cast<size_t>(y) * static_cast<size_t>(g.width) +
                                                static_cast<size_t>(x)) * 4;
        if (v != nullptr && v[3] != 0) {
          to[0] = v[2], to[1] = v[1], to[2] = v[0];
        } else {
          to[0] = 0xff, to[1] = 0x00, to[2] = 0xff;
        }
      } else {
        // The bytes lie in memory as blue, green, red. An alpha other than 0 is taken as opaque,
        // with no blending.
        to[0] = p[2], to[1] = p[1], to[2] = p[0];
      }
    }
  }
  return true;
}

int WriteFbPng(const std::string& root, const std::string& path, std::string* error) {
  FbPicture pic;
  if (!ReadFbPicture(root, &pic, error)) return -1;
  return WritePng(path, pic.width, pic.height, 3, pic.rgb.data(), static_cast<size_t>(pic.width) * 3, 0644, error);
}

int WatchFb(const std::string& root, const std::string& path, const volatile std::sig_atomic_t* stop,
            std::string* error) {
  // Non-blocking, so that the read loop below ends once the event queue is empty instead of
  // hanging there.
  int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0 || ::inotify_add_watch(fd, st::FbPansFile(root).c_str(), IN_MODIFY | IN_ATTRIB) < 0) {
    if (error != nullptr) *error = st::FbPansFile(root) + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  int rc = WriteFbPng(root, path, error);
  uint64_t shown = st::FbPans(root);
  size_t video = VideoHash(root);
  while (rc == 0 && !*stop) {
    struct pollfd p = {fd, POLLIN, 0};
    // Only the pans file is watched, so the 200 ms timeout is what gets video changes noticed; it
    // also limits how long this wait can put off the next look at *stop.
    if (::poll(&p, 1, 200) > 0) {
      char buf[4096];
      while (::read(fd, buf, sizeof buf) > 0) {
      }
    }
    // Pans and pictures that come faster than a PNG is written are shown
    // together.
    uint64_t now = st::FbPans(root);
    size_t nowVideo = VideoHash(root);
    if (now != shown || nowVideo != video) {
      shown = now;
      video = nowVideo;
      rc = WriteFbPng(root, path, error);
    }
  }
  ::close(fd);
  return rc;
}

}  // namespace bb::sim
