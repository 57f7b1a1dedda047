// The supply monitor's rules as a plain step: one cycle over that cycle's
// readings and the milliseconds since the previous cycle, so the rules run
// in a test without waiting and a simulated board's time scale shortens
// their minutes. The driver's thread (battery.h) reads the board, calls
// Cycle and carries out what it answers.
//
// Words the driver's other callers read or set (voltage, decisions, raw
// states, switches, mode, ready) are atomic; the rest belongs to the thread.
#pragma once
#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>

#include "drivers/driver_base.h"

// Supply mV from an ADC count: three straight segments, the quotient in
// single precision truncated toward zero.
int BatteryAdc2Voltage(int adc);
// The board's correction of a supply reading (what the rear camera draws
// counts against it), never below 0.
int BatteryVoltageConvert(int mV, bool rearCamConnected);

class BatteryRules {
 public:
  // A supply ADC read that gave no count (gp1data missing, unreadable or
  // holding no number).
  static constexpr int kUnreadable = INT_MIN;

  // What the thread read in this cycle.
  struct Readings {
    int adc = kUnreadable;         // supply ADC count
    int acc = 1;                   // ACC input: 1 on, 0 off
    bool rearCamConnected = false; // for the correction
    bool rearCamExists = false;    // the rear-camera driver is there
    bool rearCamPowered = false;   // and has power
  };

  // What the driver does after a cycle (bits).
  enum : unsigned {
    kPostLowVoltage = 1u << 0,
    kPostDcOut = 1u << 1,
    kPostAccIn = 1u << 2,
    kPostAccOut = 1u << 3,
    kDisable = 1u << 4,     // the driver disables itself
    kAccDisable = 1u << 5,  // and stops watching ACC
    kRearCamOff = 1u << 6,
    kRearCamOn = 1u << 7,
  };

  // log: the driver whose DrvDebug prints the rules' lines (null: silent).
  explicit BatteryRules(CDriverBase* log = nullptr) : log_(log) {}

  // The thread's start: rings, voltage and rule state cleared, the noise
  // filter's previous values -1, the ACC reference from the start reading.
  void Start(int accReading);
  // One cycle of ms milliseconds; enabled is the driver's enable flag.
  unsigned Cycle(const Readings& in, int ms, bool enabled);

  // One level read of count adc: the corrected mV, or 0 with both outputs
  // 0 when it is refused (no count, or below 6100 mV while DC is believed
  // present).
  int LevelRead(int adc, bool rearCamConnected, int* outAdc, int* outMv);
  // One DC sample of count adc and its decision: 1 present, 0 out.
  int DcSample(int adc, int recordMode, int acc, bool rearCamConnected);
  // Clears the DC ring, as before a series of samples.
  void DcClear();

  // Shared words.
  std::atomic<int32_t> period{10};
  std::atomic<float> voltage{0.0f};
  std::atomic<int32_t> voltageType{12};
  std::atomic<float> lowLimit{0.0f};
  std::atomic<int32_t> lowVoltageEvent{0};
  std::atomic<int32_t> accDecision{1};
  std::atomic<int32_t> accRaw{1};
  std::atomic<int32_t> dcDecision{1};
  std::atomic<int32_t> dcRaw{1};
  std::atomic<int32_t> recordMode{0};
  std::atomic<int32_t> monitor{1};      // voltage reads of the monitoring phase
  std::atomic<int32_t> accMonitor{1};   // ACC changes watched
  std::atomic<int32_t> reEnabled{0};    // the first cycle after an enable has run
  std::atomic<int32_t> monitorReadMs{0};
  std::atomic<int32_t> monitorWindow{0};

  // For the tests and the trace.
  bool RingFull() const { return full_; }
  int LowVoltageMs() const { return lowMs_; }
  int AccMs() const { return accMs_; }
  bool SupercapFull() const { return supercapFull_; }

 private:
  void Event(const char* text);
  void ReEnable();
  void ReadLevel(const Readings& in);
  void Filter();
  unsigned FullRingRules(const Readings& in, int ms);
  unsigned AccRule(const Readings& in, int ms);
  bool AnyEvent() const { return lowFlag_ || dcFlag_ || accFlag_; }

  DriverLog log_;

  int ringAdc_[20] = {};
  int ringMv_[20] = {};
  int index_ = 0;
  bool full_ = false;
  int fillReadMs_ = 0;

  std::mutex dcMutex_;  // the DC ring: the thread and GetHWDCStatusInit
  int dcRing_[5] = {};
  int dcIndex_ = 0;
  bool dcFull_ = false;
  int prevDc_ = -1;

  int supercapMs_ = 0;
  bool supercapFull_ = false;

  int refAcc_ = 1;
  int latestMv_ = 0;
  int latestAdc_ = 0;
  int prev1_ = -1;  // the latest voltage one and two cycles ago
  int prev2_ = -1;
  int avgAdc_ = 0;
  int avgMv_ = 0;

  int lowMs_ = 0;
  bool lowFlag_ = false;
  int dcOutMs_ = 0;
  int dcOutSinceFirstMs_ = 0;
  bool dcFlag_ = false;
  int accMs_ = 0;
  bool accFlag_ = false;
};
