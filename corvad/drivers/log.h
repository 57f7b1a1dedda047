// The diagnostic logs on the first card, in /mnt/mmc/CONFIG.
//
// Text logs: gpslog.txt, co2log.txt, voltagelog.txt, templog.txt,
// gsensorlog.txt and obdlog.txt, each opened when the application finds its
// switch file, each line stamped with the board's local time, each log
// framed by a Start and an End line. The pushes of the GPS, G-sensor and
// OBD threads only format the line and queue it; the log's own thread
// writes it, so a slow card never holds up a sampling thread. A full queue
// drops the line and counts it. The same thread writes the voltage and
// temperature lines every 10 s while the driver is enabled.
//
// boot.log (boot_log.h): a fixed file of 50-byte records of the last 800
// power-ons, mode changes, power-offs, reboots and errors, kept only while
// bootlog.txt is on the card. After the first final record (a power-off or
// reboot) nothing more is saved until the boot log is opened again.
//
// LogProtect blocks every open, close, write and boot record from then on
// (the card is no longer trusted).
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "drivers/boot_log.h"
#include "drivers/driver_base.h"

// What the voltage and temperature lines and the boot records read: the
// supply monitor's voltage and ADC text, the temperatures and the display's
// high-temperature state. A reader left empty has no driver behind it: its
// log line is not written, and its value in a boot record is 0.
struct LOG_SOURCES {
  std::function<float()> volts;
  std::function<std::string()> adcText;
  std::function<int()> temperature;
  std::function<int()> cpuTemperature;
  std::function<int()> ispTemperature;
  std::function<int()> lcdOffForHeat;
  std::function<int()> rearCameras;  // connected rear cameras
};

class CLog : public CThreadDriver {
 public:
  enum TextLog { kGps, kCo2, kVoltage, kTemperature, kGsensor, kObd, kTextLogs };
  static constexpr int kPeriodMs = 10000;
  static constexpr size_t kQueueLines = 512;
  // A GPS, CO2 or OBD chunk is cut to this many bytes.
  static constexpr size_t kChunkMax = 4095;

  CLog(int id, const char* name, LOG_SOURCES sources);
  ~CLog() override;

  void Init() override;
  // Stops the thread, then closes the open text logs.
  void Exit() override;

  void GpsEnable() { Open(kGps); }
  void CO2Enable() { Open(kCo2); }
  void VoltageEnable() { Open(kVoltage); }
  void TemperatureEnable() { Open(kTemperature); }
  void GSensorEnable() { Open(kGsensor); }
  void OBDEnable() { Open(kObd); }
  unsigned char IsGpsEnable() { return m_open[kGps].load(); }
  unsigned char IsCO2Enable() { return m_open[kCo2].load(); }
  unsigned char IsVoltageEnable() { return m_open[kVoltage].load(); }
  unsigned char IsTemperatureEnable() { return m_open[kTemperature].load(); }
  unsigned char IsGSensorEnable() { return m_open[kGsensor].load(); }
  unsigned char IsOBDEnable() { return m_open[kObd].load(); }
  unsigned char IsBootEnable() { return m_bootOpen.load(); }
  // Any text log open.
  unsigned char IsLogEnable();

  void GpsLogPush(const char* text) { PushChunk(kGps, text); }
  void CO2LogPush(const char* text) { PushChunk(kCo2, text); }
  void OBDLogPush(const char* text) { PushChunk(kObd, text); }
  void GSensorLogPush(float x, float y, float z);
  void GSensorInfoLogPush(int x0, int x1, int x2, int y0, int y1, int y2, int z0, int z1, int z2);
  void GSensorEventLogPush(const char* name, int x, int y, int z, float fx, float fy, float fz);
  // Closes the G-sensor log with its End line.
  void GSensorDisable();
  // Writes what is queued, then closes every open text log with its End
  // line and syncs the card.
  void LogClose();
  void LogProtect(int protect);
  // Lines dropped because the queue was full.
  uint64_t DroppedLines() { return m_dropped.load(); }

  // The boot log (boot_log.cpp). BootEnable: 1 when bootlog.txt is on the
  // card and the log is ready; fills *bootCount and *offCount from the
  // records when countOn is 1 or more.
  int BootEnable(int countOn, int, int* bootCount, int* offCount);
  unsigned char BootLogReady() { return m_bootReady.load(); }
  // Makes one record; final 1 marks the last record of this run.
  void BootLogPush(int final, int type, int code);
  int CreatBootLog(int countOn, int, int* bootCount, int* offCount);

  // The thread's parts: writing what the pushes queued, and the 10-s
  // voltage and temperature lines. The thread calls them; a test stepping
  // the threads by hand calls them itself.
  void WriteQueued();
  void Step();

 protected:
  void Thread() override;

 private:
  struct Line {
    TextLog log;
    std::string text;
  };
  void Open(TextLog log);
  void PushChunk(TextLog log, const char* text);
  // A push to a log that is not open, or while the logs are protected, is
  // dropped with a log line.
  bool Accepts(TextLog log, const char* pushed);
  void Queue(TextLog log, std::string line);
  // Under m_logLock.
  void WriteLine(TextLog log, const std::string& line);
  void WriteQueuedLocked();
  void CloseLocked(TextLog log, const std::string& stamp);
  static std::string Stamp();

  // Boot log, under m_bootLock.
  int CreateLocked(int countOn, int* bootCount, int* offCount);
  void PushLocked(int final, int type, int code);
  void SaveBootLog(const std::string& line);
  bool WriteImage();

  LOG_SOURCES m_sources;
  std::atomic<int> m_protect{0};

  std::mutex m_logLock;  // the descriptors and every text-log write
  int m_fd[kTextLogs];
  std::atomic<uint8_t> m_open[kTextLogs];
  // The pushed lines, under the base's mutex, whose condition wakes the
  // thread.
  std::deque<Line> m_queue;
  std::atomic<uint64_t> m_dropped{0};

  std::mutex m_bootLock;  // the image, count, latch and ready flag
  BootLogImage m_image;
  int m_offLatch = 0;
  std::atomic<uint8_t> m_bootOpen{0};
  std::atomic<uint8_t> m_bootReady{0};
};
