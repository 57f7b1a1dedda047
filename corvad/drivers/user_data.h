// The user-data sampler (id 19): while recording runs, a snapshot of all
// sensors at a fixed rate (20 a second), one USERDATA_RECORD handed to a
// callback, which the application sends to the recorder. Created disabled;
// the recording start sets the rate and the callback and enables it.
//
// The sampler reads its values through readers that the creator wires to
// the drivers present; a reader left empty has no driver behind it and its
// fields stay 0.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>

#include "drivers/driver_base.h"
#include "records/corvad_info.h"
#include "records/userdata.h"

// What the GPS driver gives one sample.
struct USERDATA_GPS {
  int state;                 // connection state; bit 2 of the status at 2
  float latitude, longitude; // as sent
  float speed;               // km/h
  char north, east;          // 1 north / east
  float latitudeWgs84, longitudeWgs84;
  int snrTotal, snrAverage, snrStrongest;
  GPS_SENSITIVITY sensitivity;
  CO2_SENSOR_INFO co2;
};

struct USERDATA_SOURCES {
  std::function<void(float* x, float* y, float* z)> gValues;
  std::function<float()> volts;
  std::function<float()> lowVoltageLimit;
  std::function<int()> temperature;
  std::function<bool()> accOn;
  std::function<bool()> dcPresent;
  std::function<void(USERDATA_GPS*)> gps;
  std::function<int()> micMute;
};

struct QV_USERINFO {
  int32_t rate;         // records a second
  int32_t nightVision;  // stored and logged only
};

class CUserData : public CThreadDriver {
 public:
  using Callback = int (*)(const void* record, int length);

  CUserData(int id, const char* name, USERDATA_SOURCES sources);
  ~CUserData() override;

  void Init() override;
  // A rate below 1 is 1 (a period of 1000 ms); else 1000 / rate ms.
  void SetInfo(const QV_USERINFO* info);
  void SetCallBack(Callback callback) { m_callback = callback; }
  int Period() const { return m_samplePeriod.load(); }

  // One sample (the thread's work, and a test's step): fills the record
  // and hands it to the callback when one is set.
  void Sample();
  USERDATA_RECORD Record();

 protected:
  void Thread() override;

 private:
  USERDATA_SOURCES m_sources;
  std::atomic<int> m_samplePeriod{1000};
  std::atomic<int> m_rate{1};
  std::atomic<int> m_nightVision{0};
  std::atomic<Callback> m_callback{nullptr};
  std::mutex m_recordLock;
  USERDATA_RECORD m_record{};
};
