/*
 * Turns one cycle's readings and elapsed milliseconds into action bits for the driver, without
 * reading a clock or the board itself. Cycle takes a new level at intervals, filters it into a
 * ring of 20 and, once that is full, judges low voltage and DC loss from it and from a separate
 * ring of five DC samples. ACC changes are timed independently of the level ring. A rule that
 * fires sets a flag that keeps it from firing again until ReEnable or Start clears it.
 */
#include "drivers/battery_rules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>


namespace {

constexpr int kRing = 20;
constexpr int kDcRing = 5;
constexpr int kDcOutMv = 6100;        // at or below: no DC supply
constexpr int kDcRingPresent = 30504; // five samples above this sum: present
constexpr int kAdcErrorMv = 6100;     // a level below this with DC present is a bad read
constexpr int kNoiseMv = 500;
constexpr int kFillReadMs = 100;
constexpr int kMonitorReadMs = 500;
constexpr int kMonitorPeriodMs = 50;
constexpr int kLowVoltageMs = 60000;
constexpr int kAccInMs = 9000;
constexpr int kAccOutMs = 1000;
constexpr int kSupercapMs = 1000;
constexpr int kSupercapDriveMs = 99;

const char kPluses[] = "++++++++++++++++++++++++++++++++++++++++++++++++++";
const char kDashes[] = "--------------------------------------------------";

}  // namespace

int BatteryAdc2Voltage(int adc) {
  float mv;
  // The first two segments meet at 1080 counts, 9000 mV; between 1915 and 1916 the result steps
  // from 14964 to 15007.
  if (adc <= 1080) {
    mv = 6000.0f + static_cast<float>(adc - 630) * 100.0f / 15.0f;
  } else if (adc <= 1915) {
    mv = 9000.0f + static_cast<float>(adc - 1080) * 100.0f / 14.0f;
  } else {
    mv = 15000.0f + static_cast<float>(adc - 1915) * 100.0f / 13.5f;
  }
  return static_cast<int>(mv);
}

// For example, 20000 mV without a rear camera becomes 19500, and 12000 with one becomes 11750.
int BatteryVoltageConvert(int mV, bool rearCamConnected) {
  int v;
  if (mV >= 18000) {
    v = mV - 400;
  } else {
    v = mV - 250;
    if (v <= 99) return v < 0 ? 0 : v;
  }
  if (!rearCamConnected) v -= 100;
  return v < 0 ? 0 : v;
}

void BatteryRules::Event(const char* text) {
  log_(-1, DRV_RED "%s" DRV_END "\n", kDashes);
  log_(-1, DRV_RED "%s" DRV_END "\n", text);
  log_(-1, DRV_RED "%s" DRV_END "\n", kDashes);
}

void BatteryRules::Start(int accReading) {
  std::memset(ringAdc_, 0, sizeof ringAdc_);
  std::memset(ringMv_, 0, sizeof ringMv_);
  index_ = 0;
  full_ = false;
  DcClear();
  voltage = 0.0f;
  latestMv_ = latestAdc_ = 0;
  prev1_ = prev2_ = -1;
  lowMs_ = dcOutMs_ = dcOutSinceFirstMs_ = accMs_ = 0;
  lowFlag_ = dcFlag_ = accFlag_ = false;
  refAcc_ = accReading;
}

// prevDc_ needs no reset, since the samples that refill the ring overwrite it before it is
// compared.
void BatteryRules::DcClear() {
  std::lock_guard<std::mutex> lock(dcMutex_);
  std::memset(dcRing_, 0, sizeof dcRing_);
  dcIndex_ = 0;
  dcFull_ = false;
}

