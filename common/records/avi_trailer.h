// The closing trailer of a recording (docs/avi-layout.md): the recorder
// writes it, avimend writes its own after a repair, and corvis's integrity
// report reads it back to tell an untouched recording from a changed one.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kAviTrailerBytes = 328;       // "JUNK", u32 320, the data
constexpr int kAviTrailerTextAt = 8;        // the path, NUL-terminated
constexpr int kAviTrailerTextMax = 255;
constexpr int kAviTrailerHashAt = 264;      // five u32 lanes (20 bytes)
constexpr int kAviTrailerHashLanes = 5;
constexpr int kAviTrailerMarkAt = 322;      // 6 bytes
constexpr int kAviTrailerMarkBytes = 6;
// avimend's mark on a trailer it wrote (its hash field is then 20 x 0xFF).
constexpr char kAviMendedMark[] = "MENDED";

// The recorder's hash of a recording's index: five FNV-1a lanes with
// different starting values, each step folded (l ^= l >> 13), over the
// idx1 entries' bytes (without the idx1 chunk header) in file order.
inline uint32_t AviIndexHashStep(uint32_t lane, uint8_t byte) {
  lane = (lane ^ byte) * 16777619u;
  return lane ^ (lane >> 13);
}
// The five chains run side by side in registers; a vector build of them
// (one multiply chain with a longer latency) is slower, so it is kept
// scalar.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
inline void AviIndexHash(const uint8_t* index, size_t bytes, uint32_t lanes[kAviTrailerHashLanes]) {
  static_assert(kAviTrailerHashLanes == 5, "one chain a lane");
  uint32_t a = 2166136261u, b = a ^ 1u, c = a ^ 2u, d = a ^ 3u, e = a ^ 4u;
  for (size_t i = 0; i < bytes; ++i) {
    const uint8_t x = index[i];
    a = AviIndexHashStep(a, x);
    b = AviIndexHashStep(b, x);
    c = AviIndexHashStep(c, x);
    d = AviIndexHashStep(d, x);
    e = AviIndexHashStep(e, x);
  }
  lanes[0] = a, lanes[1] = b, lanes[2] = c, lanes[3] = d, lanes[4] = e;
}
