/*
 * Builds firmware images as byte strings and signs them with keys it generates or reads from text
 * files. MakeImage lays out a header, the partitions, an optional signature block and a trailer,
 * then leaves the signature and the checksum to Seal. A test can change an image through Header
 * and SetHeader, then call Seal to make it consistent again, or FixChecksum to keep the old
 * signature bytes. The checksum covers the signature, so it has to be set last.
 */
#include "fw_image_gen.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fwgen {

namespace {

std::string Hex(const uint8_t* b, size_t n) {
  std::string out(2 * n + 1, '\0');
  // sodium_bin2hex also writes a terminating zero, hence the extra byte that is dropped
  // afterwards.
  sodium_bin2hex(&out[0], out.size(), b, n);
  out.pop_back();
  return out;
}

bool FromHex(const std::string& text, uint8_t* out, size_t n) {
  size_t len = 0;
  return text.size() == 2 * n &&
         sodium_hex2bin(out, n, text.c_str(), text.size(), nullptr, &len, nullptr) == 0 && len == n;
}

void Init() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

}  // namespace

Key MakeKey(uint32_t number) {
  Init();
  Key k;
  k.number = number;
  crypto_sign_keypair(k.pk, k.sk);
  return k;
}

std::string PublicKeyText(const Key& key) {
  return "# firmware signing key, public\n" + std::to_string(key.number) + " " + Hex(key.pk, sizeof key.pk) + "\n";
}

std::string SecretKeyText(const Key& key) {
  return "# firmware signing key, secret\n" + std::to_string(key.number) + " " + Hex(key.sk, sizeof key.sk) + "\n";
}

bool SaveKey(const Key& key, const std::string& base) {
  std::ofstream pub(base + ".pub"), sec(base + ".key");
  pub << PublicKeyText(key);
  sec << SecretKeyText(key);
  return pub.good() && sec.good();
}

bool LoadSecretKey(const std::string& path, Key* key) {
  Init();
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // The first line that is neither blank nor a comment decides the result; later lines are not
    // read.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    unsigned long number = 0;
    std::string hex;
    if (!(words >> number >> hex) || !FromHex(hex, key->sk, sizeof key->sk)) return false;
    key->number = static_cast<uint32_t>(number);
    // A libsodium secret key contains its public key, so the file need not store it separately.
    crypto_sign_ed25519_sk_to_pk(key->pk, key->sk);
    return true;
  }
  return false;
}

Key TestKey() {
  Key k;
  if (!LoadSecretKey(BB_TEST_FIRMWARE_SECRET, &k)) throw std::runtime_error("no test key " BB_TEST_FIRMWARE_SECRET);
  return k;
}

FW_PART FIRMWARE_HEADER::*PartField(int code) {
  for (const FwPartEntry& p : FW_PARTS) {
    if (p.code == code) return p.field;
  }
  throw std::invalid_argument("no partition code " + std::to_string(code));
}

// An image shorter than the header leaves the remaining fields zero.
FIRMWARE_HEADER Header(const std::string& image) {
  FIRMWARE_HEADER h;
  std::memset(&h, 0, sizeof h);
  std::memcpy(&h, image.data(), std::min(image.size(), sizeof h));
  return h;
}

void SetHeader(std::string* image, const FIRMWARE_HEADER& header) {
  if (image->size() < sizeof header) image->resize(sizeof header);
  std::memcpy(&(*image)[0], &header, sizeof header);
}

// Adds up all bytes but the last and negates the sum modulo 256. If they add up to 0x1F0, 0xF0 is
// kept and the result is 0x10, which brings the whole image to 0.
uint8_t Checksum(const std::string& image) {
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < image.size(); ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(image[i]));
  return static_cast<uint8_t>(-sum);
}

void FixChecksum(std::string* image) {
  if (!image->empty()) image->back() = static_cast<char>(Checksum(*image));
}

void Seal(std::string* image, const Key* key) {
  FIRMWARE_HEADER h = Header(*image);
  const uint64_t at = h.signature.offset;
  // Signs only when the block lies exactly between the signed bytes and the trailer; otherwise
  // just the checksum changes. The 64-bit offset keeps the sum from wrapping.
  if (key != nullptr && h.signature.size == FW_SIG_SIZE && at >= FW_HEADER_SIZE &&
      at + FW_SIG_SIZE + FW_TRAILER_SIZE == image->size()) {
    Init();
    FW_SIGNATURE block;
    std::memcpy(block.magic, FW_SIG_MAGIC, sizeof block.magic);
    block.keyNumber = key->number;
    crypto_sign_state st;
    crypto_sign_init(&st);
    // The signed range starts at byte 0, so a changed header also needs a new signature.
    crypto_sign_update(&st, reinterpret_cast<const uint8_t*>(image->data()), at);
    crypto_sign_final_create(&st, block.signature, nullptr, key->sk);
    std::memcpy(&(*image)[at], &block, sizeof block);
  }
  FixChecksum(image);
}

std::string MakeImage(const ImageSpec& spec) {
  FIRMWARE_HEADER h;
  std::memset(&h, 0, sizeof h);
  // Zero-padded, and not terminated when a text fills its field.
  std::memcpy(h.text1, spec.text1.data(), std::min(spec.text1.size(), sizeof h.text1));
  std::memcpy(h.text2, spec.text2.data(), std::min(spec.text2.size(), sizeof h.text2));
  std::string image(FW_HEADER_SIZE, '\0');
  for (const auto& [code, bytes] : spec.parts) {
    FW_PART& p = h.*PartField(code);
    // The size so far is the offset: after a first partition of 100 bytes, the second starts at
    // FW_HEADER_SIZE + 100.
    p.offset = static_cast<uint32_t>(image.size());
    p.size = static_cast<uint32_t>(bytes.size());
    image += bytes;
  }
  if (spec.key != nullptr) {
    h.signature = FW_PART{static_cast<uint32_t>(image.size()), FW_SIG_SIZE};
    image.append(FW_SIG_SIZE, '\0');
  }
  image.append(reinterpret_cast<const char*>(FW_TRAILER_MARK), FW_MARK_SIZE);
  image += '\0';
  // The header must be complete before Seal, which reads the block's offset from it and signs it.
  SetHeader(&image, h);
  Seal(&image, spec.key);
  return image;
}

}  // namespace fwgen
