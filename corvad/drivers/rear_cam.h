// The optional rear camera behind the AHD receiver. The driver switches
// the camera's supply, reads the receiver's video-format code of a channel
// from sysfs, decides from it whether a usable camera is connected and at
// which width, and tells the state machine when a camera is plugged in
// (APP_MSG_ID_UI_REAR_IN), pulled out (_REAR_OUT) or changes its size
// (_REAR_DIFFERENT). After such an event it disables itself until the
// application enables it again.
//
// A channel first waits up to 5 s for the receiver's first real code (boot
// wait), is ready with the first readable code, and after every power-on
// waits 8 s before it compares what it sees with what it recorded. Only
// channel 0 has a detection thread on this board; the tables hold channels
// 0 to 2, and every call refuses a channel outside them.
#pragma once
#include <atomic>
#include <cstdint>

#include "drivers/driver_base.h"
#include "gpio/bb_gpio.h"

class CRearCam : public CThreadDriver {
 public:
  static constexpr int kChannels = 3;
  static constexpr const char* kPowerNode = "/sys/devices/platform/n5/sensor_power_en";
  static constexpr int kPowerGpio = 131;  // the supply line when the node is missing
  static constexpr int kBootWaitMs = 5000;
  static constexpr int kPowerOnWaitMs = 8000;
  static constexpr uint8_t kUnreadable = 0xFF;

  CRearCam(int id, const char* name);
  ~CRearCam() override;

  void Init() override;
  // Powers the camera off and stops the thread.
  void Exit() override;

  unsigned char IsPower() { return m_power.load(); }
  // Switching on while on only logs; every switch from off restarts the
  // 8-s wait.
  void Power(bool on);
  // After a wake-up: the next check after power-on compares again.
  int WakeupRecheck();

  int IsConnect(int ch);
  void SetConnect(int ch, int v);
  int GetReady(int ch);
  void SetReady(int ch, int v);
  int GetAllReady() { return GetReady(0); }
  int GetRearStatusRaw(int ch);
  void SetRearStatusRaw(int ch, int v);
  int GetRearResolution(int ch);
  int GetDetectRearResolution(int ch);
  int IsFrontConnect() { return 1; }
  int GetFrontReady() { return 1; }
  void Set3chDetectSelect(int select) { m_select = select; }

  // One reading of the receiver: 1 when a usable camera is connected, else
  // 0; *status is the code, kUnreadable when there is none (no node, no
  // hexadecimal line, a code without picture other than 0).
  int GetHWStatus(int ch, uint8_t* status);
  // The width of a code, stored for the channel; an unknown code keeps the
  // channel's width.
  int SetRearResolution(int ch, int code);
  int SetFrontResolution(int ch, int code);
  static bool IsConnectedWidth(int width);

  // The detection thread's start for a channel and one period of it. The
  // thread calls them; a test stepping the threads by hand calls them
  // itself.
  void Begin(int ch);
  void Step(int ch);
  int PollPeriod() const { return m_pollPeriod.load(); }

 protected:
  void Thread() override;

 private:
  struct Channel {
    std::atomic<int32_t> connected{0};
    std::atomic<int32_t> raw{0};
    std::atomic<int32_t> ready{0};
    std::atomic<int32_t> bootWait{0};
    std::atomic<int32_t> powerOnWait{0};
    std::atomic<int32_t> width{-1};
    std::atomic<int32_t> decided{-1};
    std::atomic<int32_t> firstCheckDone{0};
    std::atomic<int32_t> recordedState{0};
    std::atomic<int32_t> recordedWidth{-1};
    std::atomic<int32_t> wakeupRecheck{0};
    std::atomic<int32_t> previous{0};
  };
  static bool Valid(int ch) { return ch >= 0 && ch < kChannels; }
  // A decision: the state and the width taken as connected, recorded and
  // last seen.
  static void Decide(Channel& c, int connected);
  void CheckAfterPowerOn(int ch);
  void SteadyState(int ch);

  Channel m_ch[kChannels];
  std::atomic<int> m_pollPeriod{100};
  std::atomic<uint8_t> m_power{0};
  std::atomic<int> m_select{0};
  bbGpioLine* m_gpio = nullptr;
  int m_threads = 0;
};
