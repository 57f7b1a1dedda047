/*
 * A thread wakes at the set rate and calls Sample, which asks each wired reader for its value,
 * builds one record, stores it and passes it to the callback. Readers are wired once, at creation,
 * and most look up their driver again at each sample. The stored record is guarded by a lock held
 * just for copying, so slow readers or a slow callback do not block Record.
 */
#include "drivers/user_data.h"

#include <cmath>
#include <cstring>

#include "board/board.h"
#include "drivers/battery.h"
#include "drivers/device_drv.h"
#include "drivers/gps.h"
#include "drivers/gsensor.h"
#include "drivers/mic.h"
#include "drivers/temp.h"

namespace {

// Volts as tenths, truncated as the single-precision product.
uint16_t Tenths(float v) {
  // 12.58 V becomes 125. The range checks come before the cast because converting NaN or an
  // out-of-range float to an integer is undefined.
  float t = v * 10.0f;
  if (!std::isfinite(t) || t <= 0.0f) return 0;
  return t >= 65535.0f ? 65535 : static_cast<uint16_t>(t);
}

}  // namespace

CUserData::CUserData(int id, const char* name, USERDATA_SOURCES sources)
    : CThreadDriver(id, name, "BB_DEBUG_USERDATA"), m_sources(std::move(sources)) {
  DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
  Init();
}

CUserData::~CUserData() { Destroying(); }

// Starts at one sample a second; SetInfo sets another rate afterwards.
void CUserData::Init() {
  m_samplePeriod = 1000;
  m_period = 1000;
  StartThread();
}

void CUserData::SetInfo(const QV_USERINFO* info) {
  int rate = info->rate;
  m_nightVision = info->nightVision;
  // Keeps the division below from dividing by zero. A rate of 20 gives 50 ms, and 30 gives 33 ms
  // because the fraction is dropped.
  if (rate < 1) rate = 1;
  m_rate = rate;
  m_samplePeriod = 1000 / rate;
  DrvDebug(0, "SetInfo - rate:%d/%d, nightVision:%d\n", rate, m_samplePeriod.load(), info->nightVision);
}

USERDATA_RECORD CUserData::Record() {
  std::lock_guard<std::mutex> lock(m_recordLock);
  return m_record;
}

void CUserData::Sample() {
  // A disabled sampler leaves the stored record as it is and does not call back.
  if (m_enable.load() == 0) return;
  USERDATA_RECORD r;
  {
    // Starts from the previous record, so a field whose reader is empty keeps its old value, 0
    // from the start. The lock is released before the readers run.
    std::lock_guard<std::mutex> lock(m_recordLock);
    r = m_record;
  }
  const USERDATA_SOURCES& s = m_sources;
  r.reserved0 = 0;
  r.type = 'f';
  uint8_t status = 0;
  int64_t us = bb::board::WallClockUs();
  r.timeSec = static_cast<int32_t>(us / 1000000);
  r.timeUsec = static_cast<int32_t>(us % 1000000);
  // One byte is kept, so the value wraps above 255.
  if (s.temperature) r.temperature = static_cast<uint8_t>(s.temperature() & 0xff);
  if (s.volts) r.voltage = Tenths(s.volts());
  if (s.lowVoltageLimit) r.lowVoltage = Tenths(s.lowVoltageLimit());
  if (s.accOn && s.accOn()) status |= 0x01;
  if (s.dcPresent && s.dcPresent()) status |= 0x02;
  // Zeroed first: without a GPS driver the state stays 0, which gives zero positions and no
  // hemisphere letters.
  USERDATA_GPS gps{};
  if (s.gps) s.gps(&gps);
  if (gps.state == 2) status |= 0x04;
  float x = 0, y = 0, z = 0;
  if (s.gValues) s.gValues(&x, &y, &z);
  r.gsensorX = x;
  r.gsensorY = y;
  // Z is shifted by 1 and capped at 2: 0.5 is stored as 1.5, while 1.5 would be 2.5 and is stored
  // as 2. With no g-sensor value it is stored as 1.
  z += 1.0f;
  r.gsensorZ = z > 2.0f ? 2.0f : z;
  r.latitude = gps.latitude;
  r.longitude = gps.longitude;
  // The letters of the hemispheres, none without data.
  r.latHemisphere = gps.state != 0 ? (gps.north != 0 ? 'N' : 'S') : 0;
  r.lonHemisphere = gps.state != 0 ? (gps.east != 0 ? 'E' : 'W') : 0;
  r.latitudeWgs84 = gps.latitudeWgs84;
  r.longitudeWgs84 = gps.longitudeWgs84;
  r.snrTotal = gps.snrTotal;
  r.snrAverage = gps.snrAverage;
  r.snrStrongest = gps.snrStrongest;
  r.gpsSensitivity = gps.sensitivity;
  // NaN would slip past both comparisons below and reach the cast, so it is replaced by 0 first. A
  // speed of 87.9 is stored as 87, and 300 as 255.
  float speed = std::isfinite(gps.speed) ? gps.speed : 0.0f;
  r.speed = speed <= 0.0f ? 0 : speed >= 255.0f ? 255 : static_cast<uint8_t>(speed);
  if (gps.co2.state > 0) status |= 0x10;
  r.co2 = gps.co2.ppm;
  r.micMute = s.micMute ? static_cast<uint8_t>(s.micMute()) : 0;
  // Status is built anew for each sample: ACC on with GPS state 2 gives 0x05, and a CO2 state
  // above 0 adds 0x10.
  r.status = status;
  {
    std::lock_guard<std::mutex> lock(m_recordLock);
    m_record = r;
  }
  if (DebugLevel() >= 3) {
    DrvDebug(3, "[UDATA] %d.%03dsec, %d volt, %03d`C, Status=%d, X:%1.3f, Y:%1.3f, Z:%1.3f, LAT:%3.5f, LON:%3.5f, "
             "SPD:%d, MIC:%d\n",
             static_cast<int>(r.timeSec), static_cast<int>(r.timeUsec / 1000), static_cast<int>(r.voltage),
             static_cast<int>(r.temperature), static_cast<int>(status), static_cast<double>(x),
             static_cast<double>(y), static_cast<double>(r.gsensorZ), static_cast<double>(gps.latitude),
             static_cast<double>(gps.longitude), static_cast<int>(r.speed), static_cast<int>(r.micMute));
  }
  // The pointer is loaded once, so a change by SetCallBack cannot fall between test and call. The
  // lock is free by now, so the callback may call Record; the data is a local copy that ends with
  // this call, so a receiver that needs it later must copy it.
  if (Callback cb = m_callback.load()) cb(&r, static_cast<int>(sizeof r));
}

