/*
 * Finds out which of six accelerometer chips answers on the I2C bus, samples it about every 10 ms
 * on its own thread and sends an in-process message when the sample window reports an impact.
 * Detection stores a chip type, and that type picks the read, suspend and resume code from then
 * on. There is one bus handle, m_i2c, replaced whenever a chip is probed and guarded by
 * m_i2cMutex. The register helpers do not lock, so their callers must hold that mutex. Settings
 * from outside reach the thread through atomics it loads for a sample.
 */
#include "drivers/gsensor.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "drivers/device_drv.h"
#include "drivers/i2c.h"
#include "drivers/log.h"
#include "ipc/ipc.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

constexpr const char* kBus = "/dev/i2c-3";

// The state machine's in-process message for an impact (type 100, no
// parameters, no payload).
constexpr int32_t kUiMessageType = 100;
constexpr int32_t kGsensorEventId = 288;  // APP_MSG_ID_UI_GSENSOR

constexpr int kRetryMs = 500;
// 256 counts make 1 g.
constexpr float kGPerCount = 0.00390625f;  // 1/256
constexpr int kBoschTries = 5;

const char kDashes[] = "-------------------------------------------------------------";  // 61

// The last value is the type stored in m_chipType. Both DA280 variants have 3 and therefore share
// the read, suspend and resume code.
constexpr GsensorChip kDA280S = {"DA280S", 0x27, 0x01, 0x13, 3};
constexpr GsensorChip kBMA253 = {"BMA253", 0x18, 0x00, 0xFA, 4};
constexpr GsensorChip kMC3416P = {"MC3416P", 0x4C, 0x18, 0xA0, 6};
constexpr GsensorChip kDA280 = {"DA280", 0x26, 0x01, 0x13, 3};
// Same bus address as the BMA253; the two are told apart by the ID value, 0xF9 against 0xFA.
constexpr GsensorChip kBMA250E = {"BMA250E", 0x18, 0x00, 0xF9, 2};
constexpr GsensorChip kADXL345 = {"ADXL345", 0x53, 0x00, 0xE5, 1};

// Start-up sequences.
constexpr GsensorReg kDA280SStart[] = {{0x0F, 0x00}, {0x11, 0x3C}, {0x10, 0x0A}};
constexpr GsensorReg kDA280Start[] = {{0x0F, 0x00}, {0x11, 0x1E}, {0x10, 0x0A}};
constexpr GsensorReg kBoschStart[] = {{0x0F, 0x03}, {0x10, 0x0A}, {0x11, 0x00}};
// The MC3416P's start-up: standby, its settings, wake.
constexpr GsensorReg kMC3416PSettings[] = {{0x20, 0x09}, {0x08, 0x05}, {0x40, 0x50}, {0x41, 0x00}, {0x42, 0x01},
                                           {0x43, 0x10}, {0x44, 0x00}, {0x45, 0x01}, {0x46, 0x88}, {0x47, 0x00},
                                           {0x48, 0x10}, {0x49, 0x10}, {0x06, 0x00}, {0x09, 0x04}, {0x07, 0x41}};
// Register 0x2D is written twice, 0x00 first and 0x08 at the end, so the order of this list
// matters.
constexpr GsensorReg kADXL345Start[] = {{0x1E, 0x00}, {0x1F, 0x00}, {0x20, 0x00}, {0x2C, 0x0A},
                                        {0x2D, 0x00}, {0x31, 0x00}, {0x2D, 0x08}};

// Suspend set-ups.
constexpr GsensorReg kDA280Sleep[] = {{0x20, 0x02}, {0x21, 0x00}, {0x16, 0x07}, {0x28, 0xA4}, {0x19, 0x04}};
// Register 0x21 gets 0x80 early and 0x00 last, so these entries must not be sorted or merged.
constexpr GsensorReg kBMA253SleepA[] = {{0x16, 0x00}, {0x17, 0x00}, {0x18, 0x00}, {0x21, 0x80},
                                        {0x20, 0x02}, {0x25, 0x01}, {0x26, 0x90}, {0x1E, 0x02},
                                        {0x19, 0x02}, {0x1A, 0x00}, {0x1B, 0x00}, {0x21, 0x00}};
