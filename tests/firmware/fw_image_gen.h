// Firmware images for the tests, the benchmark and the demo: signing keys,
// and images (signed or not) laid out as the device reads them, with the
// means to break one in a chosen way and seal it again.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/firmware/fw_image.h"

namespace fwgen {

struct Key {
  uint32_t number = 1;
  uint8_t pk[FW_KEY_BYTES] = {};
  uint8_t sk[64] = {};
};

// A new key pair.
Key MakeKey(uint32_t number);
// The key files: "<number> <hex>" lines, the public one as the device
// reads it (firmware.pub). SaveKey and LoadSecretKey answer false when a
// file cannot be written or read.
std::string PublicKeyText(const Key& key);
std::string SecretKeyText(const Key& key);
bool SaveKey(const Key& key, const std::string& base);  // base.pub, base.key
bool LoadSecretKey(const std::string& path, Key* key);
// The tests' key, kept under tests/firmware/keys.
Key TestKey();

struct ImageSpec {
  std::string text1 = "KT-71A";
  std::string text2 = "v1.00";
  // Partitions by code (FwPartCode) and their bytes, laid out after the
  // header in this order.
  std::vector<std::pair<int, std::string>> parts;
  const Key* key = nullptr;  // null: no signature block (header field 0)
};

// The image, its signature made with the spec's key.
std::string MakeImage(const ImageSpec& spec);
// The header of an image (a copy), and the image with another header.
FIRMWARE_HEADER Header(const std::string& image);
void SetHeader(std::string* image, const FIRMWARE_HEADER& header);
// Signs the image again with key (when it has a block in its place) and
// makes its checksum right: a change made before passes both.
void Seal(std::string* image, const Key* key);
// Only the checksum made right.
void FixChecksum(std::string* image);
// The checksum byte the image should end in.
uint8_t Checksum(const std::string& image);

// The header field of a partition code.
FW_PART FIRMWARE_HEADER::*PartField(int code);

}  // namespace fwgen
