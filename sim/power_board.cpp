/*
 * Simulates the board's supply voltage and its wake-up from suspend. A voltage becomes an ADC
 * count by searching the supply monitor's conversion, and DescribePower applies the same
 * conversion to turn the count back into volts. A suspended program waits in its write to the
 * power state FIFO. Wake first applies the effect of the cause, such as a moved clock or a raised
 * interrupt count, and then reads the FIFO to let the program go on.
 */
#include "sim/power_board.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "board/sim_power.h"
#include "board/sim_state.h"
#include "sim/chip_board.h"
#include "sim/layout.h"

namespace bb::sim {

namespace st = bb::board::sim;

namespace {

// The supply monitor's conversion of a count (three straight segments, then
// its correction without a rear camera), the board's own copy: the
// simulator links none of corvad's code.
int CorrectedMv(int adc) {
  float mv;
  if (adc <= 1080) {
    mv = 6000.0f + static_cast<float>(adc - 630) * 100.0f / 15.0f;
  } else if (adc <= 1915) {
    mv = 9000.0f + static_cast<float>(adc - 1080) * 100.0f / 14.0f;
  } else {
    mv = 15000.0f + static_cast<float>(adc - 1915) * 100.0f / 13.5f;
  }
  // The correction takes off 350 mV below a raw 18000 mV and 500 mV from there on: count 1080
  // gives 9000, then 8650. The result therefore drops at the step: count 2319 gives 17642 and
  // count 2320 gives 17500.
  int raw = static_cast<int>(mv);
  int v = raw >= 18000 ? raw - 400 : raw - 250;
  if (raw < 18000 && v <= 99) return v < 0 ? 0 : v;
  v -= 100;
  return v < 0 ? 0 : v;
}

constexpr int kAdcMax = 4095;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Moves the board's wall clock on (the offset the seam keeps in run/).
int MoveClock(const Board& board, int64_t us) {
  return st::WriteFileAtomic(board.Root() + "/run/clock_offset_us", std::to_string(board.ClockOffsetUs() + us) + "\n");
}

int ProgrammedPeriodMs(const Board& board) {
  // Empty or non-numeric text and negative numbers all count as 0, and a timer wake-up then moves
  // the clocks by nothing.
  int ms = std::atoi(board.Node(kWakeupTimerNode).c_str());
  return ms > 0 ? ms : 0;
}

// Lets the suspended write finish: the FIFO read once its writer has
// written.
int Release(Board& board) {
  // O_NONBLOCK lets this open return at once even with no writer there, and having a reader lets a
  // writer blocked in its own open continue. The poll below then waits up to five seconds for the
  // data.
  int fd = ::open(board.Path(st::kPowerStateNode).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct pollfd p = {fd, POLLIN, 0};
  int rc = ::poll(&p, 1, 5000);
  char buf[64];
  ssize_t n = rc > 0 ? ::read(fd, buf, sizeof buf) : -1;
  ::close(fd);
  // A timeout, a failed read and a FIFO closed without data all end as EAGAIN.
  if (n <= 0) {
    errno = EAGAIN;
    return -1;
  }
  // The program is past its write once it has taken down its note.
  for (int i = 0; i < 200 && SuspendedPid(board) != 0; ++i) Sleep(5);
  return 0;
}

}  // namespace

int SupplyAdcCount(double volts) {
  // Written as a negation so that NaN gives 0 too, like zero and negative volts.
  if (!(volts > 0.0)) return 0;
  int target = static_cast<int>(std::lround(volts * 1000.0));
  int best = 0;
  int bestDiff = -1;
  // Tries every count, because the correction does not rise steadily and so has no simple inverse.
  // For 12.0 V the target is 12000: count 1549 gives 12350 raw and exactly 12000 corrected. On a
  // tie the lower count stays, and a tiny positive voltage gives count 1.
  for (int adc = 1; adc <= kAdcMax; ++adc) {
    int diff = std::abs(CorrectedMv(adc) - target);
    if (bestDiff < 0 || diff < bestDiff) {
      best = adc;
      bestDiff = diff;
    }
  }
  return best;
}

int SetSupplyVolts(Board& board, double volts) { return board.SetAdc(1, SupplyAdcCount(volts)); }

int InstallPowerState(Board& board) {
  std::string path = board.Path(st::kPowerStateNode);
  ::unlink(path.c_str());
  // mkfifo fails on an existing path, which is why the old node is removed first; the call can
  // thus be repeated.
  return ::mkfifo(path.c_str(), 0600);
}

int SuspendedPid(const Board& board) { return st::SuspendedPid(board.Root()); }

bool WaitSuspended(const Board& board, int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (SuspendedPid(board) != 0) return true;
    Sleep(10);
  }
  // The last look catches a suspend during the final sleep, and makes an ms of 0 a single check.
  return SuspendedPid(board) != 0;
}

bool ParseWakeCause(const std::string& name, WakeCause* cause) {
  static const struct {
    const char* name;
    WakeCause cause;
  } kCauses[] = {{"timer", WakeCause::kTimer},
                 {"impact", WakeCause::kImpact},
                 {"acc", WakeCause::kAcc},
                 {"acc-irq", WakeCause::kAccIrq},
                 {"dc", WakeCause::kDc}};
  for (const auto& c : kCauses) {
    if (name == c.name) {
      *cause = c.cause;
      return true;
    }
  }
  return false;
}

int Wake(Board& board, WakeCause cause) {
  if (SuspendedPid(board) == 0) {
    errno = EAGAIN;
    return -1;
  }
  int rc = 0;
  switch (cause) {
    case WakeCause::kTimer: {
      // Held in 64 bits because the microseconds can pass the range of int: 3000000 ms is
      // 3000000000 us.
      int64_t ms = ProgrammedPeriodMs(board);
      rc = MoveClock(board, ms * 1000);
      // The clock chip moves in whole seconds and only if the board has one: 90500 ms moves the
      // wall clock by 90.5 s and the chip by 90 s.
      if (rc == 0 && !RtcModel(board).empty()) rc = SetRtcTime(board, RtcTime(board) + ms / 1000);
      break;
    }
    case WakeCause::kImpact:
      // A knock the armed accelerometer latches, and its interrupt.
      rc = Shake(board, 0, 2.0, 50);
      if (rc == 0) rc = RaiseInterrupt(board, "gsensor");
      break;
    case WakeCause::kAcc:
      rc = board.SetAcc(true);
      if (rc == 0) rc = RaiseInterrupt(board, "acc");
      break;
    case WakeCause::kAccIrq: rc = RaiseInterrupt(board, "acc"); break;
    case WakeCause::kDc: rc = SetSupplyVolts(board, 0.0); break;
  }
  // If the cause could not be applied, the FIFO is not read and the program stays suspended.
  if (rc != 0) return -1;
  return Release(board);
}

int RaiseInterrupt(Board& board, const std::string& name) {
  // Held until the new text is written, so that two raises at once cannot both start from the same
  // count.
  st::BoardLock lock(board.Root());
  std::string text;
  if (!st::ReadFile(board.Path(kInterruptsNode), &text)) return -1;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    size_t colon = line.find(':');
    size_t at = line.rfind(name);
    size_t first = colon == std::string::npos ? std::string::npos : line.find_first_of("0123456789", colon);
    // The name must end the line and stand after the first count. The heading line of processor
    // names has no colon, so it never matches.
    if (first != std::string::npos && at != std::string::npos && at > first && at + name.size() == line.size()) {
      size_t last = line.find_first_not_of("0123456789", first);
      long count = std::strtol(line.c_str() + first, nullptr, 10) + 1;
      // Right-aligned in the column of the first processor, as the kernel prints it.
      std::string number = std::to_string(count);
      // The width runs from the colon to the end of the old number. In "45:   9 acc" it is 4, so
      // 10 becomes "  10" and the columns stay put. A number that fills the width gets one space
      // before it, and the line grows.
      size_t width = last - colon - 1;
      std::string field = number.size() < width ? std::string(width - number.size(), ' ') + number : " " + number;
      line = line.substr(0, colon + 1) + field + line.substr(last);
      text = text.substr(0, pos) + line + text.substr(end);
      return st::WriteFileAtomic(board.Path(kInterruptsNode), text);
    }
    pos = end + 1;
  }
  errno = ENOENT;
  return -1;
}

std::string DescribePower(const Board& board) {
  int adc = std::atoi(board.Node(AdcNode(1)).c_str());
  char line[160];
  std::snprintf(line, sizeof line, "supply: %.2f V (gp1data %d)\n", CorrectedMv(adc) / 1000.0, adc);
  std::string out = line;
  int pid = SuspendedPid(board);
  if (pid != 0) {
    std::snprintf(line, sizeof line, "power: suspended by pid %d, wake-up timer %d ms\n", pid,
                  ProgrammedPeriodMs(board));
  } else {
    std::snprintf(line, sizeof line, "power: running\n");
  }
  return out + line;
}

}  // namespace bb::sim