constexpr GsensorReg kBMA253SleepB[] = {{0x16, 0x00}, {0x17, 0x07}, {0x18, 0x00}};
constexpr GsensorReg kMC3416PSleepHead[] = {{0x07, 0x03}, {0x06, 0x4E}};
constexpr GsensorReg kMC3416PSleepMotion[] = {{0x40, 0x0A}, {0x41, 0x00}, {0x42, 0x01}, {0x43, 0x0A}, {0x44, 0x00},
                                              {0x45, 0x01}, {0x46, 0x0A}, {0x47, 0x00}, {0x48, 0x10}, {0x49, 0x10}};

// Resume sequences.
constexpr GsensorReg kDA280Wake[] = {{0x20, 0x02}, {0x20, 0x80}, {0x19, 0x00}};
constexpr GsensorReg kBMA253Wake[] = {{0x21, 0x80}, {0x16, 0x00}, {0x17, 0x00}, {0x18, 0x00}, {0x20, 0x02}};

// Takes the array by reference, so the length comes from its type and a plain pointer does not
// compile.
template <class T, size_t N>
constexpr int Count(const T (&)[N]) {
  return static_cast<int>(N);
}

// Atomic because a test sets it while the sampling thread may be reading it.
std::atomic<void (*)()> g_sampleObserver{nullptr};

}  // namespace

namespace bb::drv::testing {
void SetGsensorSampleObserver(void (*observer)()) { g_sampleObserver = observer; }
}  // namespace bb::drv::testing

CGsensor::CGsensor(int id, const char* name) : CThreadDriver(id, name, "BB_DEBUG_GSENSOR") {
  DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
  // The window must be ready before Init(), which starts the thread that uses it.
  m_window.Clear();
  Init();
}

CGsensor::~CGsensor() {
  Destroying();
  std::lock_guard<std::mutex> lock(m_i2cMutex);
  m_i2c.reset();
}

void CGsensor::Init() {
  // Set before the thread starts, since Thread() copies the period once and does not look at it
  // again in its wait calculation's limit.
  m_period = 10;
  StartThread();
}

void CGsensor::Stop() {
  // A stopped driver is left as it is, so repeated calls do nothing.
  if (m_run.load() == 0) return;
  StopRunning();
  m_enable = 0;
  DrvDebug(2, "thread - Stop\n");
}

// --- settings -------------------------------------------------------------------

void CGsensor::SetRecordMode(int mode) {
  m_recordMode = mode;
  int t[3] = {0, 0, 0};
  int level = GetGSesorSensitivityValue(mode, &t[0], &t[1], &t[2]);
  int enable = 1;
  // One axis at 0 is enough to turn the events off: 30, 0, 40 is stored as 0, 0, 0 with the enable
  // flag 0. Mode 0 is also off while the drive mode setting is 0.
  if (t[0] == 0 || t[1] == 0 || t[2] == 0 || (mode == 0 && GetDriveModeValue() == 0)) {
    DrvDebug(0, "+++++++++++++++++++++\n");
    DrvDebug(0, "Gsensor Event Disable\n");
    DrvDebug(0, "+++++++++++++++++++++\n");
    enable = 0;
    t[0] = t[1] = t[2] = 0;
  }
  for (int a = 0; a < 3; ++a) m_trigger[a] = t[a];
  m_eventEnable = enable;
  DrvDebug(0,
           "Gsensor Record Mode Set - record:%s, sense:%d, sensitivity:%d, triggerX:%d, triggerY:%d, "
           "triggerZ:%d\n",
           mode == 0 ? "DRIVE" : "PARK", level, enable, t[0], t[1], t[2]);
}

void CGsensor::SetLogDrv(const std::shared_ptr<CLog>& log) {
  // Held weakly, so this driver does not keep the log alive. The flag lets the thread skip the
  // lock() when no log was given.
  m_logDrv = log;
  m_hasLogDrv = log != nullptr;
}

