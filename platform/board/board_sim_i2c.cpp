// Simulated back end: I2C transfers are answered by the chip models of the
// board's register files.
#include <fcntl.h>
#include <linux/i2c.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/board.h"
#include "board/board_sim_internal.h"
#include "board/sim_state.h"
#include "chips/i2c_chip.h"

namespace bb::board {

namespace {

// Answers I2C transfers from files below the board root. A request is checked as a whole, split
// into runs of neighbouring messages with the same address, and each run goes to a chip model that
// works on a 256-byte register bank read from that address's file. The bank is written back only
// when the model changed it, and data writes are journaled after that. A failing run ends the
// transfer with -1, while the runs before it have already taken effect.
constexpr int kMaxMessages = 42;  // the kernel's limit for one I2C_RDWR

// Bus 1, address 0x50 and "reg" give /i2c/i2c-1/50.reg below the simulation folder.
std::string ChipFile(int bus, int addr, const char* ext) {
  char name[64];
  std::snprintf(name, sizeof name, "/i2c/i2c-%d/%02x.%s", bus, addr, ext);
  return sim::SimDir(Root()) + name;
}

// One run of messages to the same address.
int TransferToChip(int bus, struct i2c_msg* msgs, int count) {
  int addr = msgs[0].addr;
  std::string regPath = ChipFile(bus, addr, "reg");
  int fd = ::open(regPath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    errno = EREMOTEIO;  // nothing at that address acknowledges
    return -1;
  }
  std::string model = "regfile";
  std::string text;
  if (sim::ReadFile(ChipFile(bus, addr, "model"), &text)) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (!text.empty()) model = text;
  }
  auto chip = bb::sim::CreateChip(model);
  if (!chip) {
    BB_LOG(detail::BoardLog(), -1, "i2c-%d 0x%02x: unknown chip model %s\n", bus, addr, model.c_str());
    ::close(fd);
    errno = EREMOTEIO;
    return -1;
  }
  // The lock is held from before the read until the close, so two transfers cannot both start from
  // the old bank and lose one's changes. A signal only restarts the wait.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  uint8_t bank[256];
  std::memset(bank, 0, sizeof bank);
  ssize_t got = ::pread(fd, bank, sizeof bank, 0);
  (void)got;
  uint8_t before[256];
  std::memcpy(before, bank, sizeof bank);
  bb::sim::ChipContext ctx{Root(), bus, addr};
  bool ok = chip->Transfer(bank, msgs, count, ctx);
  if (ok && std::memcmp(before, bank, sizeof bank) != 0) {
    ok = ::pwrite(fd, bank, sizeof bank, 0) == static_cast<ssize_t>(sizeof bank);
  }
  ::close(fd);
  if (!ok) {
    errno = EREMOTEIO;
    return -1;
  }
  // A lone write of 10 ff to 0x50 on bus 1 is journaled as "1 0x50 w 10 ff".
  for (int i = 0; i < count; ++i) {
    // Writes that carry data; the register pointer of a read is no write.
    if ((msgs[i].flags & I2C_M_RD) || (i + 1 < count && (msgs[i + 1].flags & I2C_M_RD))) continue;
    char head[32];
    std::snprintf(head, sizeof head, "%d 0x%02x w", bus, addr);
    std::string line = head;
    for (int k = 0; k < msgs[i].len; ++k) {
      // Holds a blank, two hex digits and the terminator.
      char b[4];
      std::snprintf(b, sizeof b, " %02x", msgs[i].buf[k]);
      line += b;
    }
    sim::Journal(Root(), "i2c", line);
  }
  return 0;
}

}  // namespace

int I2cTransfer(int bus, struct i2c_msg* msgs, int count) {
  if (msgs == nullptr || count <= 0 || count > kMaxMessages) {
    errno = EINVAL;
    return -1;
  }
  struct stat st;
  if (::stat(Path("/dev/i2c-" + std::to_string(bus)).c_str(), &st) != 0) return -1;
  for (int i = 0; i < count; ++i) {
    if ((msgs[i].flags & I2C_M_TEN) || msgs[i].addr > 0x7f || (msgs[i].len > 0 && msgs[i].buf == nullptr)) {
      errno = EINVAL;
      return -1;
    }
  }
  // Only neighbours are joined, so the addresses 50 50 51 50 make three runs and the order of the
  // messages is kept.
  int start = 0;
  while (start < count) {
    int end = start + 1;
    while (end < count && msgs[end].addr == msgs[start].addr) ++end;
    if (TransferToChip(bus, msgs + start, end - start) != 0) return -1;
    start = end;
  }
  return count;
}

}  // namespace bb::board
