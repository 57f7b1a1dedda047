#include "drivers/device_drv.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "board/board.h"
#include "drivers/battery.h"
#include "drivers/gps.h"
#include "drivers/gsensor.h"
#include "drivers/lcd.h"
#include "drivers/led.h"
#include "drivers/power_ctrl.h"
#include "drivers/rear_cam.h"
#include "drivers/sdcard.h"
#include "drivers/speaker.h"
#include "drivers/temp.h"
#include "drivers/watchdog.h"
#include "settings/settings.h"

DrvPtr<CAudio> audioDrv;
DrvPtr<CBattery> batteryDrv;
DrvPtr<CGsensor> gsensorDrv;
DrvPtr<CGps> gpsDrv;
DrvPtr<CKey> keyDrv;
DrvPtr<CLed> ledDrv;
DrvPtr<CMicom> micomDrv;
DrvPtr<CSDcard> sdcardDrv;
DrvPtr<CTemp> tempDrv;
DrvPtr<CRtc> rtcDrv;
DrvPtr<CWatchdog> watchdogDrv;
DrvPtr<CLcd> lcdDrv;
DrvPtr<CSpeaker> speakerDrv;
DrvPtr<CMic> micDrv;
DrvPtr<CRearCam> rearCamDrv;
DrvPtr<CWifi> wifiDrv;
DrvPtr<CPowerCtrl> powerDrv;
DrvPtr<CUserData> userDataDrv;
DrvPtr<CLog> logDrv;
DrvPtr<CScheduler> schedulerDrv;

#define BB_DRIVER(id, create) std::shared_ptr<CDriverBase> create();
#define BB_AFTER_CREATION(fn) void fn();
#include "drivers/drivers.def"
#undef BB_DRIVER
#undef BB_AFTER_CREATION

namespace {

struct DriverEntry {
  int id;
  DriverCreator create;
};

const DriverEntry kDrivers[] = {
#define BB_DRIVER(id, create) {id, &create},
#define BB_AFTER_CREATION(fn)
#include "drivers/drivers.def"
#undef BB_DRIVER
#undef BB_AFTER_CREATION
};

void (*const kAfterCreation[])() = {
#define BB_DRIVER(id, create)
#define BB_AFTER_CREATION(fn) &fn,
#include "drivers/drivers.def"
#undef BB_DRIVER
#undef BB_AFTER_CREATION
    nullptr,
};

// The creation order of the start-up: the real-time clock first (it sets
// the system clock), the supply next (later drivers wait for its
// classification), the Wi-Fi supply last. Slots 6 (power microcontroller),
// 9, 16 and 18 (the power driver, made on first use) are never created
// here.
constexpr int kCreationOrder[] = {10, 1, 2, 8, 20, 3, 4, 5, 7, 11, 12, 13, 14, 0, 15, 19, 17};

constexpr int kFirmwareUpgradeKeeps[] = {0, 5, 6, 11, 12};

// The named pointer of each slot, cleared with it.
DrvPtrBase* NamedPointer(int id) {
  static DrvPtrBase* const kNamed[kDriverSlots] = {
      &audioDrv, &batteryDrv, &gsensorDrv, &gpsDrv,    &keyDrv,     &ledDrv,  &micomDrv,
      &sdcardDrv, &tempDrv,   nullptr,     &rtcDrv,    &watchdogDrv, &lcdDrv, &speakerDrv,
      &micDrv,    &rearCamDrv, nullptr,    &wifiDrv,   nullptr,     &userDataDrv, &logDrv,
  };
  return id >= 0 && id < kDriverSlots ? kNamed[id] : nullptr;
}

// Never destroyed: the drivers live until the process ends, and no driver
// is torn down while the process exits.
struct Registry {
  std::mutex mutex;
  std::shared_ptr<CDriverBase> slots[kDriverSlots];
  DriverCreator creators[kDriverSlots] = {};
  std::mutex powerMutex;
  std::shared_ptr<CPowerCtrl> power;