// --- bus helpers ----------------------------------------------------------------

int CGsensor::WriteReg(unsigned char reg, unsigned char value) {
  // No chip has been probed yet, or the handle is gone. The caller must hold m_i2cMutex; 0 means
  // success.
  if (!m_i2c) return -1;
  return m_i2c->Write(reg, &value, 1);
}

int CGsensor::ReadRegs(unsigned char reg, unsigned char* data, unsigned int length) {
  if (!m_i2c) return -1;
  return m_i2c->Read(reg, data, length);
}

// Goes on after a failed write, so one bad register does not cost the rest of the sequence. A null
// name keeps the errors out of the log.
void CGsensor::WriteAll(const GsensorReg* seq, int count, const char* name) {
  for (int i = 0; i < count; ++i) {
    if (WriteReg(seq[i].reg, seq[i].value) != 0 && name != nullptr) {
      DrvDebug(-1, "%s. write error. reg:%x, data:%d.\n", name, seq[i].reg, seq[i].value);
    }
  }
}

// Tries a register up to the given number of times, then moves on to the next without reporting
// the failure.
void CGsensor::WriteRetried(const GsensorReg* seq, int count, int tries) {
  for (int i = 0; i < count; ++i) {
    for (int t = 0; t < tries; ++t) {
      if (WriteReg(seq[i].reg, seq[i].value) == 0) break;
    }
  }
}

// --- detection --------------------------------------------------------------------

int CGsensor::CheckId(const GsensorChip& chip, unsigned char* id) {
  *id = 0;
  int rc;
  {
    std::lock_guard<std::mutex> lock(m_i2cMutex);
    // The old handle is released before the new one is made. The new one stays in place even if
    // the ID does not match, so after a successful probe the helpers talk to that chip.
    m_i2c.reset();
    m_i2c = std::make_unique<CI2C>(kBus, chip.address);
    rc = m_i2c->Read(chip.idRegister, id, 1);
  }
  if (rc != 0) {
    DrvDebug(-1, "%s(%s bus) ID read fail - %x\n", chip.name, kBus, *id);
    return 0;
  }
  if (*id != chip.idValue) {
    DrvDebug(-1, "%s(%s bus) ID fail - %x\n", chip.name, kBus, *id);
    // For the BMA253 a wrong ID gives 2 instead of 0, which lets BMA253_Init try a soft reset
    // before giving up.
    return chip.type == 4 ? 2 : 0;
  }
  if (chip.type != 4) DrvDebug(0, "%s(%s bus) ID - %x\n", chip.name, kBus, *id);
  return 1;
}

int CGsensor::DetectDa280(const GsensorChip& chip, const GsensorReg* seq, int count) {
  unsigned char id;
  if (CheckId(chip, &id) != 1) return 0;
  {
    std::lock_guard<std::mutex> lock(m_i2cMutex);
    WriteAll(seq, count, chip.name);
  }
  // Called after the block has released m_i2cMutex, because it locks the mutex itself and a
  // std::mutex cannot be taken twice by one thread.
  DA280_WakeupSetting();
  return 1;
}

int CGsensor::DetectPlain(const GsensorChip& chip, const GsensorReg* seq, int count, const char* errorName) {
  unsigned char id;
  // Anything but a matching ID means not found. Once the ID fits, failed writes do not undo the
  // detection.
  if (CheckId(chip, &id) != 1) return 0;
  std::lock_guard<std::mutex> lock(m_i2cMutex);
  WriteAll(seq, count, errorName);
  return 1;
}

int CGsensor::DA280S_Init() { return DetectDa280(kDA280S, kDA280SStart, Count(kDA280SStart)); }
int CGsensor::DA280_Init() { return DetectDa280(kDA280, kDA280Start, Count(kDA280Start)); }

