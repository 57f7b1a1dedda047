// The controller's firmware upgrade through its ROM serial bootloader
// (0x7F to start, 0x79 acknowledges, 0x1F refuses): Get, then the image in
// 64-byte Write Memory blocks from the start of the program flash, then Go
// to that address.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "drivers/micom.h"
#include "drivers/serial_port.h"
#include "mem/bb_mem.h"
#include "timer/timer.h"

namespace {

constexpr SerialSetup kBootloaderLine = {B9600, true, false, 10};  // 8E1, 1-s read time-out
constexpr int32_t kUpgradeDoneId = 329;                            // APP_MSG_ID_UI_MICOM_UPGRADE_DONE

constexpr uint8_t kSync = 0x7F;
constexpr uint8_t kAck = 0x79;
constexpr uint8_t kNack = 0x1F;
// Limits the wait for one answer, not the session; enter restarts the clock at each state.
constexpr uint64_t kAnswerLimitMs = 20000;
constexpr size_t kGetAnswerMax = 1024;

// The steps whose failures are counted, and the session's states in them:
// 0-1 sync, 2-3 Get, 4-9 the image, 10-11 Go, 12-13 the go address.
enum Step { kSyncStep, kGetStep, kImageStep, kGoStep, kGoAddressStep, kSteps };
const char* const kStepNames[kSteps] = {"sync", "get command", "write memory", "go command", "go address"};

// The bounds mirror the case numbers in RunBootloader. A state added there without a change here
// would be charged to the wrong failure counter.
Step StepOf(int state) {
  if (state <= 1) return kSyncStep;
  if (state <= 3) return kGetStep;
  if (state <= 9) return kImageStep;
  if (state <= 11) return kGoStep;
  return kGoAddressStep;
}

// The seed lets a byte outside the array join the checksum, as the length byte of a data block
// does.
uint8_t XorOf(const uint8_t* bytes, size_t n, uint8_t seed) {
  for (size_t i = 0; i < n; ++i) seed ^= bytes[i];
  return seed;
}

// A serial write may take only part of the buffer, so the rest is offered again. A result of 0
// counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, const uint8_t* bytes, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, bytes + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

// An address as the bootloader takes it: four bytes, most significant
// first, and their XOR.
void AddressBytes(uint32_t address, uint8_t out[5]) {
  // 0x8900 becomes 00 00 89 00 with the check byte 89.
  out[0] = static_cast<uint8_t>(address >> 24);
  out[1] = static_cast<uint8_t>(address >> 16);
  out[2] = static_cast<uint8_t>(address >> 8);
  out[3] = static_cast<uint8_t>(address);
  out[4] = XorOf(out, 4, 0);
}

}  // namespace

void* CMicom::ThreadUpgradeMain(void* self) {
  static_cast<CMicom*>(self)->ThreadUpgrade();
  return nullptr;
}

