// Accelerometer models. The bank holds the chip's registers; 0xF8-0xFF (no
// chip here has registers there) keep the monotonic time at which the
// motion interrupt was armed, hidden from the bus.
#include "chips/accel_chip.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "chips/accel_input.h"
#include "chips/i2c_chip.h"

namespace bb::sim {

namespace {

// x = chip Z, y = chip X, z = chip Y
#define BB_ZXY {1, 2, 0}
// x = chip Z, y = chip Y, z = chip X
#define BB_ZYX {2, 1, 0}

const std::vector<AccelChipSpec> kSpecs = {
    {"da280s", 0x27, 0x01, 0x13, 0x02, false, BB_ZYX},
    {"bma253", 0x18, 0x00, 0xFA, 0x02, false, BB_ZXY},
    {"mc3416p", 0x4C, 0x18, 0xA0, 0x0D, false, BB_ZXY},
    {"da280", 0x26, 0x01, 0x13, 0x02, false, BB_ZYX},
    {"bma250e", 0x18, 0x00, 0xF9, 0x02, false, BB_ZXY},
    {"adxl345", 0x53, 0x00, 0xE5, 0x32, true, BB_ZXY},
};

#undef BB_ZXY
#undef BB_ZYX

constexpr uint8_t kArmedAt = 0xF8;  // 8 bytes, little endian; 0 = not armed

// How a chip family arms its motion interrupt for suspend and reports it.
struct WakeLogic {
  uint8_t causeRegister;
  uint8_t causeValue;
  bool clearOnRead;
  // The bank is armed when every (register & mask) is nonzero.
  uint8_t armRegister[2];
  uint8_t armMask[2];
  // Writing value (all bits of it) to this register clears the latched cause.
  uint8_t resetRegister;
  uint8_t resetValue;
};

// DA280: active interrupt on x, y, z (0x16) mapped to INT1 (0x19); the
// cause is the active flag in 0x09; 0x80 to 0x20 resets the latch.
const WakeLogic kDa280Wake = {0x09, 0x04, false, {0x16, 0x19}, {0x07, 0x04}, 0x20, 0x80};
// BMA253: high-g on x, y, z (0x17) mapped to INT1 (0x19); the cause is the
// high-g flag in 0x09; 0x80 to 0x21 resets the latch.
const WakeLogic kBma253Wake = {0x09, 0x02, false, {0x17, 0x19}, {0x07, 0x02}, 0x21, 0x80};
// MC3416P: any-motion interrupt enabled in 0x06; the cause is reported in
// 0x14 and cleared by reading it.
const WakeLogic kMc3416pWake = {0x14, 0x04, true, {0x06, 0x06}, {0x04, 0x04}, 0, 0};

int64_t LoadArmedAt(const uint8_t* bank) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | bank[kArmedAt + i];
  return static_cast<int64_t>(v);
}

void StoreArmedAt(uint8_t* bank, int64_t t) {
  uint64_t v = static_cast<uint64_t>(t);
  for (int i = 0; i < 8; ++i) bank[kArmedAt + i] = static_cast<uint8_t>(v >> (8 * i));
}

class AccelChip : public I2cChip {
 public:
  AccelChip(const AccelChipSpec& spec, const WakeLogic* wake) : spec_(spec), wake_(wake) {
    writable_.reset(spec_.idRegister);
    for (int r = kArmedAt; r < 256; ++r) {
      readable_.reset(r);
      writable_.reset(r);
    }
  }

 protected:
  void BeforeRead(uint8_t* bank, uint8_t reg, int count, const ChipContext& ctx) override {
    int64_t now = MonotonicUs();
    int data = spec_.dataRegister;
    if (Overlaps(reg, count, data, 6)) {
      double g[3];
      AccelAt(LoadAccelInput(ctx.root), now, g);
      for (int chipAxis = 0; chipAxis < 3; ++chipAxis) {
        int c = AccelCounts(g[spec_.driverAxisOf[chipAxis]]);
        unsigned u = static_cast<unsigned>(c) & 0x3FF;
        uint8_t lo, hi;
        if (spec_.adxlEncoding) {
          lo = static_cast<uint8_t>(u & 0xFF);
          hi = static_cast<uint8_t>((c >> 8) & 0xFF);  // full-resolution sign extension
        } else {
          lo = static_cast<uint8_t>((u & 3) << 6);
          hi = static_cast<uint8_t>(u >> 2);
        }
        bank[data + 2 * chipAxis] = lo;
        bank[data + 2 * chipAxis + 1] = hi;
      }
    }
    if (wake_ != nullptr && Overlaps(reg, count, wake_->causeRegister, 1)) {
      int64_t armed = LoadArmedAt(bank);
      if (armed != 0) {
        AccelInput in = LoadAccelInput(ctx.root);
        if (in.shakeAxis >= 0 && in.shakeStartUs >= armed && in.shakeStartUs <= now) {
          bank[wake_->causeRegister] |= wake_->causeValue;
        }
      }
      reportCause_ = true;
    }
  }