int CGsensor::MC3416P_Init() {
  unsigned char id;
  if (CheckId(kMC3416P, &id) != 1) return 0;
  std::lock_guard<std::mutex> lock(m_i2cMutex);
  static constexpr GsensorReg kStandby[] = {{0x07, 0x03}};
  // Standby comes first, and the settings end with the write to 0x07 that wakes the chip.
  WriteAll(kStandby, 1, "MC3416P");
  WriteAll(kMC3416PSettings, Count(kMC3416PSettings), "MC3416P");
  return 1;
}

int CGsensor::BMA250E_Init() { return DetectPlain(kBMA250E, kBoschStart, Count(kBoschStart), nullptr); }
int CGsensor::ADXL345_Init() { return DetectPlain(kADXL345, kADXL345Start, Count(kADXL345Start), nullptr); }

int CGsensor::BMA253_Init() {
  unsigned char id;
  // Only a failed read stops here; an answer with another ID still goes on to the reset.
  if (CheckId(kBMA253, &id) == 0) return 0;
  DrvDebug(0, "BMA253(%s bus) ID - %x\n", kBus, id);
  {
    std::lock_guard<std::mutex> lock(m_i2cMutex);
    // A failed reset write is just logged, as the ID reads below decide.
    if (WriteReg(0x14, 0xB6) != 0) {
      DrvDebug(-1, "BMA253. softreset error. reg:%x, data:%x.\n", 0x14, 0xB6);
    } else {
      DrvDebug(0, "BMA253. softreset. reg:%x, data:%x.\n", 0x14, 0xB6);
    }
    // The chip answers with its ID again once the reset is over.
    unsigned char value = 0;
    int reads = 0;
    bool ready = false;
    // Up to 10 reads without a pause. A failed read keeps the last value received, so a chip still
    // busy with its reset costs one try.
    while (reads < 10 && !ready) {
      ++reads;
      unsigned char v = 0;
      if (ReadRegs(0x00, &v, 1) == 0) value = v;
      ready = value == kBMA253.idValue;
    }
    if (!ready) {
      DrvDebug(-1, "BMA253 softreset finally fail(%d). data:%x\n", reads, value);
      return 0;
    }
    DrvDebug(0, "BMA253 softreset ok(%d)\n", reads);
    WriteAll(kBoschStart, Count(kBoschStart), nullptr);
  }
  // Outside the block above, since it takes the mutex itself.
  BMA253_WakeupSetting();
  return 1;
}

int CGsensor::Gsensor_Init() {
  struct Attempt {
    int (CGsensor::*init)();
    const GsensorChip* chip;
  };
  // Tried in this order until one succeeds. A BMA250E is first probed as a BMA253: its ID 0xF9
  // passes as 2, the reset does not bring 0xFA, and the fifth attempt then finds it.
  static const Attempt kOrder[] = {
      {&CGsensor::DA280S_Init, &kDA280S}, {&CGsensor::BMA253_Init, &kBMA253},   {&CGsensor::MC3416P_Init, &kMC3416P},
      {&CGsensor::DA280_Init, &kDA280},   {&CGsensor::BMA250E_Init, &kBMA250E}, {&CGsensor::ADXL345_Init, &kADXL345},
  };
  for (const Attempt& a : kOrder) {
    if ((this->*a.init)() != 0) {
      m_chipType = a.chip->type;
      DrvDebug(0, "%s is detected(Auto).\n", a.chip->name);
      return 1;
    }
  }
  DrvDebug(-1, "[Error] Gsensor device is unknown. What???\n");
  return 0;
}

// --- samples ------------------------------------------------------------------------