  Registry() {
    for (const auto& d : kDrivers) creators[d.id] = d.create;
  }
};

Registry& R() {
  static Registry* r = new Registry;
  return *r;
}

// Takes a driver out of its slot and clears its named pointer; the caller
// lets go of the returned handle outside the lock.
std::shared_ptr<CDriverBase> TakeOut(int id) {
  std::lock_guard<std::mutex> lock(R().mutex);
  std::shared_ptr<CDriverBase> d = std::move(R().slots[id]);
  R().slots[id].reset();
  if (DrvPtrBase* named = NamedPointer(id)) named->Clear();
  return d;
}

std::shared_ptr<CDriverBase> Slot(int id) {
  if (static_cast<unsigned>(id) >= kDriverSlots) return nullptr;
  std::lock_guard<std::mutex> lock(R().mutex);
  return R().slots[id];
}

bool Keeps(const int* ids, size_t n, int id) {
  for (size_t i = 0; i < n; ++i) {
    if (ids[i] == id) return true;
  }
  return false;
}

std::shared_ptr<CPowerCtrl> Power() {
  std::lock_guard<std::mutex> lock(R().powerMutex);
  if (!R().power) {
    R().power = std::make_shared<CPowerCtrl>(18, "PowerCtrl Driver");
    powerDrv.Set(R().power);
  }
  return R().power;
}

constexpr const char* kPmicEnable = "/sys/devices/platform/pmic-watchdog/enable";
constexpr const char* kPmicForce = "/sys/devices/platform/pmic-watchdog/force";

}  // namespace

void DeviceDrvInit() {
  for (int id = 0; id < kDriverSlots; ++id) {
    std::shared_ptr<CDriverBase> old = TakeOut(id);
  }
  for (int id : kCreationOrder) DeviceDrvCreateDriver(id);
  for (auto* fn = kAfterCreation; *fn != nullptr; ++fn) (*fn)();
}

std::shared_ptr<CDriverBase> DeviceDrvGetDrv(int id) { return Slot(id); }

void DeviceDrvDestroyDriver(int id) {
  if (static_cast<unsigned>(id) >= kDriverSlots) return;
  std::shared_ptr<CDriverBase> d = TakeOut(id);
  // Stopped here, on the destroying thread, so the driver's own thread is
  // joined before this handle goes: were that thread to hold the last one,
  // the destructor would run on it and it would run on in freed memory.
  if (d) d->Exit();
  d.reset();  // the destructor runs here unless a user still holds it
}

int DeviceDrvCreateDriver(int id) {
  if (static_cast<unsigned>(id) >= kDriverSlots) return 0;
  DriverCreator create;
  {
    std::lock_guard<std::mutex> lock(R().mutex);
    create = R().creators[id];
  }
  if (create == nullptr) return 0;
  DeviceDrvDestroyDriver(id);
  std::shared_ptr<CDriverBase> d = create();
  if (!d) return 0;
  std::lock_guard<std::mutex> lock(R().mutex);
  R().slots[id] = std::move(d);
  return 1;
}

namespace {

// The ready test first, then every pollMs: 1 once it passes, 0 after more
// than limitMs, with the start and time-out lines.
int WaitForReady(const char* tag, const std::function<bool()>& ready, int pollMs, int limitMs) {
  auto start = std::chrono::steady_clock::now();
  DrvPrint("%s Wait Ready ...\n", tag);
  while (!ready()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(limitMs)) {
      DrvPrint("%s Wait Ready...time out.\n", tag);
      return 0;
    }
  }
  return 1;
}

}  // namespace

int DeviceDrvWaitReady(const char* tag, const std::function<bool()>& ready, int pollMs, int limitMs) {
  int result = ready ? WaitForReady(tag, ready, pollMs, limitMs) : 0;
  DrvPrint("%s Wait Ready Complete(%d).\n", tag, result);
  return result;
}

int DeviceDrvBatteryWaitInit() {
  std::shared_ptr<CBattery> b = batteryDrv.Get();
  if (!b) return DeviceDrvWaitReady("[Battery]", nullptr);
  return DeviceDrvWaitReady("[Battery]", [&b] { return b->GetReady() != 0; });
}

int DeviceDrvRearCamWaitInit() {
  auto rear = rearCamDrv.Get();
  if (!rear) return DeviceDrvWaitReady("[RearCam]", nullptr);
  return DeviceDrvWaitReady("[RearCam]", [rear] { return rear->GetAllReady() != 0; });
}

int DeviceDrvTempWaitInit() {
  std::shared_ptr<CTemp> t = tempDrv.Get();
  int result = t ? WaitForReady("[Temp]", [&t] { return t->IsTempValid() != 0; }, 100, 9999) : 0;
  int temp = t ? t->GetTemp() : 0;
  DrvPrint("[Temp] Wait Ready Complete(%d). temp:%d\n", result, temp);
  return temp > 10 ? temp : 0;
}

