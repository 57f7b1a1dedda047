// The speed-camera alerts of the GPS driver: the installed database
// (/mnt/userdata/safetycam.dat, an 80-byte head and the engine's file)
// copied without its head into a private working copy and opened in the
// engine's zone 0; on every fix the engine's most urgent camera judged by
// class, distance and speed: announced once by voice in the far or near
// band (metres, feet or yards, as the database says), its speed limit
// spoken for the fixed, average-speed and red-light-and-fixed classes,
// shown and updated on the display (251, 252) and ended when it is passed
// or gone (253).
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "drivers/gps_nmea.h"
#include "records/gps.h"
#include "speedcam/speedcam.h"

// What the alerts send out: their log ("[SAFECAM] " lines), the display
// messages (info null: 253 without payload) and the prompts.
class SafecamOut {
 public:
  virtual ~SafecamOut() = default;
  virtual int SafecamLogLevel() = 0;
  virtual void SafecamLog(int level, const char* text) = 0;
  virtual void SafecamPost(int id, const SPEEDCAM_INFO* info) = 0;
  virtual void SafecamPlay(int prompt, int volume) = 0;
};

// The fields of the installed file's head.
struct SAFECAM_DB_INFO {
  uint8_t code[2];        // file offset 32
  int32_t distanceUnit;   // digit at 65: 0 or 1
  char version[17];       // file offset 48, 16 characters and an end
};

class GpsSafecam {
 public:
  static constexpr const char* kInstalled = "/mnt/userdata/safetycam.dat";
  static constexpr int kHeadSize = 80;
  static constexpr uint8_t kZone = 0;
  enum : int { kShow = 251, kUpdate = 252, kReset = 253 };

  explicit GpsSafecam(SafecamOut* out) : m_out(out) {}
  GpsSafecam(const GpsSafecam&) = delete;
  GpsSafecam& operator=(const GpsSafecam&) = delete;

  // The working copy: the board's runtime folder, owner-only, made anew
  // (never through a link) from an installed file of at least 80 bytes.
  static std::string WorkingCopy();
  // 1 when the copy was made, else 0 (and no copy is left).
  int SafecamDBFileInit();
  // The head of the installed file into *info; the speed-unit code (0, 1
  // or 2), 0 when the file cannot be read.
  int SafecamDBFileCheck(SAFECAM_DB_INFO* info);
  // Copies, opens and reads the database; alerts, run setting and
  // announcement cleared.
  void SafecamDBInit();
  // Closes the engine's zone; enable and run cleared.
  void SafecamDBRelease();
  // The first 12 bytes of the version text, zeros without a database.
  void SafecamDBVersion(char out[12]);
  void SetSafecamSetting(int run, int distance, int volume, int speed);
  void SetSafecamEnable(int on);
  // A loss of data or supply: an active announcement ends (253), the
  // state is cleared.
  void SetSafecamReset();
  // The step of every RMC sentence; valid 1 for a valid fix.
  int SafecamReadGps(const GPS_GPRMC& rmc, int valid);
  void SafecamPlayWav(int sound);
  void SafecamPlayWav(int cameraClass, int what);

  bool IsOpen() const { return m_open.load() != 0; }
  // Open, enabled and the run setting on: the fixes go to the alerts.
  bool Active() const { return m_open.load() != 0 && m_enable.load() != 0 && m_run.load() != 0; }
  int SpeedUnit() const { return m_speedUnit; }
  int DistanceUnit() const { return m_distanceUnit; }
  int Announced() const { return m_announce; }

  // Whole metres between two points in 1/100000 degree.
  static int GetDistance(int lat1, int lon1, int lat2, int lon2);

 private:
  void Log(int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void Post(int id);
  void Passed();
  void SpeedLimit(int cameraClass, int limit);

  SafecamOut* m_out;
  std::atomic<int> m_open{0};
  std::atomic<int> m_loaded{0};
  std::atomic<int> m_enable{0};
  std::atomic<int> m_run{0};
  std::atomic<int> m_distanceSetting{0};
  std::atomic<int> m_volume{0};
  std::atomic<int> m_speedSetting{0};
  int m_speedUnit = 0;
  int m_distanceUnit = 0;
  std::mutex m_versionLock;
  char m_version[32] = {};

  // The per-fix state, on the receive thread.
  SPDCAM_VEHICLE_DATA m_vehicle{};
  SPDCAM_RESULT m_result{};
  int m_announce = 0;   // 0 none, 1 far band, 2 near band
  int m_shown = 0;
  int m_lastClass = 7;  // 7: no camera (passed or none yet)
  int m_invalid = 0;
  SPEEDCAM_INFO m_info{};
};