void CUserData::Thread() {
  {
    // A restarted thread does not carry over values from an earlier run.
    std::lock_guard<std::mutex> lock(m_recordLock);
    std::memset(&m_record, 0, sizeof m_record);
  }
  DrvDebug(0, "start Thread\n");
  while (m_run.load() != 0) {
    // The period is read anew for each wait, so a new rate needs no restart. The first sample
    // comes one period after the start.
    if (Sleep(m_samplePeriod.load()) == 0) break;
    Sample();
  }
  DrvDebug(2, "end Thread\n");
}

std::shared_ptr<CDriverBase> CreateUserDataDriver() {
  // The supply and temperature drivers are created before this one; a
  // board without one of them samples 0 for it.
  USERDATA_SOURCES s;
  // Tested once here: a battery driver set later is not picked up by this sampler.
  if (batteryDrv) {
    s.volts = DrvReading(batteryDrv, &CBattery::GetVoltage);
    s.lowVoltageLimit = DrvReading(batteryDrv, &CBattery::GetLowLimitVoltage);
    s.accOn = [] {
      auto b = batteryDrv.Get();
      return b && b->GetAccStatusRaw() > 0;
    };
    s.dcPresent = [] {
      auto b = batteryDrv.Get();
      return b && b->GetDcStatusRaw() > 0;
    };
  }
  if (tempDrv) s.temperature = DrvReading(tempDrv, &CTemp::GetTemp);
  // Wired without a test; the driver is looked up at each sample, and a missing one leaves the
  // caller's zeros untouched.
  s.gValues = [](float* x, float* y, float* z) {
    if (auto g = gsensorDrv.Get()) g->GetGValueFloat(x, y, z);
  };
  s.gps = [](USERDATA_GPS* out) {
    auto gps = gpsDrv.Get();
    if (!gps) return;
    out->state = gps->GetGPSInfoFloat(&out->latitude, &out->longitude, &out->speed, &out->north, &out->east);
    gps->GetGPSInfoFloatWGS84(&out->latitudeWgs84, &out->longitudeWgs84);
    gps->GpsSNRInfo(&out->snrTotal, &out->snrAverage, &out->snrStrongest);
    gps->GetGPSSensitivity(&out->sensitivity);
    gps->GetCO2SensValue(&out->co2);
  };
  s.micMute = [] {
    auto mic = micDrv.Get();
    return mic ? mic->GetMute() : 0;
  };
  auto d = std::make_shared<CUserData>(19, "UserData Driver", std::move(s));
  // The thread already runs, but its samples return at once until the driver is enabled.
  d->Disable();
  userDataDrv.Set(d);
  return d;
}