int CGsensor::ReadSample(const char* name, unsigned char reg, unsigned int length, bool adxl, bool da280Order,
                         bool mcTexts, ACC* out) {
  unsigned char raw[8] = {0};
  {
    // Held for the transfer alone; the decoding below works on the local bytes. When the read
    // fails, *out is left unchanged.
    std::lock_guard<std::mutex> lock(m_i2cMutex);
    if (!m_i2c) return 0;
    if (m_i2c->Read(reg, raw, length) != 0) return 0;
  }
  int ten[3];
  int value[3];
  for (int a = 0; a < 3; ++a) {
    int lo = raw[2 * a];
    int hi = raw[2 * a + 1];
    // Ten bits per axis. The ADXL345 has the low byte first and two bits in the high byte; the
    // others keep the upper eight bits in the high byte and two at the top of the low one, so 0xC0
    // with 0x40 gives 769.
    ten[a] = adxl ? ((hi & 0x03) * 256 + lo) : (hi * 4 + lo / 64);
    // Two's complement in ten bits: 512 to 1023 become -512 to -1, so 769 becomes -255.
    value[a] = ten[a] >= 512 ? ten[a] - 1024 : ten[a];
  }
  // Chip axes X, Y, Z to the driver's: x is always the chip's Z.
  out->x = value[2];
  // The DA280 has the other two axes swapped: its Y goes to y and its X to z, where the other
  // chips give X to y and Y to z.
  out->y = da280Order ? value[1] : value[0];
  out->z = da280Order ? value[0] : value[1];
  if (m_debugLevel >= 4) {
    DrvDebug(4, mcTexts ? "%s read raw - %02x %02x %02x %02x %02x %02x \n" : "%s read raw - %02x %02x %02x %02x %02x %02x\n",
             name, raw[0], raw[1], raw[2], raw[3], raw[4], raw[5]);
    DrvDebug(4, "%s read1 - x:%d(%04x), y:%d(%04x), z:%d(%04x)\n", name, ten[0], ten[0], ten[1], ten[1], ten[2],
             ten[2]);
    DrvDebug(4, "%s read2 - x:%d(%04x), y:%d(%04x), z:%d(%04x)\n", name, value[0], value[0] & 0xFFFF, value[1],
             value[1] & 0xFFFF, value[2], value[2] & 0xFFFF);
    if (mcTexts) {
      DrvDebug(4, "%s return - x:%d, y:%d, z:%d \n", name, out->x, out->y, out->z);
    } else {
      DrvDebug(4, "%s_Read return - x:%d, y:%d, z:%d\n", name, out->x, out->y, out->z);
    }
  }
  return 1;
}

int CGsensor::DA280_Read(ACC* out) { return ReadSample("DA280", 0x02, 6, false, true, false, out); }
int CGsensor::BMA253_Read(ACC* out) { return ReadSample("BMA253", 0x02, 6, false, false, false, out); }
int CGsensor::BMA250E_Read(ACC* out) { return ReadSample("BMA250E", 0x02, 6, false, false, false, out); }
// Seven bytes are read, but the axes are in the first six.
int CGsensor::MC3416P_Read(ACC* out) { return ReadSample("MC3416P", 0x0D, 7, false, false, true, out); }
int CGsensor::ADXL345_Read(ACC* out) { return ReadSample("ADXL345", 0x32, 6, true, false, false, out); }

int CGsensor::Gsensor_Read(ACC* out) {
  // The numbers are the types from the chip table. Without a detected chip the result is 0 and
  // *out is not filled.
  switch (m_chipType.load()) {
    case 3: return DA280_Read(out);
    case 6: return MC3416P_Read(out);
    case 4: return BMA253_Read(out);
    case 2: return BMA250E_Read(out);
    case 1: return ADXL345_Read(out);
  }
  DrvDebug(-1, "[Error] Gsensor device is unknown. What???\n");
  return 0;
}

void CGsensor::MakeGValue(ACC raw, ACC_GVALUE* out) {
  // A raw value of 256 gives 1.0, and the ten-bit range comes out as -2.0 to just under 2.0.
  out->x = static_cast<float>(raw.x) * kGPerCount;
  out->y = static_cast<float>(raw.y) * kGPerCount;
  out->z = static_cast<float>(raw.z) * kGPerCount;
  DrvDebug(4, "MakeGValue return - x:%1.4f(%d), y:%1.4f(%d), z:%1.4f(%d)\n", out->x, raw.x, out->y, raw.y, out->z,
           raw.z);
}