int BatteryRules::LevelRead(int adc, bool rearCamConnected, int* outAdc, int* outMv) {
  int count = adc == kUnreadable ? 0 : adc;
  int mv = BatteryAdc2Voltage(count);
  // The limit is tested on the uncorrected value. A count of 600 is 5800 mV: refused while dcRaw
  // is 1, but taken as a real level once DC is known to be out.
  if (count > 0 && (mv >= kAdcErrorMv || dcRaw == 0)) {
    mv = BatteryVoltageConvert(mv, rearCamConnected);
    if (outAdc != nullptr) *outAdc = count;
    if (outMv != nullptr) *outMv = mv;
    return mv;
  }
  log_(0, "====================== Battery ADC error(ADC:%d,VOLT:%d,DC:%d) ======================\n", count, mv,
      dcRaw.load());
  if (outAdc != nullptr) *outAdc = 0;
  if (outMv != nullptr) *outMv = 0;
  return 0;
}

int BatteryRules::DcSample(int adc, int mode, int acc, bool rearCamConnected) {
  // A sample that cannot be read says nothing about the supply: it counts
  // as present, so a failing ADC does not cut the board.
  if (adc == kUnreadable || adc < 0) return 1;
  int mv = BatteryVoltageConvert(BatteryAdc2Voltage(adc), rearCamConnected);
  std::lock_guard<std::mutex> lock(dcMutex_);
  if (mv <= kDcOutMv) {
    log_(3, "DC Out detect(%d,%d).(acc:%d, adc:%d, voltage:%d mV)\n", mode, dcIndex_, acc, adc, mv);
  }
  dcRing_[dcIndex_] = mv;
  if (++dcIndex_ >= kDcRing) dcIndex_ = 0;
  if (!dcFull_) {
    if (dcIndex_ == 0) dcFull_ = true;  // decisions from the sixth sample on
    prevDc_ = mv;
    return 1;
  }
  // While driving with ACC off, two low samples in a row are enough, without waiting for the
  // ring's sum. The cast turns a prevDc_ of -1 into a huge number, so it does not pass as low.
  if (mode == 0 && acc == 0 && static_cast<unsigned>(prevDc_) <= kDcOutMv && mv <= kDcOutMv) {
    log_(3, "Drive Quick DC Out checked.(adc:%d, voltage:(%d mV, %d mV)\n", adc, prevDc_, mv);
    prevDc_ = mv;
    return 0;
  }
  int sum = 0;
  for (int v : dcRing_) sum += v;
  prevDc_ = mv;
  // If 11650 mV drops to 1450, the sums run 48050, 37850, 27650, so the third low sample decides
  // that DC is out.
  if (sum > kDcRingPresent) return 1;
  log_(3, "DC Out checked.(adc:%d, average voltage:%d mV)\n", adc, sum / 1000);
  return 0;
}

void BatteryRules::ReEnable() {
  log_(0, "Battery Re-Enable(voltype:%d, dc:%d, acc:%d)\n", voltageType.load(), 1, accDecision.load());
  reEnabled = 1;
  accMonitor = 1;
  index_ = 0;
  full_ = false;
  dcDecision = 1;
  dcRaw = 1;
  accRaw = accDecision.load();
  // The reference is the last decision, not the current input, so an ACC change that came while
  // disabled is still noticed and timed from zero.
  refAcc_ = accDecision;
  lowMs_ = dcOutMs_ = dcOutSinceFirstMs_ = accMs_ = 0;
  lowFlag_ = dcFlag_ = accFlag_ = false;
}

void BatteryRules::ReadLevel(const Readings& in) {
  int adc = 0;
  int mv = 0;
  LevelRead(in.adc, in.rearCamConnected, &adc, &mv);
  // A refused read keeps the last good level, which Filter then goes on storing.
  if (adc > 0) {
    latestAdc_ = adc;
    latestMv_ = mv;
  }
}