  void AfterWrite(uint8_t* bank, uint8_t reg, int count, const ChipContext& ctx) override {
    // A soft reset (0xB6 to 0x14) of the Bosch chips: every register back
    // to 0 except the chip's ID.
    bool bosch = spec_.idValue == 0xFA || spec_.idValue == 0xF9;
    if (bosch && Overlaps(reg, count, 0x14, 1) && bank[0x14] == 0xB6) {
      uint8_t id = bank[spec_.idRegister];
      std::memset(bank, 0, kArmedAt + 8);
      bank[spec_.idRegister] = id;
      return;
    }
    if (wake_ == nullptr) return;
    if (wake_->resetValue != 0 && Overlaps(reg, count, wake_->resetRegister, 1) &&
        (bank[wake_->resetRegister] & wake_->resetValue) == wake_->resetValue) {
      bank[wake_->causeRegister] &= static_cast<uint8_t>(~wake_->causeValue);
    }
    bool armed = (bank[wake_->armRegister[0]] & wake_->armMask[0]) != 0 &&
                 (bank[wake_->armRegister[1]] & wake_->armMask[1]) != 0;
    if (!armed) {
      StoreArmedAt(bank, 0);
    } else if (LoadArmedAt(bank) == 0) {
      StoreArmedAt(bank, MonotonicUs());
    }
  }

 public:
  bool Transfer(uint8_t* bank, struct i2c_msg* msgs, int count, const ChipContext& ctx) override {
    reportCause_ = false;
    bool ok = I2cChip::Transfer(bank, msgs, count, ctx);
    if (ok && reportCause_ && wake_ != nullptr && wake_->clearOnRead) {
      bank[wake_->causeRegister] &= static_cast<uint8_t>(~wake_->causeValue);
    }
    return ok;
  }

 private:
  static bool Overlaps(int reg, int count, int first, int n) { return reg < first + n && first < reg + count; }

  const AccelChipSpec& spec_;
  const WakeLogic* wake_;
  bool reportCause_ = false;
};

template <int Index>
std::unique_ptr<I2cChip> Make() {
  const AccelChipSpec& s = kSpecs[Index];
  const WakeLogic* wake = nullptr;
  if (s.idValue == 0x13) wake = &kDa280Wake;
  if (s.idValue == 0xFA) wake = &kBma253Wake;
  if (s.idValue == 0xA0) wake = &kMc3416pWake;
  return std::make_unique<AccelChip>(s, wake);
}

}  // namespace

const std::vector<AccelChipSpec>& AccelChips() { return kSpecs; }

const AccelChipSpec* FindAccelChip(const std::string& model) {
  for (const auto& s : kSpecs) {
    if (model == s.model) return &s;
  }
  return nullptr;
}

int AccelCounts(double g) {
  double c = std::round(g * 256.0);
  if (!(c > -512.0)) return -512;  // also NaN
  if (c > 511.0) return 511;
  return static_cast<int>(c);
}

std::unique_ptr<I2cChip> MakeDa280sChip() { return Make<0>(); }
std::unique_ptr<I2cChip> MakeBma253Chip() { return Make<1>(); }
std::unique_ptr<I2cChip> MakeMc3416pChip() { return Make<2>(); }
std::unique_ptr<I2cChip> MakeDa280Chip() { return Make<3>(); }
std::unique_ptr<I2cChip> MakeBma250eChip() { return Make<4>(); }
std::unique_ptr<I2cChip> MakeAdxl345Chip() { return Make<5>(); }

}  // namespace bb::sim
