// The stored form of the settings ("config.bin").
//
// Little-endian header of 52 bytes, then the payload:
//   0  char[8]  magic "BBSETCFG"
//   8  u32      format version (1)
//  12  char[32] model name, zero-terminated and zero-padded
//  44  u32      payload length in bytes
//  48  u32      CRC-32 of bytes 0-47 and of the payload
//  52  payload  one line per setting: "i <name> <decimal>\n" for a number,
//               "t <name> <hex bytes>\n" for a text
// A reader takes settings by name, so a file written with fewer or more
// settings than the reader knows still loads: unknown names are skipped and
// missing ones keep their defaults.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bb::settings {

constexpr uint32_t kFileVersion = 1;
constexpr size_t kHeaderSize = 52;
constexpr size_t kModelSize = 32;

struct FileImage {
  std::string model;
  std::vector<std::pair<std::string, int32_t>> numbers;
  std::vector<std::pair<std::string, std::string>> texts;
};

enum class FileState { kOk, kMissing, kDamaged };

std::string EncodeFile(const FileImage& image);
// kDamaged for a short file, a wrong magic or version, a length that does
// not match or a wrong checksum; then out is left empty.
FileState DecodeFile(const std::string& bytes, FileImage* out);

}  // namespace bb::settings
