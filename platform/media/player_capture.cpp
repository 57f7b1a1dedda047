// The capture: the shown picture as a JPEG, written into a new file beside
// the target and renamed over it, so a reader never sees half a picture.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "board/board.h"
#include "media/player.h"
#include "util/ksr_trace.h"

namespace bb::media {

namespace {

bool EncodeBgra(const std::vector<uint8_t>& bgra, int width, int height, int quality, std::vector<uint8_t>* out) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // Given a null buffer, libjpeg allocates one and may replace it with a larger one, so mem and
  // size are final only after jpeg_finish_compress. jpeg_destroy_compress does not free it.
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 4;
  // Has to be set before jpeg_set_defaults, which derives the file's colour space from it. Rows
  // are four bytes a pixel without padding: at width 1920, row 2 starts at byte 15360.
  c.in_color_space = JCS_EXT_BGRA;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(bgra.data() + static_cast<size_t>(c.next_scanline) * static_cast<size_t>(width) * 4);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  out->assign(mem, mem + size);
  std::free(mem);
  return !out->empty();
}

bool WriteBeside(const std::string& host, const std::vector<uint8_t>& data) {
  const size_t slash = host.rfind('/');
  // In the target's own directory, because rename cannot cross file systems: /a/b.jpg is written
  // as /a/.capture- plus six characters chosen by mkostemp.
  std::string temp = (slash == std::string::npos ? std::string(".") : host.substr(0, slash)) + "/.capture-XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t w = ::write(fd, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  // mkostemp creates the file for its owner only, hence the fchmod. The fsync comes before the
  // rename, so the final name does not appear ahead of its data if power fails.
  bool ok = done == data.size() && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
  // close stands first, so it runs even when an earlier step failed.
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), host.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

}  // namespace

// Does not take mu_ or look at the play state; what counts is whether the display has a picture to
// give.
int Player::Capture(const std::string& path, int quality) {
  if (path.empty() || path[0] != '/' || path.back() == '/') return VRKPLAYER_ERR_PARAM;
  std::vector<uint8_t> bgra;
  if (!display_.Snapshot(&bgra)) {
    KSR_TRACE("player", 0, "capture %s: no picture shown\n", path.c_str());
    return VRKPLAYER_ERR_STATE;
  }
  std::vector<uint8_t> jpeg;
  if (!EncodeBgra(bgra, display_.Width(), display_.Height(), std::clamp(quality, 1, 100), &jpeg)) {
    return VRKPLAYER_ERR_IO;
  }
  if (!WriteBeside(bb::board::Path(path), jpeg)) {
    KSR_TRACE("player", 0, "capture %s: %s\n", path.c_str(), std::strerror(errno));
    return VRKPLAYER_ERR_IO;
  }
  KSR_TRACE("player", 1, "capture %s: %zu bytes\n", path.c_str(), jpeg.size());
  return 0;
}

}  // namespace bb::media
