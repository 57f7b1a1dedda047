// The header cipher: PC1, a byte stream cipher with an 80-bit key. Each byte
// is combined with a 16-bit word drawn from the key schedule, and the
// plain byte is then folded back into the key, so enciphering and
// deciphering differ only in which side of the exchange feeds the key.
#include <cstring>

#include "speedcam/speedcam_db.h"

namespace spdcam {

namespace {

struct Pc1 {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, tmp = 0, x1a2 = 0, res = 0, i = 0;
  uint16_t inter = 0;
  uint16_t x1a0[5] = {};
  uint8_t key[SPDCAM_KEY_LEN] = {};

  // The 16-bit mixing step over word i of the schedule.
  void Code() {
    dx = static_cast<uint16_t>(x1a2 + i);
    ax = x1a0[i];
    cx = 0x015a;
    bx = 0x4e35;
    tmp = ax;
    ax = si;
    si = tmp;
    tmp = ax;
    ax = dx;
    dx = tmp;
    if (ax != 0) ax = static_cast<uint16_t>(ax * bx);
    tmp = ax;
    ax = cx;
    cx = tmp;
    if (ax != 0) {
      ax = static_cast<uint16_t>(ax * si);
      cx = static_cast<uint16_t>(ax + cx);
    }
    tmp = ax;
    ax = si;
    si = tmp;
    ax = static_cast<uint16_t>(ax * bx);
    dx = static_cast<uint16_t>(cx + dx);
    ax = static_cast<uint16_t>(ax + 1);
    x1a2 = dx;
    x1a0[i] = ax;
    res = static_cast<uint16_t>(ax ^ dx);
    i = static_cast<uint16_t>(i + 1);
  }

  // The key schedule: five words from the ten key bytes.
  void Assemble() {
    x1a0[0] = static_cast<uint16_t>(key[0] << 8 | key[1]);
    Code();
    inter = res;
    for (int w = 1; w < 5; ++w) {
      x1a0[w] = static_cast<uint16_t>(x1a0[w - 1] ^ (key[2 * w] << 8 | key[2 * w + 1]));
      Code();
      inter = static_cast<uint16_t>(inter ^ res);
    }
    i = 0;
  }

  uint8_t Mask() const { return static_cast<uint8_t>((inter >> 8) ^ (inter & 0xFF)); }
  void Fold(uint8_t plain) {
    for (uint8_t& k : key) k = static_cast<uint8_t>(k ^ plain);
  }
};

}  // namespace

void Codec(int mode, const uint8_t key[SPDCAM_KEY_LEN], const uint8_t* in, uint8_t* out,
           uint32_t length) {
  Pc1 c;
  std::memcpy(c.key, key, SPDCAM_KEY_LEN);
  for (uint32_t n = 0; n < length; ++n) {
    c.Assemble();
    uint8_t b = in[n];
    if (mode == 1) {
      uint8_t plain = static_cast<uint8_t>(b ^ c.Mask());
      c.Fold(plain);
      out[n] = plain;
    } else {
      uint8_t mask = c.Mask();
      c.Fold(b);
      out[n] = static_cast<uint8_t>(b ^ mask);
    }
  }
}

int DecodeHeader(uint8_t header[kHeaderSize], const uint8_t key[SPDCAM_KEY_LEN]) {
  Codec(1, key, header, header, kHeaderSize);
  return kHeaderSize;
}

int EncodeHeader(uint8_t header[kHeaderSize], const uint8_t key[SPDCAM_KEY_LEN]) {
  Codec(0, key, header, header, kHeaderSize);
  return kHeaderSize;
}

bool NonZeroKey(const uint8_t key[SPDCAM_KEY_LEN]) {
  for (int n = 0; n < SPDCAM_KEY_LEN; ++n)
    if (key[n] != 0) return true;
  return false;
}

}  // namespace spdcam
