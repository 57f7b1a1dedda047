// The GPS driver (id 3): the receiver's supply (GPIO 196 and the PMIC's
// kx_gpspwr mode), the thread that reads /dev/ttyS4 and hands every chunk
// to the receiver's parser and state (gps_receiver.h), the speed-camera
// alerts on every RMC sentence (gps_safecam.h), the GPS and CO2 text logs,
// and the replay of /mnt/mmc/CONFIG/gps.log in the receiver's place.
//
// The line is opened as the system set it up (canonical: one line a read)
// and read 4095 bytes at most, so a chunk is always terminated. While the
// driver is disabled or the supply is off the line is only drained. After
// a line error the thread waits a period before it polls again.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "drivers/driver_base.h"
#include "drivers/gps_receiver.h"
#include "drivers/gps_safecam.h"
#include "gpio/bb_gpio.h"

class CLog;

// How the speed-camera alerts play a prompt (the application's
// AppPlayWavVolume(prompt, volume, 0)); set before the drivers start.
using SafecamPlayer = int (*)(int prompt, int volume, int priority);
void DeviceDrvSetSafecamPlayer(SafecamPlayer player);

class CGps : public CThreadDriver, private GpsSink, private SafecamOut {
 public:
  static constexpr const char* kLine = "/dev/ttyS4";
  static constexpr const char* kPowerMode = "/sys/devices/platform/kx_gpspwr/mode";
  static constexpr const char* kReplayFile = "/mnt/mmc/CONFIG/gps.log";
  static constexpr int kPowerGpio = 196;
  static constexpr int kPeriodMs = 1000;
  static constexpr int kDrainWaitMs = 100;

  CGps(int id, const char* name);
  ~CGps() override;

  void Init() override;
  // Stops the replay and the thread, closes the database, releases the
  // supply line.
  void Exit() override;

  // Supply.
  void PowerControl(int init, bool on);
  void Power(bool on, int, int);
  unsigned char IsPower() { return m_power.load(); }
  int SetGPSAlwaysPowerOn(int on);
  int GetGPSAlwaysPowerOn() { return m_alwaysOn.load(); }
  void SetColdStart();
  void SendAGPSCommand(int);
  int GpsActivateEnable(int) { return 0; }

  // Position and time (zeros while no data comes).
  void GetGPSInfoFloat(float* lat, float* lon, float* speed);
  int GetGPSInfoFloat(float* lat, float* lon, float* speed, char* north, char* east);
  void GetGPSInfoFloatWGS84(float* lat, float* lon);
  int GetGPSInfoInt(unsigned* lat, unsigned* lon, unsigned* speed);
  int GetGPSInfoInt(unsigned* lat, unsigned* lon, unsigned* speed, char* north, char* east);
  unsigned char GetGPSIsNorth();
  unsigned char GetGPSIsEast();
  float GetGPSAngle();
  unsigned GetCurrentSpeed();
  GPS_GPRMC GetGPSRMCInfo();
  void GetGPSTime(struct tm* t);
  static void ConvertRMCTime2TM(const GPS_GPRMC* r, struct tm* t);
  int GpsStatus() { return m_receiver.State(); }
  int IsGPSValid();
  int GpsSNR();
  int GpsSNRInfo(int* total, int* average, int* strongest);
  void GetGPSSensitivity(GPS_SENSITIVITY* out) { m_receiver.GetSensitivity(out); }
  int GetRunningDistance();
  int SetRunningDistance(int kmh) { return static_cast<int>(m_receiver.AddDistance(kmh)); }
  int GetMaxSpeed();
  int SetMaxSpeed(int kmh) { return static_cast<int>(m_receiver.RaiseMaxSpeed(static_cast<uint32_t>(kmh))); }
  int DisonnectTme();
  int ReceiveTme();
  int ReceiveTmeGap();
  void SetGPSSpeedType(int type) { m_speedType = type; }
  int GetGPSSpeedType() { return m_speedType.load(); }
  void GPSTimeSyncClear() { m_receiver.GPSTimeSyncClear(); }
  // Great-circle distance in metres between two points in degrees.
  static double distance(double lat1, double lon1, double lat2, double lon2);
  static double CalRealDistance(double lat1, double lon1, double lat2, double lon2) {
    return distance(lat1, lon1, lat2, lon2);
  }