void BatteryRules::Filter() {
  // Runs every cycle, so one reading is stored repeatedly until the next. A step from 12000 to
  // 14000 mV is refused twice, against means of 12000 and 13000, and accepted on the third cycle.
  // Zero is stored only after two earlier zeros.
  bool accept = (latestMv_ == 0 && prev1_ == 0 && prev2_ == 0) ||
                (latestMv_ > 0 && std::abs(latestMv_ - (prev1_ + prev2_) / 2) <= kNoiseMv);
  if (accept) {
    ringAdc_[index_] = latestAdc_;
    ringMv_[index_] = latestMv_;
    ++index_;
  } else {
    log_(3, "Battery Noise Detect : %d -> %d -> %d\n", prev2_, prev1_, latestMv_);
  }
  prev2_ = prev1_;
  prev1_ = latestMv_;
}

unsigned BatteryRules::FullRingRules(const Readings& in, int ms) {
  unsigned act = 0;
  int sum = 0;
  for (int a : ringAdc_) sum += a;
  avgAdc_ = sum / kRing;
  // The counts are averaged first and the mean is converted once, with the camera state of this
  // cycle.
  avgMv_ = BatteryVoltageConvert(BatteryAdc2Voltage(avgAdc_), in.rearCamConnected);
  float volts = static_cast<float>(avgMv_) / 1000.0f;
  voltage = volts;

  // Low voltage: only while parked (enabled with ACC off).
  if (lowVoltageEvent > 0 && refAcc_ == 0 && !AnyEvent()) {
    float limit = lowLimit;
    if (limit > 0.0f && volts <= limit) {
      if (lowMs_ == 0) {
        log_(-1, "%s\n", kPluses);
        log_(-1, "[EVENT] Low Voltage Detected : %02.1f\n", volts);
        log_(-1, "%s\n", kPluses);
      }
      lowMs_ += ms;
      // The time must pass 60000 ms: with 50-ms cycles the 1201st low cycle fires. One average
      // above the limit starts the count again.
      if (lowMs_ > kLowVoltageMs) {
        lowFlag_ = true;
        char text[64];
        std::snprintf(text, sizeof text, "[EVENT] Low Voltage : %02.1f", volts);
        Event(text);
        act |= kPostLowVoltage | kDisable;
      }
    } else {
      lowMs_ = 0;
    }
  }

  if (!lowFlag_ && !dcFlag_) {
    if (DcSample(in.adc, recordMode, accRaw, in.rearCamConnected) != 0) {
      if (dcRaw == 0) {
        if (supercapFull_) {
          log_(0, "[[[ Supercap is discharged. Try to charge again.(charge time:%d msec, full:%d) ]]]\n", supercapMs_,
              supercapFull_ ? 1 : 0);
        }
        // When DC returns the supercap counts as empty, and Cycle times its charge from zero.
        supercapMs_ = 0;
        supercapFull_ = false;
      }
      dcDecision = 1;
      dcRaw = 1;
      dcOutMs_ = 0;
    } else {
      dcRaw = 0;
      // The first cycle without DC counts as 0, so 50-ms cycles give 0, 50, 100 and a charged
      // board that is driving fires on the third. Without a charge, or in mode 1, the first one
      // fires.
      dcOutSinceFirstMs_ = dcOutMs_ == 0 ? 0 : dcOutSinceFirstMs_ + ms;
      dcOutMs_ += ms;
      int mode = recordMode;
      // With its supercap charged the board rides out a short dip while
      // driving.
      bool fire = !supercapFull_ || mode == 1 || (mode == 0 && dcOutSinceFirstMs_ > kSupercapDriveMs);
      if (fire) {
        if (in.rearCamPowered) {
          log_(-1, "%s\n", kDashes);
          log_(-1, " DC OUT. Rear Camera Power Off. \n");
          log_(-1, "%s\n", kDashes);
          act |= kRearCamOff;
        }
        dcDecision = 0;
        char text[96];
        std::snprintf(text, sizeof text, "[EVENT] DC - OUT(%s). %02.1fV, Charge(%d)", mode == 0 ? "DRIVE" : "PARK",
                      volts, supercapFull_ ? 1 : 0);
        Event(text);
        dcFlag_ = true;
        act |= kPostDcOut | kDisable;
      }
    }
  }
  return act;
}

