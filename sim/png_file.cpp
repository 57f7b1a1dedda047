/*
 * Encodes a picture with libpng into a temporary file beside its target, then puts it in place
 * with a rename. WritePng checks the arguments and handles the files, while Encode drives libpng
 * on the open stream.
 */
#include "sim/png_file.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bb::sim {

namespace {
// Together with the pid, keeps temporary names apart between threads and processes: "a.png" in
// process 42 first becomes "a.png.42.0.tmp".
std::atomic<unsigned> g_counter{0};

bool Encode(FILE* f, int width, int height, int channels, const uint8_t* rows, size_t stride) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this setjmp, so a failure in any call below frees
  // both structs here and returns false.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rows + static_cast<size_t>(y) * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

int WritePng(const std::string& path, int width, int height, int channels, const uint8_t* rows, size_t stride,
             unsigned mode, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = path + ": " + why;
    return -1;
  };
  if (width < 1 || height < 1 || (channels != 3 && channels != 4)) return fail("bad picture");
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%d.%u.tmp", static_cast<int>(::getpid()), g_counter.fetch_add(1));
  const std::string tmp = path + suffix;
  FILE* f = std::fopen(tmp.c_str(), "wbe");
  if (f == nullptr) return fail(std::strerror(errno));
  bool ok = Encode(f, width, height, channels, rows, stride);
  // fclose stands first so that the file is closed even after a failed encode; its result counts
  // because buffered data may fail to reach the disk only now.
  ok = std::fclose(f) == 0 && ok;
  // The mode is set before the rename, so the picture appears at path with its final permissions.
  if (!ok || ::chmod(tmp.c_str(), mode) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return fail(ok ? std::strerror(errno) : "cannot encode the picture");
  }
  return 0;
}

}  // namespace bb::sim