int DeviceDrvMicomWaitInit() { return 1; }
int DeviceDrvOBDWaitInit() { return 1; }
int DeviceDrvFrontCamWaitInit() { return 1; }
int DeviceDrvMicomWaitEnd() { return 0; }
void DeviceDrvMicomDestroy() {}

int DeviceDrvRearConnect(int ch) {
  auto rear = rearCamDrv.Get();
  return rear && ch >= 0 && ch < CRearCam::kChannels ? rear->IsConnect(ch) : 0;
}

int DeviceDrvRearsConnect() {
  auto rear = rearCamDrv.Get();
  if (!rear) return 0;
  int n = 0;
  for (int ch = 0; ch < CRearCam::kChannels; ++ch) n += rear->IsConnect(ch);
  return n;
}

int DeviceDrvAccStatus() {
  auto b = batteryDrv.Get();
  return b ? b->GetAccStatusRaw() : 0;
}

bool DeviceDrvRearCamExists() { return static_cast<bool>(rearCamDrv); }

bool DeviceDrvRearCamPowered() {
  auto rear = rearCamDrv.Get();
  return rear && rear->IsPower() != 0;
}

void DeviceDrvRearCamPower(bool on) {
  if (auto rear = rearCamDrv.Get()) rear->Power(on);
}

namespace {
std::atomic<int (*)()> g_rearCamConnectTest{nullptr};
}  // namespace

void DeviceDrvSetRearCamConnectTest(int (*test)()) { g_rearCamConnectTest = test; }

int DeviceDrvRearCamConnected() {
  int (*test)() = g_rearCamConnectTest.load();
  return test != nullptr ? test() : 0;
}

namespace {
std::atomic<int (*)()> g_eventEnableTest{nullptr};
}  // namespace

void DeviceDrvSetEventEnableTest(int (*test)()) { g_eventEnableTest = test; }

namespace {

// The lights show drive or park, the parking security light its mode's
// setting.
void LedsForRecording(bool drive) {
  auto led = ledDrv.Get();
  if (!led) return;
  led->SetStatusMode(drive ? 5 : 6);
  led->SetSecurityMode(GetSecurityLedValue(drive ? 0 : 1));
  led->SetRecordMode(drive ? 0 : 1);
}

// On the drive supply the rear camera records; while parked only when its
// setting says so.
void RearCamForRecording(bool driveSupply) {
  auto rear = rearCamDrv.Get();
  if (!rear) return;
  if (driveSupply || GetParkRearCameraUseValue() != 0) {
    rear->Power(true);
    rear->Enable();
  } else {
    rear->Disable();
    rear->Power(false);
  }
}

// The speed-camera alerts run while driving, with the receiver powered.
void GpsForRecording(bool driveSupply) {
  auto gps = gpsDrv.Get();
  if (!gps) return;
  if (driveSupply) gps->Power(true, 2, 0);
  gps->SetSafecamEnable(driveSupply ? 1 : 0);
}

}  // namespace

void DeviceDrvStartWithRecord(int recordMode, int parkMode) {
  DrvPrint("[Device Drv] recordMode:%s, parkMode:%s\n", recordMode == 0 ? "DRIVE" : "PARK",
           parkMode > 0 ? "DRIVE" : "PARK");
  if (auto t = tempDrv.Get()) t->Enable();
  // Without its triggers the G-sensor never reports an impact.
  if (auto g = gsensorDrv.Get()) {
    g->SetRecordMode(recordMode == 0 ? 0 : 1);
    int (*test)() = g_eventEnableTest.load();
    if (test == nullptr || test() != 0) {
      g->Enable();
    } else {
      g->Disable();
    }
  }
  LedsForRecording(recordMode == 0);
  // The supply driver watches in the mode's record mode (0 drive supply).
  if (auto b = batteryDrv.Get()) {
    b->SetRecordMode(parkMode > 0 ? 0 : 1);
    b->Enable();
  }
  RearCamForRecording(parkMode > 0);
  GpsForRecording(parkMode > 0);
}

void DeviceDrvStopWithRecord() {
  for (int id : {2, 8, 15}) {  // G-sensor, temperature, rear camera
    if (auto d = Slot(id)) d->Disable();
  }
}

namespace {
std::atomic<void (*)(int, int)> g_wakeupModeSetter{nullptr};
}  // namespace

void DeviceDrvSetWakeupModeSetter(void (*set)(int mode, int type)) { g_wakeupModeSetter = set; }

