/*
 * Turns requests about a board's chips into changes under its root: register banks through Board,
 * the acceleration input and the chip's clock through their own helpers. Fitting checks the model
 * name, takes off every known chip of that kind and then adds the new one. Nothing here remembers
 * which clock chip is fitted; the later calls find it by probing the bus, so they depend on at
 * most one being there.
 */
#include "sim/chip_board.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "chips/accel_chip.h"
#include "chips/accel_input.h"
#include "chips/rtc_chip.h"

namespace bb::sim {

namespace {

// One register is read as a probe; an empty result counts as no chip at that address.
bool HasChip(const Board& board, int bus, int address) {
  return !board.I2cRegisters(bus, address, 0, 1).empty();
}

// The first table entry whose time address answers wins. The pointer leads into the static chip
// table and is not owned by the caller.
const RtcChipSpec* FittedRtc(const Board& board) {
  for (const auto& spec : RtcChips()) {
    if (HasChip(board, kRtcBus, spec.timeAddress)) return &spec;
  }
  return nullptr;
}

}  // namespace

int FitAccelerometer(Board& board, const std::string& model) {
  const AccelChipSpec* spec = FindAccelChip(model);
  // The name is checked before anything is removed, so an unknown model leaves the fitted chip in
  // place.
  if (spec == nullptr && model != "none") {
    errno = EINVAL;
    return -1;
  }
  for (const auto& s : AccelChips()) {
    if (HasChip(board, kAccelBus, s.address)) board.RemoveI2cChip(kAccelBus, s.address);
  }
  if (spec == nullptr) return 0;
  std::vector<uint8_t> regs(256, 0);
  // The bank gets its ID here because the chip model drops bus writes to that register.
  regs[spec->idRegister] = spec->idValue;
  return board.AddI2cChip(kAccelBus, spec->address, spec->model, regs);
}

int SetAccel(Board& board, double x, double y, double z) {
  // A fresh input has shakeAxis -1, so saving it also drops a running shake.
  AccelInput in;
  in.rest[0] = x;
  in.rest[1] = y;
  in.rest[2] = z;
  return SaveAccelInput(board.Root(), in);
}

int Shake(Board& board, int axis, double g, int ms) {
  if (axis < 0 || axis > 2 || ms <= 0) {
    errno = EINVAL;
    return -1;
  }
  // Loading first keeps the resting values; an earlier shake is overwritten.
  AccelInput in = LoadAccelInput(board.Root());
  in.shakeAxis = axis;
  in.shakeG = g;
  in.shakeStartUs = MonotonicUs();
  // Widened before multiplying so a large ms cannot overflow int; 50 ms becomes 50000.
  in.shakeDurationUs = static_cast<int64_t>(ms) * 1000;
  return SaveAccelInput(board.Root(), in);
}

int FitRtc(Board& board, const std::string& model, int64_t seconds) {
  const RtcChipSpec* spec = FindRtcChip(model);
  if (spec == nullptr && model != "none") {
    errno = EINVAL;
    return -1;
  }
  for (const auto& s : RtcChips()) {
    // A clock chip can answer at several addresses, and each has its own bank to remove.
    for (int a : s.addresses) {
      if (HasChip(board, kRtcBus, a)) board.RemoveI2cChip(kRtcBus, a);
    }
  }
  if (spec == nullptr) return 0;
  for (int a : spec->addresses) {
    if (board.AddI2cChip(kRtcBus, a, spec->model, RtcDefaultRegisters(spec->model, a)) != 0) return -1;
  }
  return SetChipClock(board.Root(), kRtcBus, spec->timeAddress, seconds, spec->firstWeekday);
}

std::string RtcModel(const Board& board) {
  const RtcChipSpec* spec = FittedRtc(board);
  return spec != nullptr ? spec->model : "";
}

int SetRtcTime(Board& board, int64_t seconds) {
  const RtcChipSpec* spec = FittedRtc(board);
  if (spec == nullptr) {
    errno = ENODEV;
    return -1;
  }
  return SetChipClock(board.Root(), kRtcBus, spec->timeAddress, seconds, spec->firstWeekday);
}

int LoseRtcPower(Board& board) {
  const RtcChipSpec* spec = FittedRtc(board);
  if (spec == nullptr) {
    errno = ENODEV;
    return -1;
  }
  auto flag = board.I2cRegisters(kRtcBus, spec->flagAddress, spec->flagRegister, 1);
  if (flag.empty()) {
    errno = ENODEV;
    return -1;
  }
  // On the S-35390A the keep mask is 0 and the set mask 0x01, so 0x40 becomes 0x01 and the 24-hour
  // bit goes too. The DS1337 keeps its other bits and gains 0x80.
  uint8_t v = static_cast<uint8_t>((flag[0] & spec->lostKeep) | spec->lostSet);
  if (board.SetI2cRegisters(kRtcBus, spec->flagAddress, spec->flagRegister, {v}) != 0) return -1;
  return SetChipClock(board.Root(), kRtcBus, spec->timeAddress, kRtcPowerOnTime, spec->firstWeekday);
}

int64_t RtcTime(const Board& board) {
  const RtcChipSpec* spec = FittedRtc(board);
  return spec != nullptr ? ChipClockNow(board.Root(), kRtcBus, spec->timeAddress) : 0;
}

int FitDefaultChips(Board& board) {
  if (FitAccelerometer(board, "bma253") != 0) return -1;
  return FitRtc(board, "s35390a", HostRealtimeUs() / 1000000);
}

}  // namespace bb::sim
