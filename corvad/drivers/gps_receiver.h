// What the GPS driver makes of the receiver's chunks: the one sentence of
// each chunk parsed into the last fix, the satellites and the test record;
// the connection state (0 no data, 1 connected, 2 valid fix) with its
// events and the one time synchronisation per power-on; the CO2 sensor's
// state and level. It reads no device and keeps no thread: the driver's
// receive thread (or its replay) hands it each chunk or silent period, and
// everything it sends out goes through its sink, which also gives the two
// clocks, so tests run it on chunks and a clock of their own.
#pragma once
#include <cstdint>
#include <mutex>

#include "drivers/gps_nmea.h"
#include "records/corvad_info.h"

// The state machine's ids the receiver posts.
enum GpsPost {
  GPS_POST_CONNECT = 240,
  GPS_POST_DISCONNECT = 241,
  GPS_POST_POWEROFF = 242,
  GPS_POST_RECEIVE_OK = 243,
  GPS_POST_TIME_SYNC = 244,
  GPS_POST_CO2_DISCONNECT = 246,
  GPS_POST_CO2_READY = 247,
  GPS_POST_CO2_CONNECT = 248,
  GPS_POST_CO2_POWEROFF = 249,
  GPS_POST_CO2_UPDATE = 250,
};

class GpsSink {
 public:
  virtual ~GpsSink() = default;
  // Lines above this level are not formatted.
  virtual int LogLevel() = 0;
  virtual void Log(int level, const char* text) = 0;
  virtual void Post(int id, int param) = 0;
  virtual void PostTimeSync(const GPS_GPRMC& rmc) = 0;
  // The chunk for the GPS log (co2 false) or the CO2 log.
  virtual void PushLog(bool co2, const char* text) = 0;
  // The elapsed clock (ms, never goes back) and the wall clock (s).
  virtual uint64_t ElapsedMs() = 0;
  virtual int64_t WallSeconds() = 0;
  // The speed-camera alerts: whether a fix goes to them, the fix, and the
  // reset at a loss of data or supply.
  virtual bool SafecamActive() = 0;
  virtual bool SafecamOpen() = 0;
  virtual void SafecamReadGps(const GPS_GPRMC& rmc, int valid) = 0;
  virtual void SafecamReset() = 0;
};

class GpsReceiver {
 public:
  static constexpr int kChunkMax = 4095;

  explicit GpsReceiver(GpsSink* sink) : m_sink(sink) {}
  GpsReceiver(const GpsReceiver&) = delete;
  GpsReceiver& operator=(const GpsReceiver&) = delete;

  // The start values: the fix, satellites, states, counters and CO2
  // fields cleared (the time-synchronised flag and the two times kept).
  void Clear();
  // One chunk (received > 0, at most kChunkMax bytes of buf are used) or a
  // silent period (received <= 0). 1 when the chunk held an RMC sentence.
  // The sink is called with the receiver's lock held: it must not call
  // back into the receiver.
  int GpsProcess(int received, const char* buf, int len);
  // The supply is off: a known receiver and CO2 sensor are lost (242, 249),
  // and the next power-on synchronises the time again.
  void SupplyOff();
  void GPSTimeSyncClear();
  // At every power switch: the test record cleared; with the supply off
  // also the distance and the maximum speed.
  void PowerSwitched(bool on);
  void SetTimes(int64_t lastLoss, int64_t lastFix);

  // The driver's getters read through these, each under the lock.
  struct Snapshot {
    int state;
    uint8_t rmcSeen;
    GPS_GPRMC rmc;
    int32_t snrTotal, snrAverage, snrStrongest;
    CO2_SENSOR_INFO co2;
    int64_t lastLoss, lastFix;
    uint64_t distance;
    uint32_t maxSpeed;
  };
  Snapshot Take();
  // The test record with its state and time to fix filled in.
  void GetSensitivity(GPS_SENSITIVITY* out);
  int State();
  int CO2State();
  int NoDataCount();
  // The distance accumulator (km/h of every valid RMC) and the maximum.
  uint64_t AddDistance(int kmh);
  uint32_t RaiseMaxSpeed(uint32_t kmh);

 private:
  void Log(int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void Event(int dashes, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void NoData();
  void ParseSentence(GpsSentenceKind kind);
  void ConnectionStep();
  void Co2Step();
  void LoseGps();
  void LoseCo2();

  GpsSink* m_sink;
  std::mutex m_mutex;
  NmeaAssembler m_assembler;
  GPS_MESG m_msg{};
  char m_sentence[kChunkMax + 1] = {};

  GPS_GPRMC m_rmc{};
  GPS_GPGSV m_gsv{};
  GPS_SENSITIVITY m_sens{};
  int m_state = 0;
  uint8_t m_fix = 0, m_fix3d = 0, m_rmcValid = 0, m_rmcSeen = 0, m_timeSynced = 0;
  int m_noData = 0;
  int m_connect = 0;
  uint64_t m_graceStartMs = 0;
  int64_t m_lastLoss = 0, m_lastFix = 0;
  uint64_t m_distance = 0;
  uint32_t m_maxSpeed = 0;

  CO2_SENSOR_INFO m_co2{};
  int m_co2Reading = 0;
  int m_co2Ppm = 0;
  int m_co2LastLevel = 0;
  uint64_t m_co2ReadyMs = 0;
};