// Null pointers are skipped, so a caller can ask for a single axis. The axes are separate atomics
// and are not read as one set.
void CGsensor::GetGValueFloat(float* x, float* y, float* z) {
  if (x != nullptr) *x = m_g[0].load(std::memory_order_relaxed);
  if (y != nullptr) *y = m_g[1].load(std::memory_order_relaxed);
  if (z != nullptr) *z = m_g[2].load(std::memory_order_relaxed);
}

// Hundredths of a g, cut towards zero: a raw -255 is -0.996 g and gives -99.
void CGsensor::GetGValueInt(int* x, int* y, int* z) {
  if (x != nullptr) *x = static_cast<int>(m_g[0].load(std::memory_order_relaxed) * 100.0f);
  if (y != nullptr) *y = static_cast<int>(m_g[1].load(std::memory_order_relaxed) * 100.0f);
  if (z != nullptr) *z = static_cast<int>(m_g[2].load(std::memory_order_relaxed) * 100.0f);
}

// --- chip temperature ---------------------------------------------------------------

int CGsensor::BMA253_Temp(int* celsius) {
  *celsius = 0;
  unsigned char v = 0;
  std::lock_guard<std::mutex> lock(m_i2cMutex);
  // The register is a signed byte in half degrees around 23: 5 gives 25 and -10 gives 18. A failed
  // read returns 0 with *celsius at 0, so the result tells it from a real 0 degrees.
  if (!m_i2c || m_i2c->Read(0x08, &v, 1) != 0) return 0;
  *celsius = static_cast<int>(static_cast<signed char>(v) * 0.5 + 23.0);
  return 1;
}

int CGsensor::BMA250E_Temp(int* celsius) { return BMA253_Temp(celsius); }

int CGsensor::BMA253Temperature(int* celsius) {
  // The type is checked first because the bus handle may belong to a chip with other registers.
  if (m_chipType.load() == 4) return BMA253_Temp(celsius);
  *celsius = 0;
  return 0;
}

int CGsensor::BMA250ETemperature(int* celsius) {
  if (m_chipType.load() == 2) return BMA250E_Temp(celsius);
  *celsius = 0;
  return 0;
}

// --- suspend and resume ---------------------------------------------------------------

int CGsensor::DA280_SleepSetting() {
  std::lock_guard<std::mutex> lock(m_i2cMutex);
  for (const GsensorReg& w : kDA280Sleep) {
    // The first failed write ends the sequence, yet the result is 0 either way.
    if (WriteReg(w.reg, w.value) != 0) break;
  }
  return 0;
}

int CGsensor::BMA253_SleepSetting() {
  std::lock_guard<std::mutex> lock(m_i2cMutex);
  WriteRetried(kBMA253SleepA, Count(kBMA253SleepA), kBoschTries);
  // The mutex stays locked during the pause, so the sampling thread cannot read the chip between
  // the two halves.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  WriteRetried(kBMA253SleepB, Count(kBMA253SleepB), kBoschTries);
  return 0;
}

int CGsensor::MC3416P_SleepSetting() {
  std::lock_guard<std::mutex> lock(m_i2cMutex);
  for (const GsensorReg& w : kMC3416PSleepHead) {
    // If either of these fails, the motion settings are not written at all.
    if (WriteReg(w.reg, w.value) != 0) return 0;
  }
  WriteAll(kMC3416PSleepMotion, Count(kMC3416PSleepMotion), "MC3416P");
  // The same value that ends the normal start-up wakes the chip with its motion settings in place.
  WriteReg(0x07, 0x41);
  return 0;
}

int CGsensor::Gsensor_Sleep() {
  // The BMA250E and the ADXL345 have no suspend set-up and are left running as they are.
  switch (m_chipType.load()) {
    case 3: return DA280_SleepSetting();
    case 4: return BMA253_SleepSetting();
    case 6: return MC3416P_SleepSetting();
  }
  return 0;
}

