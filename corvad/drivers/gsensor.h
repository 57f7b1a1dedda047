// The G-sensor driver: finds which of six accelerometers sits on
// /dev/i2c-3, samples it every 10 ms on its own thread, keeps the latest
// value in g, and posts APP_MSG_ID_UI_GSENSOR to the state machine when an
// impact shows in the last second of samples (gsensor_window.h). Before
// the board suspends it sets the chip to wake the board on motion, and
// after resume restores it and says whether motion woke the board.
//
// Chip types: 0 none yet, 1 ADXL345, 2 BMA250E, 3 DA280 or DA280S,
// 4 BMA253, 6 MC3416P.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>

#include "drivers/driver_base.h"
#include "drivers/gsensor_window.h"

class CI2C;
class CLog;

// One accelerometer of the catalogue, and a register write of its
// sequences.
struct GsensorChip {
  const char* name;
  unsigned int address;
  unsigned char idRegister;
  unsigned char idValue;
  int type;
};
struct GsensorReg {
  unsigned char reg;
  unsigned char value;
};

class CGsensor : public CThreadDriver {
 public:
  CGsensor(int id, const char* name);
  ~CGsensor() override;

  void Init() override;
  // Drops the run and enable flags without waiting for the thread (the
  // program's end).
  void Stop();

  // Loads the triggers of drive (0) or park (1) from the settings and arms
  // or disarms the events.
  void SetRecordMode(int mode);

  // Detection: 1 when a chip was found (its type set), 0 when none.
  int Gsensor_Init();
  // One sample of the detected chip: 1, or 0 when it cannot be read.
  int Gsensor_Read(ACC* out);
  // The chip's motion wake-up set-up before suspend. Returns 0.
  int Gsensor_Sleep();
  // Restores the chip after resume: 1 when its motion interrupt woke the
  // board (the MC3416P: whenever the sequence completes), else 0.
  int Gsensor_Wakeup();

  void MakeGValue(ACC raw, ACC_GVALUE* out);
  void GetGValueFloat(float* x, float* y, float* z);
  // The latest value in hundredths of g, truncated toward zero.
  void GetGValueInt(int* x, int* y, int* z);

  void SetLogDrv(const std::shared_ptr<CLog>& log);
  void SetLog(int on) { m_log = on; }

  int GetDirection() { return m_direction; }
  void CalcuDirection(ACC* acc, int count) {}

  // The Bosch chips' own temperature: 1 with the value when that chip is
  // fitted, else 0 (and 0 stored).
  int BMA253Temperature(int* celsius);
  int BMA250ETemperature(int* celsius);
  int BMA253IsReady() { return m_chipType == 4; }
  int BMA250EIsReady() { return m_chipType == 2; }

 protected:
  void Thread() override;

 private:
  // Replaces the bus accessor with one for the chip and checks its ID:
  // 1 right ID, 0 failure; for the BMA253 2 means a wrong ID that the soft
  // reset may still mend. *id: the byte read.
  int CheckId(const GsensorChip& chip, unsigned char* id);
  int DetectDa280(const GsensorChip& chip, const GsensorReg* seq, int count);
  int DetectPlain(const GsensorChip& chip, const GsensorReg* seq, int count, const char* errorName);

  int DA280S_Init();
  int DA280_Init();
  int DA280_Read(ACC* out);
  int DA280_SleepSetting();
  int DA280_WakeupSetting();
  int BMA253_Init();
  int BMA253_Read(ACC* out);
  int BMA253_Temp(int* celsius);
  int BMA253_SleepSetting();
  int BMA253_WakeupSetting();
  int BMA250E_Init();
  int BMA250E_Read(ACC* out);
  int BMA250E_Temp(int* celsius);
  int MC3416P_Init();
  int MC3416P_Read(ACC* out);
  int MC3416P_SleepSetting();
  int MC3416P_WakeupSetting();
  int ADXL345_Init();
  int ADXL345_Read(ACC* out);

  // Under m_i2cMutex: one register write / read; 0 or -1.
  int WriteReg(unsigned char reg, unsigned char value);
  int ReadRegs(unsigned char reg, unsigned char* data, unsigned int length);
  // Writes a sequence, logging "<name>. write error..." for each failure
  // (name null: silently) and going on.
  void WriteAll(const GsensorReg* seq, int count, const char* name);
  // Writes a sequence, each write tried up to tries times.
  void WriteRetried(const GsensorReg* seq, int count, int tries);
  // Reads and decodes one sample (chip axes), 1 or 0.
  int ReadSample(const char* name, unsigned char reg, unsigned int length, bool adxl, bool da280Order,
                 bool mcTexts, ACC* out);

  void PostEvent();
  void PushToLog(const ACC_GVALUE& g);

  std::mutex m_i2cMutex;        // the bus accessor and every transfer sequence
  std::unique_ptr<CI2C> m_i2c;  // for the detected (or last tried) chip

  std::atomic<int32_t> m_recordMode{0};
  std::atomic<int32_t> m_eventEnable{0};
  std::atomic<int32_t> m_trigger[3] = {{0}, {0}, {0}};
  std::atomic<int32_t> m_chipType{0};
  int32_t m_direction = 1;
  std::atomic<int32_t> m_log{0};
  std::weak_ptr<CLog> m_logDrv;
  std::atomic<bool> m_hasLogDrv{false};

  ACC m_acc = {0, 0, 0};
  std::atomic<float> m_g[3] = {{0.0f}, {0.0f}, {0.0f}};
  GsensorWindow m_window;  // the sampling thread's own
};

namespace bb::drv::testing {
// Called on the sampling thread after each sample it reads (for the
// benchmarks that time the sampling); null: none.
void SetGsensorSampleObserver(void (*observer)());
}  // namespace bb::drv::testing