unsigned BatteryRules::AccRule(const Readings& in, int ms) {
  unsigned act = 0;
  int r = in.acc;
  // A return to the reference state clears the timer, so only an unbroken change counts.
  if (r == refAcc_) {
    accMs_ = 0;
  } else if (r != 0) {
    // Asked for at the first differing reading, before the 9 seconds are up and even with another
    // event pending, and repeated until the camera has power.
    if (in.rearCamExists && !in.rearCamPowered) {
      log_(-1, "%s\n", kDashes);
      log_(-1, " ACC IN. Park To Drive. Rear Camera Power On. \n");
      log_(-1, "%s\n", kDashes);
      act |= kRearCamOn;
    }
    if (!AnyEvent()) {
      accMs_ += ms;
      // With 50-ms cycles ACC on needs 181 cycles and ACC off 21. refAcc_ stays as it was;
      // kAccDisable stops further calls and ReEnable takes over the new decision.
      if (accMs_ > kAccInMs) {
        accDecision = 1;
        Event("[EVENT] ACC - IN ");
        accFlag_ = true;
        act |= kPostAccIn | kAccDisable;
      }
    }
  } else if (!AnyEvent()) {
    accMs_ += ms;
    if (accMs_ > kAccOutMs) {
      accFlag_ = true;
      accDecision = 0;
      Event("[EVENT] ACC - OUT");
      act |= kPostAccOut | kAccDisable;
    }
  }
  accRaw = r;
  return act;
}

unsigned BatteryRules::Cycle(const Readings& in, int ms, bool enabled) {
  // Counts in disabled cycles too, and stops at 1000 ms until a return of DC sets it back to 0.
  if (supercapMs_ < kSupercapMs) {
    supercapMs_ += ms;
    if (supercapMs_ >= kSupercapMs) {
      supercapFull_ = true;
      log_(0, "[[[ Supercap is fully charged.(charge time:%d msec, full:%d) ]]]\n", supercapMs_, 1);
    }
  }
  if (!enabled) {
    // Makes the next enabled cycle run ReEnable, which drops timers and flags from before the
    // pause.
    reEnabled = 0;
    return 0;
  }
  if (reEnabled == 0) ReEnable();

  if (!full_) {
    fillReadMs_ += ms;
    if (fillReadMs_ >= kFillReadMs) {
      fillReadMs_ = 0;
      ReadLevel(in);
    }
  } else {
    period = kMonitorPeriodMs;
    monitorReadMs += ms;
    if (monitorReadMs >= kMonitorReadMs) {
      monitorReadMs = 0;
      if (monitor != 0) {
        ReadLevel(in);
        log_(4, "Battery update adc:%d, volt:%d\n", latestAdc_, latestMv_);
      } else {
        log_(4, "Battery monitor disable:%d\n", monitor.load());
      }
    }
  }
  // Must come before Filter, which writes at index_ and may leave it at 20, one past the ring's
  // end. The ring therefore counts as full one cycle after the twentieth value is stored.
  if (index_ >= kRing) {
    index_ = 0;
    full_ = true;
  }
  Filter();

  unsigned act = 0;
  if (full_) act |= FullRingRules(in, ms);
  // Not tied to full_, so ACC is also watched while the ring fills.
  if (accMonitor != 0) act |= AccRule(in, ms);

  if (log_.On(3)) {
    float v = voltage;
    log_(3,
        "type=%d(C:%d,Idx:%d),ADC=%d(%d),Volt=%d(%d)mV, %02.1f(%02.1f)/%d(%d) ACC-%d/%d/%d, DC-%d/%d/%d, LV "
        "enable:%d\n",
        voltageType.load(), 1, 0, latestAdc_, avgAdc_, latestMv_, avgMv_, v, v, lowMs_, lowFlag_ ? 1 : 0, in.acc,
        accMs_, accFlag_ ? 1 : 0, 1, dcOutMs_, dcFlag_ ? 1 : 0, lowVoltageEvent.load());
  }
  return act;
}