int CGsensor::DA280_WakeupSetting() {
  std::lock_guard<std::mutex> lock(m_i2cMutex);
  unsigned char cause = 0;
  // The cause is read before the resume sequence is written. Detection calls this too and ignores
  // the result.
  if (ReadRegs(0x09, &cause, 1) != 0) return 0;
  DrvDebug(0, "DA280 Wakeup 0x09:%x\n", cause);
  for (const GsensorReg& w : kDA280Wake) {
    if (WriteReg(w.reg, w.value) != 0) return 0;
  }
  // 1 means that the cause register held exactly 0x04 and that all resume writes succeeded.
  return cause == 0x04 ? 1 : 0;
}

int CGsensor::BMA253_WakeupSetting() {
  std::lock_guard<std::mutex> lock(m_i2cMutex);
  int result = 0;
  for (int t = 0; t < kBoschTries; ++t) {
    unsigned char cause = 0;
    if (ReadRegs(0x09, &cause, 1) == 0) {
      DrvDebug(0, "BMA253 Wakeup 0x09:%x\n", cause);
      // Only a cause of exactly 0x02 gives 1. The loop ends at the first successful read, whatever
      // the value.
      result = cause == 0x02 ? 1 : 0;
      break;
    }
  }
  // Written even when the cause could not be read in five tries; the result is then 0.
  WriteRetried(kBMA253Wake, Count(kBMA253Wake), kBoschTries);
  return result;
}

int CGsensor::MC3416P_WakeupSetting() {
  unsigned char id;
  // Probes the chip again, which also makes a new bus handle.
  if (CheckId(kMC3416P, &id) != 1) return 0;
  std::lock_guard<std::mutex> lock(m_i2cMutex);
  WriteReg(0x07, 0x80);
  unsigned char type = 0;
  if (ReadRegs(0x14, &type, 1) != 0) return 0;
  DrvPrint("-----------MC3416P_WakeupSetting --------- Wake Type : %d \r\n", type);
  WriteAll(kMC3416PSettings, Count(kMC3416PSettings), "MC3416P");
  // Here 1 means that the wake type could be read, whatever it was; it is logged but not judged.
  return 1;
}

int CGsensor::Gsensor_Wakeup() {
  switch (m_chipType.load()) {
    case 3: return DA280_WakeupSetting();
    case 4: return BMA253_WakeupSetting();
    case 6: return MC3416P_WakeupSetting();
  }
  return 0;
}

// --- the sampling thread --------------------------------------------------------------

void CGsensor::PostEvent() {
  SYSTEM_MESSAGE msg = {kUiMessageType, kGsensorEventId, 0, 0, nullptr};
  SystemMessageSend(msg);
}

void CGsensor::PushToLog(const ACC_GVALUE& g) {
  // lock() keeps the log alive during the push, and yields nothing if it has already been
  // destroyed.
  if (auto log = m_logDrv.lock()) log->GSensorLogPush(g.x, g.y, g.z);
}

