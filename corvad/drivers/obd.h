// The driver of an OBD adapter (a vehicle diagnostic box) on /dev/ttyAMA1,
// speaking CR-LF text lines: it stops the adapter's broadcast, asks for its
// version and the vehicle's battery voltage, sets the adapter's power-off
// rule, selects the broadcast items and starts a broadcast every second;
// then it turns each broadcast line into the display record (speed, engine
// speed, distance, battery, pedal, brakes, lamps, steering, gear), derives
// the ACC state from the engine speed and an eco-driving class. It can
// also replay a recorded adapter log from the card instead.
//
// This edition never creates the driver.
#pragma once
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "drivers/driver_base.h"

class CLog;

struct OBD_DIS_INFO {
  char version[5];  // four characters and a terminator
  uint8_t valid;    // 1 when the record holds adapter data
  uint8_t speed;    // km/h
  uint16_t rpm;
  int32_t distance;  // km
  uint16_t battery;  // mV
  uint8_t accelerator;
  uint8_t footBrake;  // 1 on
  uint8_t lamps;      // bit 0 right, bit 1 left
  int32_t steering;
  char gear;  // 'P', 'R', 'N', 'D' or 'S'
  uint8_t sideBrake;
  uint8_t eco;  // 0 economical, 1 moderate, 2 wasteful
};

class CObd : public CThreadDriver {
 public:
  static constexpr const char* kDevice = "/dev/ttyAMA1";
  static constexpr const char* kSimulationLog = "/mnt/mmc/CONFIG/obd.log";
  static constexpr int kItems = 11;
  // The engine speed an adapter reports as "E": engine stopped, ignition on.
  static constexpr int kEngineStoppedRpm = 69;

  // The codes of ParseOBDPacket: an answer's code equals the step whose
  // command it acknowledges; a refusal is one more.
  enum Code {
    kStopOk = 0,
    kStopFail = 1,
    kVersion = 2,
    kBatteryOk = 4,
    kBatteryFail = 5,
    kPowerOk = 6,
    kPowerFail = 7,
    kItemsOk = 8,
    kItemsFail = 9,
    kStartOk = 10,
    kStartFail = 11,
    kBroadcast = 12,
    kBroadcastError = 13,
    kUnknown = 16,
  };

  CObd(int id, const char* name);
  ~CObd() override;

  void Init() override;
  // Stops the adapter thread, then the replay.
  void Exit() override;

  // With both set (switch 1), every line received also goes to the OBD log.
  void SetLogDrv(const std::shared_ptr<CLog>& log);
  void SetLog(int on) { m_log = on; }

  void SetVoltageType(int type);
  int GetVoltageType() { return m_voltageType; }
  void SetReady(int v) { m_ready = v; }
  int IsReady() { return m_ready; }
  void SetConnect(int v) { m_connected = v; }
  int IsConnect() { return m_connected; }
  void SetACC(int v) { m_acc = v; }
  int GetACC() { return m_acc; }
  void SetBattery(int mV) { m_battery = mV; }
  int GetBattery() { return m_battery; }

  void DataClear();
  // The display record with the version and valid 1 while the adapter
  // broadcasts, else all zeros.
  void GetOBDDisplayInfo(OBD_DIS_INFO* out);

  // 0 economical, 1 moderate, 2 wasteful for the engine speed at a speed.
  int CalcurateEco(int rpm, int speed);
  // 1 when the engine speed means the ignition is on.
  int CheckACCStatus(uint16_t rpm);
  // 1 when text is a decimal number (type 0: digits after an optional '-')
  // or a word (type 1: capital letters), else 0 (logged).
  int ValidationCheck(int type, const char* text);
  // The name of broadcast item i (0-10), or null.
  static const char* GetOBDCmd(int i);

  // One line from the adapter (with its CR LF): one of Code, the line's
  // values applied.
  int ParseOBDPacket(const char* line);

  // The commands; 1 sent, 0 not.
  int SendStop(int fd);
  int SendStart(int fd);
  int SendVersion(int fd);
  int SendBattery(int fd);
  int SendBroadcasting(int fd);
  int SendPower(int fd, int enable, unsigned mV, unsigned seconds);
  // The command of a handshake step (0, 2, 4, 6, 8, 10; nothing at 12).
  void SendStepCmd(int fd, int step);

  void SetDriveInfoRpm(int rpm);
  void SetDriveInfoSpeed(int speed);
  void SetDriveInfoDistance(int km);
  void MakeDriveLogCount() {}
  void GetDriveLogCount() {}
  void CreatDriveLog() {}
  void SaveDriveLog() {}
  void PrepareDriveInfo() {}
  void StartDriveInfo() {}
  void EndDriveInfo() {}

  // Replays /mnt/mmc/CONFIG/obd.log, one line a second, instead of the
  // adapter: 1 started, else 0.
  int OpenOBDSimulationLog();
  // 1 when a replay ran and is stopped now, else 0.
  int CloseOBDSimulationLog();

 protected:
  void Thread() override;

 private:
  struct Parsed;
  int SendCmd(int fd, const char* text);
  // A decimal number within min..max.
  bool ReadDecimal(const char* text, long long min, long long max, long long* out);
  int ParseBroadcast(const char* value);
  bool ParseItem(int item, const char* text, Parsed* out);
  void ApplyBroadcast(const Parsed& p);
  void Banner(int level, const char* word);
  void PushToLog(const char* line);
  static void* SimulationMain(void* self);
  void SimulationThread();

  std::atomic<int32_t> m_connected{0};
  std::atomic<int32_t> m_ready{0};
  std::atomic<int32_t> m_voltageType{0};
  std::atomic<int32_t> m_acc{0};
  std::atomic<int32_t> m_battery{0};

  std::mutex m_recordMutex;  // the display record, written by one thread, read by any
  OBD_DIS_INFO m_record = {};
  char m_version[5] = {};

  int32_t m_lastDistance = 0;
  uint16_t m_rpmLow = 0, m_rpmHigh = 0;
  uint8_t m_speedLow = 0, m_speedHigh = 0;

  std::atomic<int32_t> m_log{0};
  std::weak_ptr<CLog> m_logDrv;
  std::atomic<bool> m_hasLogDrv{false};

  std::mutex m_simMutex;  // starting and stopping the replay
  std::atomic<int32_t> m_simRun{0};
  std::atomic<bool> m_simStarted{false};
  pthread_t m_simThread{};
};
