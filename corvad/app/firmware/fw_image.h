// The firmware image's layout, shared with the tool that makes images. All
// integers are little-endian.
//
//   0    96  FIRMWARE_HEADER: two texts, seven partitions (offset, size),
//            and where the signature block lies
//   96   ... the partitions' bytes, each at its offset
//   S    72  the signature block: "FWS1", the key's number, and an Ed25519ph
//            signature (libsodium's multi-part form) over bytes 0 to S-1
//   N-16 15  the trailer mark
//   N-1   1  the checksum: all N bytes sum to 0 modulo 256
//
// The signature block ends where the trailer begins (S = N - 88), and every
// partition lies between the header and the block.
#pragma once
#include <cstddef>
#include <cstdint>

// The device and every build host are little-endian: the records are
// read and written as they lie.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the image's integers are little-endian");

constexpr int FW_HEADER_SIZE = 96;
constexpr int FW_MARK_SIZE = 15;
constexpr int FW_TRAILER_SIZE = FW_MARK_SIZE + 1;
constexpr int FW_MIN_SIZE = FW_HEADER_SIZE + FW_TRAILER_SIZE;  // 112
constexpr int FW_SIG_SIZE = 72;
constexpr int FW_SIG_BYTES = 64;
constexpr int FW_KEY_BYTES = 32;

// The trailer mark of every image made for this system.
constexpr uint8_t FW_TRAILER_MARK[FW_MARK_SIZE] = {'B', 'L', 'A', 'C', 'K', 'B', 'O', 'X',
                                                   '_', 'F', 'W', '_', 'E', 'N', 'D'};
constexpr uint8_t FW_SIG_MAGIC[4] = {'F', 'W', 'S', '1'};

// A partition's place in the image; offset or size 0: absent.
struct FW_PART {
  uint32_t offset;
  uint32_t size;
};

// The partitions' codes, their order in the header and their names.
enum FwPartCode {
  FW_PART_BOOT0 = 1,
  FW_PART_ENV = 2,
  FW_PART_LOGO = 4,
  FW_PART_UBOOT = 8,
  FW_PART_BOOT = 16,
  FW_PART_ROOTFS = 32,
  FW_PART_MBR = 64,
};

struct FIRMWARE_HEADER {
  char text1[16];
  char text2[16];
  FW_PART logo;
  FW_PART uboot;
  FW_PART boot;
  FW_PART rootfs;
  FW_PART boot0;
  FW_PART env;
  FW_PART mbr;
  FW_PART signature;  // the signature block
};
static_assert(sizeof(FIRMWARE_HEADER) == FW_HEADER_SIZE, "the image header is 96 bytes");
static_assert(offsetof(FIRMWARE_HEADER, logo) == 32 && offsetof(FIRMWARE_HEADER, signature) == 88,
              "the header's partition table");

struct FW_SIGNATURE {
  uint8_t magic[4];
  uint32_t keyNumber;
  uint8_t signature[FW_SIG_BYTES];
};
static_assert(sizeof(FW_SIGNATURE) == FW_SIG_SIZE, "the signature block is 72 bytes");

// The partitions in writing order, with their codes and header names.
struct FwPartEntry {
  int code;
  const char* name;
  FW_PART FIRMWARE_HEADER::*field;
};
constexpr FwPartEntry FW_PARTS[] = {
    {FW_PART_LOGO, "logo", &FIRMWARE_HEADER::logo},       {FW_PART_UBOOT, "UBoot", &FIRMWARE_HEADER::uboot},
    {FW_PART_BOOT, "boot", &FIRMWARE_HEADER::boot},       {FW_PART_ROOTFS, "rootfs", &FIRMWARE_HEADER::rootfs},
    {FW_PART_BOOT0, "boot0", &FIRMWARE_HEADER::boot0},    {FW_PART_ENV, "Env", &FIRMWARE_HEADER::env},
    {FW_PART_MBR, "MBR", &FIRMWARE_HEADER::mbr},
};
