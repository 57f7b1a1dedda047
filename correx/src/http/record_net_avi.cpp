/*
 * Counts the video streams of an AVI recording by walking the chunks of its header list.
 * NetAviVideoTracks opens the file, checks its fixed opening and reads the header list into
 * memory; CountVideo then walks that buffer and calls itself for stream lists inside it.
 */
#include "record_net_avi.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The header list is read whole, within this bound.
constexpr uint32_t kMaxHeader = 1u << 20;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Counts "vids" stream headers in the chunks of [p, end), descending into
// LIST strl.
int CountVideo(const uint8_t* p, const uint8_t* end, int depth) {
  int count = 0;
  while (end - p >= 8) {
    uint32_t size = Le32(p + 4);
    // The size is compared with what is left after the 8-byte chunk head, so body + size cannot
    // run past end.
    if (size > static_cast<uint32_t>(end - p - 8)) return -1;
    const uint8_t* body = p + 8;
    if (std::memcmp(p, "LIST", 4) == 0 && size >= 4 && std::memcmp(body, "strl", 4) == 0 && depth < 2) {
      int n = CountVideo(body + 4, body + size, depth + 1);
      if (n < 0) return -1;
      count += n;
    } else if (std::memcmp(p, "strh", 4) == 0 && size >= 4 && std::memcmp(body, "vids", 4) == 0) {
      ++count;
    }
    // Chunks are padded to even sizes: a body of 5 bytes takes 8 + 5 + 1 = 14. When only the last
    // pad byte is missing, the walk ends with the count so far.
    uint32_t step = 8 + size + (size & 1);
    if (step > static_cast<uint32_t>(end - p)) break;
    p += step;
  }
  return count;
}

}  // namespace

int NetAviVideoTracks(const std::string& hostPath) {
  FILE* f = std::fopen(hostPath.c_str(), "rb");
  if (f == nullptr) return -1;
  uint8_t head[24];
  int tracks = -1;
  // RIFF <size> AVI  LIST <size> hdrl
  if (std::fread(head, 1, sizeof head, f) == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
      std::memcmp(head + 8, "AVI ", 4) == 0 && std::memcmp(head + 12, "LIST", 4) == 0 &&
      std::memcmp(head + 20, "hdrl", 4) == 0) {
    uint32_t size = Le32(head + 16);
    if (size >= 4 && size <= kMaxHeader) {
      // size includes the 4 bytes of the list type, which are already in head.
      std::vector<uint8_t> hdrl(size - 4);
      if (std::fread(hdrl.data(), 1, hdrl.size(), f) == hdrl.size()) {
        tracks = CountVideo(hdrl.data(), hdrl.data() + hdrl.size(), 0);
      }
    }
  }
  std::fclose(f);
  return tracks;
}
