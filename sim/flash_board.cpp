/*
 * Reads and steers the simulated flash through the state files under the board's root. Nothing is
 * kept in memory between calls, so an answer reflects the files at that moment. FlashAreas digests
 * just the written part of an area, while FlashBytes returns its file whole.
 */
#include "sim/flash_board.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "board/sim_flash.h"
#include "board/sim_state.h"

namespace bb::sim {

namespace st = bb::board::sim;

namespace {

std::string Hex(const unsigned char* bytes, size_t n) {
  // sodium_bin2hex ends its text with a NUL and needs room for it: 32 bytes take 65 characters, of
  // which 64 are kept.
  std::string out(2 * n + 1, '\0');
  sodium_bin2hex(&out[0], out.size(), bytes, n);
  out.pop_back();
  return out;
}

// SHA-256 of the first n bytes of a file (fewer when it is shorter).
std::string FileSha256(const std::string& path, int64_t n) {
  crypto_hash_sha256_state s;
  crypto_hash_sha256_init(&s);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  unsigned char buf[65536];
  // pread may return less than asked, so the offset moves on by what came. A file that cannot be
  // opened gives the digest of no bytes.
  for (int64_t at = 0; fd >= 0 && at < n;) {
    ssize_t got = ::pread(fd, buf, static_cast<size_t>(std::min<int64_t>(n - at, sizeof buf)), at);
    if (got <= 0) break;
    crypto_hash_sha256_update(&s, buf, static_cast<unsigned long long>(got));
    at += got;
  }
  if (fd >= 0) ::close(fd);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&s, digest);
  return Hex(digest, sizeof digest);
}

}  // namespace

std::vector<FlashArea> FlashAreas(const Board& board) {
  std::vector<FlashArea> out;
  for (const st::NandArea& a : st::kNand) {
    FlashArea f;
    f.name = a.name;
    f.device = a.device;
    f.size = st::NandSize(board.Root(), a);
    f.written = st::NandWritten(board.Root(), a);
    f.sha256 = FileSha256(st::NandFile(board.Root(), a), f.written);
    out.push_back(f);
  }
  return out;
}

std::string FlashBytes(const Board& board, const std::string& name) {
  const st::NandArea* a = st::FindNandArea(name);
  std::string text;
  // An unknown name gives an empty text, the same as an empty file.
  if (a != nullptr) st::ReadFile(st::NandFile(board.Root(), *a), &text);
  return text;
}

int FailNextFlashWrite(Board& board, const std::string& name) {
  const st::NandArea* a = st::FindNandArea(name);
  if (a == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return st::FailNextNandWrite(board.Root(), *a);
}

int SetUserdataFreeMB(Board& board, int64_t mb) {
  // Loaded first so that the size stored beside freeMB survives the save.
  st::UserdataSpace space = st::LoadUserdataSpace(board.Root());
  space.freeMB = mb < 0 ? -1 : mb;
  return st::SaveUserdataSpace(board.Root(), space);
}

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return Hex(digest, sizeof digest);
}

}  // namespace bb::sim