void CGsensor::Thread() {
  uint64_t last = Clock_GetSystemElapseMSEC();
  int init = Gsensor_Init();
  DrvDebug(0, "start Thread(init:%d)\n", init);
  m_window.Clear();
  for (auto& g : m_g) g.store(0.0f, std::memory_order_relaxed);

  const uint64_t period = static_cast<uint64_t>(m_period);
  while (m_run.load() != 0) {
    uint64_t now = Clock_GetSystemElapseMSEC();
    int wait;
    // Aims at one sample per period, counting the time the last one took: with a period of 10 and
    // 2 ms used, the wait is 7. It is at least 1, and a clock reading before the last one waits a
    // whole period.
    if (now < last) {
      wait = m_period;
    } else if (now - last >= period - 1) {
      wait = 1;
    } else {
      wait = static_cast<int>(period - 1 - (now - last));
    }
    // A result of 0 ends the thread.
    if (Sleep(wait) == 0) break;
    last = Clock_GetSystemElapseMSEC();
    // Whole seconds of the monotonic clock pace the repeated events, so a
    // change of the wall clock (a GPS fix, the phone) cannot hold them up.
    int64_t nowSec = static_cast<int64_t>(Clock_GetSystemElapseSEC());

    // No chip was found so far, so the whole detection runs again, with an extra 500 ms between
    // tries.
    if (m_chipType.load() == 0) {
      init = Gsensor_Init();
      DrvDebug(-1, "Gsensor Init Retry...(init:%d)\n", init);
      Sleep(kRetryMs);
      continue;
    }
    ACC sample;
    // A failed read keeps the last G values and leaves the window untouched.
    if (Gsensor_Read(&sample) == 0) continue;
    if (auto observe = g_sampleObserver.load()) observe();
    m_acc = sample;
    ACC_GVALUE g;
    MakeGValue(sample, &g);
    // Stored before the enable test, so the getters stay current while impact detection is off.
    m_g[0].store(g.x, std::memory_order_relaxed);
    m_g[1].store(g.y, std::memory_order_relaxed);
    m_g[2].store(g.z, std::memory_order_relaxed);

    if (m_enable.load() == 0) {
      m_window.Restart();
      continue;
    }
    // One copy of the levels, so that this sample is judged by the same values throughout.
    const int32_t trigger[3] = {m_trigger[0].load(), m_trigger[1].load(), m_trigger[2].load()};
    GsensorWindow::Outcome outcome = m_window.Push(sample, trigger, m_eventEnable.load(), nowSec);
    // Samples taken while the window is filling are not pushed to the log either.
    if (outcome == GsensorWindow::kFilling) continue;

    const int32_t* gap = m_window.Gap();
    if (m_hasLogDrv.load() && m_log.load() == 1) PushToLog(g);
    if (m_debugLevel >= 3) {
      const int32_t* mn = m_window.Min();
      const int32_t* mx = m_window.Max();
      DrvDebug(3,
               "MIN=x:%d, y:%d, z:%d, MAX=x:%d, y:%d, z:%d, GAP=x:%d, y:%d, z:%d(G=x:%+5f, y:%+5f, z:%+5f). "
               "DIR:%d\n",
               mn[0], mn[1], mn[2], mx[0], mx[1], mx[2], gap[0], gap[1], gap[2], g.x, g.y, g.z, m_direction);
    }
    switch (outcome) {
      case GsensorWindow::kFirst:
        DrvDebug(-1, DRV_RED "%s\n" DRV_END, kDashes);
        DrvDebug(-1, DRV_RED "[EVENT] First(%s) : x:%d,y:%d,z:%d(x:%1.2f,y:%1.2f,z:%1.2f)\n" DRV_END, m_window.Tag(),
                 gap[0], gap[1], gap[2], g.x, g.y, g.z);
        DrvDebug(-1, DRV_RED "%s\n" DRV_END, kDashes);
        PostEvent();
        break;
      // A cancelled impact is logged but sends no message, unlike the first and the repeated one.
      case GsensorWindow::kCancel:
        DrvDebug(4, "[EVENT] Cancel(%s) : x:%d,y:%d,z:%d(x:%1.2f,y:%1.2f,z:%1.2f)\n", m_window.Tag(), gap[0], gap[1],
                 gap[2], g.x, g.y, g.z);
        break;
      case GsensorWindow::kRepeat:
        DrvDebug(-1, "%s\n", kDashes);
        DrvDebug(-1, "[EVENT] Repeat(%s) : x:%d,y:%d,z:%d(x:%1.2f,y:%1.2f,z:%1.2f)\n", m_window.Tag(), gap[0], gap[1],
                 gap[2], g.x, g.y, g.z);
        DrvDebug(-1, "%s\n", kDashes);
        PostEvent();
        break;
      default:
        break;
    }
  }
  DrvDebug(2, "end Thread\n");
}

std::shared_ptr<CDriverBase> CreateGsensorDriver() {
  auto d = std::make_shared<CGsensor>(2, "Gsensor Driver");
  // The constructor has already started the thread, so detection may be under way when the driver
  // is enabled and then published in gsensorDrv.
  d->Enable();
  gsensorDrv.Set(d);
  return d;
}