uint8_t* CMicom::LoadImage(const char* path, uint32_t* paddedSize) {
  const std::string file = bb::board::Path(path);
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) {
    DrvDebug("[UPGRADE Error] %s firmware file stat error:%d(%s)\n", path, errno, std::strerror(errno));
    return nullptr;
  }
  // Checked before anything is sent: a larger image would be written past
  // the end of the controller's flash.
  if (st.st_size <= 0 || st.st_size > static_cast<off_t>(kFlashWindow)) {
    DrvDebug(-1, "[UPGRADE Error] %s firmware file size error:%lld (1 to %u bytes)\n", path,
             static_cast<long long>(st.st_size), kFlashWindow);
    return nullptr;
  }
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    DrvDebug("[UPGRADE Error] %s firmware file open error:%d(%s)\n", path, errno, std::strerror(errno));
    return nullptr;
  }
  const uint32_t size = static_cast<uint32_t>(st.st_size);
  // Rounds up to whole blocks: 100 bytes become 163 / 64 * 64 = 128. The flash window of 0x7700
  // bytes is exactly 476 blocks, so rounding cannot push an accepted image past its end.
  const uint32_t padded = (size + kBlockSize - 1) / kBlockSize * kBlockSize;
  auto* image = static_cast<uint8_t*>(bbMemAlloc(padded));
  uint32_t got = 0;
  // A failed allocation skips the read and leaves got at 0. As size is at least 1, the comparison
  // below reports it like a short read.
  if (image != nullptr) {
    std::memset(image, 0, padded);
    while (got < size) {
      ssize_t n = ::read(fd, image + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<uint32_t>(n);
    }
  }
  // Saved now because close may overwrite errno before it is logged.
  int readError = errno;
  ::close(fd);
  // Also catches a file that became shorter between stat and read.
  if (got != size) {
    DrvDebug("[UPGRADE Error] %s firmware file size(%d:%d) error:%d(%s)\n", path, static_cast<int>(size),
             static_cast<int>(got), readError, std::strerror(readError));
    bbMemFree(image);
    return nullptr;
  }
  *paddedSize = padded;
  return image;
}

