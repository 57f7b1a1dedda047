/*
 * Converts settings between a FileImage in memory and the bytes of the settings file, without
 * touching the disk. Encoding builds the payload first, because the header needs its length, and
 * adds the checksum last. Decoding checks the whole header before it parses a line, then collects
 * whatever lines are well formed. Values are not checked against setting ranges here; the store
 * does that when it takes over the image.
 */
#include "settings/settings_file.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace bb::settings {

namespace {

constexpr char kMagic[8] = {'B', 'B', 'S', 'E', 'T', 'C', 'F', 'G'};
constexpr size_t kLongestName = 40;
constexpr size_t kLongestText = 255;

// Overwrites in place, so the string must already reach at + 4. The low byte goes first: 300
// (0x012c) is stored as 2c 01 00 00.
void PutU32(std::string* s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

uint32_t GetU32(const std::string& s, size_t at) {
  uint32_t v = 0;
  // Without the unsigned char step, a byte from 0x80 up could sign-extend and set all higher bits.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

// Skips bytes 48-51, where the result itself is stored, so writer and reader get the same sum.
// Needs at least kHeaderSize bytes, or the length subtraction wraps.
uint32_t Checksum(const std::string& s) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(s.data()), 48);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(s.data()) + kHeaderSize,
              static_cast<uInt>(s.size() - kHeaderSize));
  return static_cast<uint32_t>(crc);
}

bool ValidName(const std::string& n) {
  if (n.empty() || n.size() > kLongestName) return false;
  for (char c : n) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool DecodeHex(const std::string& hex, std::string* out) {
  if (hex.size() % 2 != 0 || hex.size() / 2 > kLongestText) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

bool DecodeInt(const std::string& text, int32_t* out) {
  // The longest 32-bit value, -2147483648, has 11 characters.
  if (text.empty() || text.size() > 12) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// One payload line; a line that does not parse is skipped.
void ParseLine(const std::string& line, FileImage* out) {
  // Four characters are the shortest line, such as "t A ", which holds an empty text.
  if (line.size() < 4 || line[1] != ' ') return;
  size_t sp = line.find(' ', 2);
  if (sp == std::string::npos) return;
  std::string name = line.substr(2, sp - 2);
  std::string value = line.substr(sp + 1);
  if (!ValidName(name)) return;
  if (line[0] == 'i') {
    int32_t v;
    if (DecodeInt(value, &v)) out->numbers.emplace_back(name, v);
  } else if (line[0] == 't') {
    std::string t;
    // A repeated name is appended again; in the store the later acceptable value wins.
    if (DecodeHex(value, &t)) out->texts.emplace_back(name, t);
  }
}

}  // namespace

std::string EncodeFile(const FileImage& image) {
  static const char kHex[] = "0123456789abcdef";
  std::string payload;
  for (const auto& [name, value] : image.numbers) {
    payload += "i " + name + " " + std::to_string(value) + "\n";
  }
  for (const auto& [name, value] : image.texts) {
    payload += "t " + name + " ";
    // Hex keeps spaces and newlines inside a text from splitting the line; "A b" becomes 412062.
    for (unsigned char c : value) {
      payload.push_back(kHex[c >> 4]);
      payload.push_back(kHex[c & 15]);
    }
    payload += "\n";
  }
  std::string s(kHeaderSize, '\0');
  std::memcpy(&s[0], kMagic, sizeof kMagic);
  PutU32(&s, 8, kFileVersion);
  // Copies at most 31 bytes, so a zero always ends the name, as DecodeFile demands.
  std::memcpy(&s[12], image.model.data(), std::min(image.model.size(), kModelSize - 1));
  PutU32(&s, 44, static_cast<uint32_t>(payload.size()));
  s += payload;
  PutU32(&s, 48, Checksum(s));
  return s;
}

FileState DecodeFile(const std::string& bytes, FileImage* out) {
  *out = FileImage();
  if (bytes.size() < kHeaderSize) return FileState::kDamaged;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return FileState::kDamaged;
  if (GetU32(bytes, 8) != kFileVersion) return FileState::kDamaged;
  if (GetU32(bytes, 44) != bytes.size() - kHeaderSize) return FileState::kDamaged;
  if (GetU32(bytes, 48) != Checksum(bytes)) return FileState::kDamaged;
  const char* model = bytes.data() + 12;
  if (std::memchr(model, '\0', kModelSize) == nullptr) return FileState::kDamaged;
  FileImage image;
  image.model = model;
  size_t pos = kHeaderSize;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    // A last line without a newline is still parsed.
    if (nl == std::string::npos) nl = bytes.size();
    ParseLine(bytes.substr(pos, nl - pos), &image);
    pos = nl + 1;
  }
  *out = std::move(image);
  return FileState::kOk;
}

}  // namespace bb::settings
