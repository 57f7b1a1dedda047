/*
 * Reads a file block by block through zlib's deflate and gathers the gzip stream in a string,
 * which is emptied again if a step fails.
 */
#include "record_net_gzip.h"

#include <zlib.h>

#include <cstdio>
#include <memory>

namespace {

constexpr size_t kReadBlock = 524288;

}  // namespace

int NetGzipFile(const std::string& hostPath, std::string* out) {
  out->clear();
  FILE* f = std::fopen(hostPath.c_str(), "rb");
  if (f == nullptr) return -1;
  z_stream z{};
  // 15 + 16: a gzip wrapper around the deflate stream.
  if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    std::fclose(f);
    return -1;
  }
  std::unique_ptr<unsigned char[]> in(new unsigned char[kReadBlock]);
  unsigned char chunk[65536];
  bool ok = true;
  int flush = Z_NO_FLUSH;
  while (ok && flush != Z_FINISH) {
    size_t n = std::fread(in.get(), 1, kReadBlock, f);
    if (std::ferror(f)) {
      ok = false;
      break;
    }
    // A file of exactly 524288 bytes shows its end only on a second read of 0 bytes; that empty
    // block then carries Z_FINISH.
    flush = std::feof(f) ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = in.get();
    z.avail_in = static_cast<uInt>(n);
    // A full chunk may mean more output is waiting, so deflate runs again until it leaves room.
    do {
      z.next_out = chunk;
      z.avail_out = sizeof chunk;
      int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) {
        ok = false;
        break;
      }
      out->append(reinterpret_cast<char*>(chunk), sizeof chunk - z.avail_out);
    } while (z.avail_out == 0);
  }
  ok = ok && z.avail_in == 0;
  int end = deflateEnd(&z);
  std::fclose(f);
  if (!ok || (end != Z_OK)) {
    out->clear();
    return -1;
  }
  return 0;
}