void DeviceDrvRestart() {
  // A camera plugged in or pulled out while the board slept shows at the
  // check after the power-on wait.
  auto rear = rearCamDrv.Get();
  if (rear) rear->Power(true);
  if (auto gps = gpsDrv.Get()) gps->Power(true, 1, 0);
  if (rear) rear->WakeupRecheck();
  auto sd = sdcardDrv.Get();
  if (!sd) return;
  if (sd->SDInsertCheck(0) == 0) {
    sd->SetSDStatus(0, SD_STATUS_NO_CARD);
    if (auto set = g_wakeupModeSetter.load()) set(0, 7);
  }
  sd->Notification();
}

void DeviceDrvPowerOn() { Power()->TurnOn(); }
void DeviceDrvPowerOff() { Power()->TurnOff(); }
void DeviceDrvSensorOff() { Power()->SensorOff(); }

int DeviceDrvSystemReboot(int) {
  // The PMIC watchdog is switched off first, so it does not cut the board
  // in the middle of the reboot.
  if (::access(bb::board::Path(kPmicEnable).c_str(), W_OK) == 0) {
    DrvPrint("[System Reboot] %s > 0\n", kPmicEnable);
    if (bb::board::WriteNode(kPmicEnable, "0") == 0) ::sleep(2);
  }
  DrvPrint("[System Reboot] reboot -nf\n");
  bb::board::System("reboot -nf");
  return 1;
}

int DeviceDrvWatchdogOff() {
  if (auto w = watchdogDrv.Get()) {
    DrvPrint("[Watchdog Stop]\n");
    w->WatchdogStop();
  }
  return 1;
}

int DeviceDrvWatchdogPowerOffSet() {
  if (auto w = watchdogDrv.Get()) {
    DrvPrint("[Watchdog PowerOffSet]\n");
    w->SetWatchdogRefreshTime(5);
    w->WatchdogStop();
  }
  return 1;
}

int DeviceDrvWatchdogPowerOffCancel(int restart) {
  if (auto w = watchdogDrv.Get()) {
    DrvPrint("[Watchdog PowerOffSet]\n");
    w->SetWatchdogRefreshTime(20);
    if (restart >= 1) {
      w->WatchdogStart();
    } else {
      w->WatchdogStop();
    }
  }
  return 1;
}

int DeviceDrvRunExtWDG() {
  if (watchdogDrv) {
    DrvPrint("[Watchdog Run Ext WDG]\n");
    bb::board::WriteNode(kPmicForce, "2000");
  }
  return 1;
}

void DeviceDrvDestroy() {
  if (auto s = speakerDrv.Get()) s->Mute();
  if (auto lcd = lcdDrv.Get()) {
    lcd->TurnOff();
    lcd->Reset();
  }
  // The G-sensor stops sampling: nothing may read the chip or post an
  // impact after the program's end.
  if (auto g = gsensorDrv.Get()) g->Stop();
  for (int id = 0; id < kDriverSlots; ++id) {
    if (id == 6) continue;
    if (auto d = Slot(id)) d->Disable();
  }
}

void DeviceDrvDestroyForFirmwareUpgrade() {
  const size_t n = sizeof kFirmwareUpgradeKeeps / sizeof kFirmwareUpgradeKeeps[0];
  if (auto s = speakerDrv.Get()) s->Mute();
  for (int id = 0; id < kDriverSlots; ++id) {
    if (Keeps(kFirmwareUpgradeKeeps, n, id)) continue;
    if (auto d = Slot(id)) d->Disable();
  }
  ::sleep(1);
  for (int id = 0; id < kDriverSlots; ++id) {
    if (!Keeps(kFirmwareUpgradeKeeps, n, id)) DeviceDrvDestroyDriver(id);
  }
}

namespace bb::drv::testing {

void SetCreator(int id, DriverCreator creator) {
  if (static_cast<unsigned>(id) >= kDriverSlots) return;
  std::lock_guard<std::mutex> lock(R().mutex);
  R().creators[id] = creator;
}

void Reset() {
  for (int id = 0; id < kDriverSlots; ++id) DeviceDrvDestroyDriver(id);
  std::shared_ptr<CPowerCtrl> power;
  {
    std::lock_guard<std::mutex> lock(R().powerMutex);
    power = std::move(R().power);
    R().power.reset();
    powerDrv.Clear();
  }
  std::lock_guard<std::mutex> lock(R().mutex);
  for (auto& c : R().creators) c = nullptr;
  for (const auto& d : kDrivers) R().creators[d.id] = d.create;
}

}  // namespace bb::drv::testing