// A state machine that handles one state per pass, so m_upgradeRun is checked between steps. Even
// states send and odd states wait for the answer. The sending state fills in what, and the waiting
// state after it uses that text in its log lines.
int CMicom::RunBootloader(int fd, const uint8_t* image, uint32_t size) {
  int state = 0;
  // written and address move together: address is kFlashStart + written throughout, so both must
  // be reset whenever the image starts again.
  uint32_t written = 0;
  uint32_t address = kFlashStart;
  // Not reset by a success, so each step's count covers the whole session. Three refused blocks
  // anywhere in the image are tolerated and the fourth ends the upgrade.
  int failures[kSteps] = {};
  uint64_t waitSince = 0;
  uint8_t answer[kGetAnswerMax];
  size_t got = 0;
  char what[48];

  auto enter = [&](int next) {
    state = next;
    waitSince = Clock_GetSystemElapseMSEC();
    got = 0;
  };
  // Counts a failure of the current step; false once it failed too often.
  auto failed = [&](int next, bool flush, bool restartImage) {
    // Read before enter changes the state, so the failure is charged to the step that failed and
    // not to the one it returns to.
    Step step = StepOf(state);
    if (++failures[step] > kBootloaderRetries) {
      DrvDebug(-1, "[UPGRADE Error] %s failed %d times. upgrade stop.\n", kStepNames[step], failures[step]);
      return false;
    }
    // Drops bytes still under way, so a late answer is not taken for the reply to the next
    // attempt.
    if (flush) ::tcflush(fd, TCIOFLUSH);
    if (restartImage) {
      written = 0;
      address = kFlashStart;
    }
    enter(next);
    return true;
  };
  auto send = [&](const uint8_t* bytes, size_t n, int next, int onError) {
    if (WriteAll(fd, bytes, n)) {
      enter(next);  // the answer's wait counts from here
      DrvDebug("[UPGRADE] %s send ok\n", what);
      return true;
    }
    DrvDebug("[UPGRADE] %s send error:%d(%s)\n", what, errno, std::strerror(errno));
    // A failed write neither flushes nor rewinds the image. Inside a block it returns to state 4,
    // which sends the same block again from its write command.
    return failed(onError, false, false);
  };
  // 1 acknowledged, 0 nothing yet, -1 refused or too late (logged).
  auto awaitAck = [&]() {
    uint8_t b = 0;
    ssize_t n = ::read(fd, &b, 1);
    if (n == 1 && b == kAck) {
      DrvDebug("[UPGRADE] %s ack receive ok\n", what);
      return 1;
    }
    if (n == 1) {
      DrvDebug("[UPGRADE] %s ack receive %s error(%x)\n", what, b == kNack ? "NACK" : "unknown", b);
      return -1;
    }
    // A read that returns nothing, or an error, counts as silence until the limit has passed. The
    // caller stays in its state and reads again on the next pass.
    if (Clock_GetSystemElapseMSEC() - waitSince > kAnswerLimitMs) {
      DrvDebug("[UPGRADE] %s ack receive Time-out error\n", what);
      return -1;
    }
    return 0;
  };

  while (m_upgradeRun.load() != 0) {
    if (SleepWhile(m_upgradeStep, m_upgradeRun) == 0) break;
    bool going = true;
    int ack;
    switch (state) {
      case 0: {
        std::snprintf(what, sizeof what, "master id");
        const uint8_t b[] = {kSync};
        going = send(b, sizeof b, 1, 0);
        break;
      }
      case 1:
        if ((ack = awaitAck()) > 0) enter(2);
        else if (ack < 0) going = failed(0, true, false);
        break;
      case 2: {
        std::snprintf(what, sizeof what, "get command");
        // Commands go out as a code followed by its complement: 00 FF here, 31 CE for writing and
        // 21 DE for Go.
        const uint8_t b[] = {0x00, 0xFF};
        going = send(b, sizeof b, 3, 2);
        break;
      }
      case 3: {
        // The answer is read whole (its second byte gives its length), so
        // none of it is taken for the answer to the next command.
        ssize_t n = ::read(fd, answer + got, sizeof answer - got);
        if (n > 0) got += static_cast<size_t>(n);
        if (got > 0 && answer[0] != kAck) {
          DrvDebug("[UPGRADE] get command ack receive %s error(%x)\n", answer[0] == kNack ? "NACK" : "unknown",
                   answer[0]);
          going = failed(2, true, false);
        } else if (got >= 2 && got >= static_cast<size_t>(answer[1]) + 4) {
          uint8_t c[5] = {};
          // Takes at most five command codes for the log and stops before the closing
          // acknowledgement; missing ones stay 0.
          for (size_t i = 0; i < 5 && 3 + i < got - 1; ++i) c[i] = answer[3 + i];
          DrvDebug("[UPGRADE] get command ack receive ok - length:%d, num:%x, version:%x, cmd:%x %x %x %x %x, "
                   "ack:%x\n",
                   static_cast<int>(got), answer[1], answer[2], c[0], c[1], c[2], c[3], c[4], answer[got - 1]);
          written = 0;
          address = kFlashStart;
          enter(4);
        } else if (Clock_GetSystemElapseMSEC() - waitSince > kAnswerLimitMs) {
          DrvDebug("[UPGRADE] get command ack receive Time-out error\n");
          going = failed(2, true, false);
        }
        break;
      }
      case 4: {
        std::snprintf(what, sizeof what, "write command");
        const uint8_t b[] = {0x31, 0xCE};
        going = send(b, sizeof b, 5, 4);
        break;
      }
      case 6: {
        std::snprintf(what, sizeof what, "write address(%x) command", address);
        uint8_t b[5];
        AddressBytes(address, b);
        going = send(b, sizeof b, 7, 4);
        break;
      }
      case 8: {
        std::snprintf(what, sizeof what, "write data(%x)", address);
        uint8_t b[2 + kBlockSize];
        // The length byte holds the count less one, 63 for 64 bytes, and the XOR covers it along
        // with the data. The copy takes a full block each time, which relies on LoadImage having
        // padded the image.
        b[0] = kBlockSize - 1;
        std::memcpy(b + 1, image + written, kBlockSize);
        b[1 + kBlockSize] = XorOf(b + 1, kBlockSize, b[0]);
        going = send(b, sizeof b, 9, 4);
        break;
      }
      case 5:
      case 7:
      case 9:
        // One handler serves the three acknowledgements of a block, for command, address and data.
        // Only the last one, state 9, advances the image.
        if ((ack = awaitAck()) < 0) {
          // A refused or lost block starts the image again.
          going = failed(4, true, true);
        } else if (ack > 0 && state != 9) {
          enter(state + 1);
        } else if (ack > 0) {
          written += kBlockSize;
          address += kBlockSize;
          DrvDebug("[UPGRADE] write data ack receive ok %d/%d\n", static_cast<int>(written), static_cast<int>(size));
          // A padded size of 128 returns to state 4 once, for the block at 0x8940, and moves on to
          // Go when written reaches 128.
          if (written < size) {
            enter(4);
          } else {
            DrvDebug("[UPGRADE] write complete.\n");
            enter(10);
          }
        }
        break;
      case 10: {
        std::snprintf(what, sizeof what, "go command");
        const uint8_t b[] = {0x21, 0xDE};
        going = send(b, sizeof b, 11, 10);
        break;
      }
      case 11:
        if ((ack = awaitAck()) > 0) enter(12);
        else if (ack < 0) going = failed(10, true, false);
        break;
      case 12: {
        std::snprintf(what, sizeof what, "go address");
        uint8_t b[5];
        // Uses the start of the flash, since address now points just past the image.
        AddressBytes(kFlashStart, b);
        // The address belongs to the Go command, so a failed write goes back to state 10 and sends
        // the command again first.
        going = send(b, sizeof b, 13, 10);
        break;
      }
      case 13:
        if ((ack = awaitAck()) > 0) {
          DrvDebug("[UPGRADE] UPGRADE COMPLETE. OK\n");
          m_upgradeRun = 0;
          ClearUpgradeMode();
          return 1;
        }
        // A refused go address restarts at the sync byte, and the image is then written again in
        // full, because state 3 resets the position. The failure still counts against the go
        // address step.
        if (ack < 0) going = failed(0, true, false);
        break;
    }
    if (!going) return -1;
  }
  // Reached when m_upgradeRun dropped to 0 from outside, which the caller tells apart from a
  // session that was given up.
  return 0;
}

