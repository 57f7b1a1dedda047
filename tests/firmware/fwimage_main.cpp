// fwimage: signing keys and firmware images for simulated boards.
//
//   fwimage keygen BASE [--number N]     BASE.pub (a board's firmware.pub) and BASE.key
//   fwimage make OUT [--key BASE.key] [--text1 T] [--text2 T]
//                [--logo F] [--uboot F] [--boot F] [--rootfs F] [--boot0 F] [--env F] [--mbr F]
//
// make writes an image of the files given (signed with the key; without
// one the image carries no signature) and prints each partition's size and
// SHA-256, which `boardsim nand show` prints for the partition once written.
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fw_image_gen.h"

namespace {

int Usage() {
  std::fputs(
      "usage: fwimage keygen BASE [--number N]\n"
      "       fwimage make OUT [--key BASE.key] [--text1 T] [--text2 T]\n"
      "                    [--logo F] [--uboot F] [--boot F] [--rootfs F] [--boot0 F] [--env F] [--mbr F]\n",
      stderr);
  return 2;
}

bool ReadAll(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::string Sha256(const std::string& bytes) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[2 * sizeof d + 1];
  sodium_bin2hex(hex, sizeof hex, d, sizeof d);
  return hex;
}

int Make(const std::vector<std::string>& a) {
  if (a.empty()) return Usage();
  static const struct {
    const char* option;
    int code;
  } kParts[] = {{"--logo", FW_PART_LOGO},   {"--uboot", FW_PART_UBOOT}, {"--boot", FW_PART_BOOT},
                {"--rootfs", FW_PART_ROOTFS}, {"--boot0", FW_PART_BOOT0}, {"--env", FW_PART_ENV},
                {"--mbr", FW_PART_MBR}};
  fwgen::ImageSpec spec;
  fwgen::Key key;
  for (size_t i = 1; i < a.size(); ++i) {
    if (i + 1 >= a.size()) return Usage();
    const std::string& opt = a[i];
    const std::string& value = a[++i];
    if (opt == "--key") {
      if (!fwgen::LoadSecretKey(value, &key)) {
        std::fprintf(stderr, "fwimage: %s is not a secret key file\n", value.c_str());
        return 1;
      }
      spec.key = &key;
    } else if (opt == "--text1") {
      spec.text1 = value;
    } else if (opt == "--text2") {
      spec.text2 = value;
    } else {
      int code = 0;
      for (const auto& p : kParts) code = opt == p.option ? p.code : code;
      std::string bytes;
      if (code == 0) return Usage();
      if (!ReadAll(value, &bytes)) {
        std::fprintf(stderr, "fwimage: cannot read %s\n", value.c_str());
        return 1;
      }
      spec.parts.emplace_back(code, bytes);
    }
  }
  std::string image = fwgen::MakeImage(spec);
  std::ofstream out(a[0], std::ios::binary);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  if (!out.good()) {
    std::fprintf(stderr, "fwimage: cannot write %s\n", a[0].c_str());
    return 1;
  }
  std::printf("%s: %zu bytes, %s\n", a[0].c_str(), image.size(), spec.key != nullptr ? "signed" : "unsigned");
  for (const auto& [code, bytes] : spec.parts) {
    const char* name = "?";
    for (const FwPartEntry& p : FW_PARTS) name = p.code == code ? p.name : name;
    std::printf("  %-6s %10zu bytes  sha256 %s\n", name, bytes.size(), Sha256(bytes).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) return 1;
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() >= 2 && a[0] == "keygen") {
    unsigned long number = 1;
    if (a.size() == 4 && a[2] == "--number") {
      number = std::strtoul(a[3].c_str(), nullptr, 10);
    } else if (a.size() != 2) {
      return Usage();
    }
    if (!fwgen::SaveKey(fwgen::MakeKey(static_cast<uint32_t>(number)), a[1])) {
      std::fprintf(stderr, "fwimage: cannot write %s.pub and %s.key\n", a[1].c_str(), a[1].c_str());
      return 1;
    }
    return 0;
  }
  if (!a.empty() && a[0] == "make") return Make(std::vector<std::string>(a.begin() + 1, a.end()));
  return Usage();
}