  // CO2 sensor.
  int GetCO2SensValue(CO2_SENSOR_INFO* out);
  int CO2SensStatus() { return m_receiver.CO2State(); }

  // Logs and replay.
  void SetLogDrv(std::shared_ptr<CLog> log);
  void SetLog(int on) { m_gpsLog = on; }
  void SetCO2LogDrv(std::shared_ptr<CLog> log);
  void SetCO2Log(int on) { m_co2Log = on; }
  int OpenGpsSimulationLog();
  int CloseGpsSimulationLog();
  bool SimulationRunning() { return m_simRun.load() != 0; }

  // Speed-camera alerts (gps_safecam.h).
  void SetSafecamSetting(int run, int distance, int volume, int speed) {
    m_safecam.SetSafecamSetting(run, distance, volume, speed);
  }
  void SetSafecamEnable(int on) { m_safecam.SetSafecamEnable(on); }
  void SafecamDBVersion(char out[12]) { m_safecam.SafecamDBVersion(out); }
  void SafecamPlayWav(int sound) { m_safecam.SafecamPlayWav(sound); }
  bool SafecamOpened() { return m_safecam.IsOpen(); }

  // One chunk or silent period, as the thread hands it on (tests call it
  // with the thread stepped by hand).
  int GpsProcess(int received, const char* buf, int len) { return m_receiver.GpsProcess(received, buf, len); }

 protected:
  void Thread() override;

 private:
  // GpsSink
  int LogLevel() override { return m_debugLevel; }
  void Log(int level, const char* text) override;
  void Post(int id, int param) override;
  void PostTimeSync(const GPS_GPRMC& rmc) override;
  void PushLog(bool co2, const char* text) override;
  uint64_t ElapsedMs() override;
  int64_t WallSeconds() override;
  bool SafecamActive() override { return m_safecam.Active(); }
  bool SafecamOpen() override { return m_safecam.IsOpen(); }
  void SafecamReadGps(const GPS_GPRMC& rmc, int valid) override { m_safecam.SafecamReadGps(rmc, valid); }
  void SafecamReset() override { m_safecam.SetSafecamReset(); }
  // SafecamOut
  int SafecamLogLevel() override { return m_safecamLevel; }
  void SafecamLog(int level, const char* text) override;
  void SafecamPost(int id, const SPEEDCAM_INFO* info) override;
  void SafecamPlay(int prompt, int volume) override;

  // Waits up to ms for input on the line (or a stop): 1 input, 0 time-out,
  // -1 error condition or a failed wait.
  int WaitInput(int ms);
  void Drain(const char* what);
  void ServeRequests();
  void Wake();
  void ReplayThread();

  GpsReceiver m_receiver{this};
  GpsSafecam m_safecam{this};
  int m_safecamLevel = 0;
  int m_fd = -1;
  int m_wake[2] = {-1, -1};
  char* m_rxBuf = nullptr;  // 4096 bytes

  std::atomic<uint8_t> m_power{0};
  std::atomic<int> m_alwaysOn{0};
  std::atomic<int> m_coldStart{0};
  std::atomic<int> m_agps{0};
  std::atomic<int> m_speedType{0};
  bbGpioLine* m_gpio = nullptr;

  std::mutex m_logLock;
  std::weak_ptr<CLog> m_gpsLogDrv;
  std::weak_ptr<CLog> m_co2LogDrv;
  std::atomic<int> m_gpsLog{0};
  std::atomic<int> m_co2Log{0};

  std::atomic<bool> m_exited{false};
  std::atomic<int32_t> m_simRun{0};
  std::thread m_sim;
};