void CMicom::ThreadUpgrade() {
  char path[sizeof m_firmwarePath];
  {
    // Works on a copy, so a MicomUpgrade call during the session cannot change which file is
    // flashed and then deleted.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    std::memcpy(path, m_firmwarePath, sizeof path);
  }
  // The command thread closed its descriptor before this thread was created, so the port is
  // reopened here with the bootloader's parity.
  int fd = OpenSerialLine(kDevice, kBootloaderLine);
  uint8_t* image = nullptr;
  uint32_t size = 0;
  if (fd < 0) {
    DrvDebug("[UPGRADE] device open failed. (%s)\n", kDevice);
  } else {
    image = LoadImage(path, &size);
  }
  // Stays -1 when the port or the image could not be opened, so those cases end like a session
  // that was given up.
  int result = -1;
  if (image != nullptr) {
    DrvDebug("[UPGRADE] %s firmware file open. size:%d\n", path, static_cast<int>(size));
    DrvDebug("start Upgrade Thread - %d\n", fd);
    result = RunBootloader(fd, image, size);
    bbMemFree(image);
  }
  if (fd >= 0) ::close(fd);
  if (result < 0) {
    // The image stays for another try, and the application hears nothing.
    m_upgradeRun = 0;
    Init();
    DrvDebug("end Upgrade Thread\n");
    return;
  }
  // Only a completed flash deletes the image; a session stopped midway returns 0 and keeps the
  // file.
  if (result > 0) {
    if (::unlink(bb::board::Path(path).c_str()) == 0) {
      DrvDebug("[UPGRADE] %s file delete success.\n", path);
    } else {
      DrvDebug("[UPGRADE Error] %s file delete error:%d(%s)\n", path, errno, std::strerror(errno));
    }
    bb::board::Sync();
  }
  DrvDebug("[UPGRADE] Complete.\n");
  Init();
  DrvUiCommand(kUpgradeDoneId);
  DrvDebug("end Upgrade Thread\n");
}
