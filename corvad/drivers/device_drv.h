// The driver registry of corvad: the drivers by id, their named pointers,
// and the DeviceDrv functions through which the daemon creates, prepares,
// stops and destroys them, switches the board supply and the PMIC watchdog,
// and reboots the system.
//
// A driver that is not created (never, or not in this build) leaves its
// slot empty and its named pointer null; every function here then does
// what it does without that driver.
#pragma once
#include <functional>
#include <memory>

#include "drivers/driver_base.h"
#include "drivers/driver_ptr.h"

class CAudio;
class CBattery;
class CGsensor;
class CGps;
class CKey;
class CLed;
class CMicom;
class CSDcard;
class CTemp;
class CRtc;
class CWatchdog;
class CLcd;
class CSpeaker;
class CMic;
class CRearCam;
class CWifi;
class CPowerCtrl;
class CUserData;
class CLog;
class CScheduler;

// Ids 0 to 20.
constexpr int kDriverSlots = 21;

extern DrvPtr<CAudio> audioDrv;
extern DrvPtr<CBattery> batteryDrv;
extern DrvPtr<CGsensor> gsensorDrv;
extern DrvPtr<CGps> gpsDrv;
extern DrvPtr<CKey> keyDrv;
extern DrvPtr<CLed> ledDrv;
extern DrvPtr<CMicom> micomDrv;
extern DrvPtr<CSDcard> sdcardDrv;
extern DrvPtr<CTemp> tempDrv;
extern DrvPtr<CRtc> rtcDrv;
extern DrvPtr<CWatchdog> watchdogDrv;
extern DrvPtr<CLcd> lcdDrv;
extern DrvPtr<CSpeaker> speakerDrv;
extern DrvPtr<CMic> micDrv;
extern DrvPtr<CRearCam> rearCamDrv;
extern DrvPtr<CWifi> wifiDrv;
extern DrvPtr<CPowerCtrl> powerDrv;
extern DrvPtr<CUserData> userDataDrv;
extern DrvPtr<CLog> logDrv;
extern DrvPtr<CScheduler> schedulerDrv;

// Creates a driver as the start-up does (constructed with its id and name,
// enabled or disabled, its named pointer set) and returns it; the registry
// puts it in its slot. Each driver's file defines its creator, and
// drivers.def lists them.
using DriverCreator = std::shared_ptr<CDriverBase> (*)();

// Creates the drivers in their fixed order (real-time clock first).
void DeviceDrvInit();
// Slot id (0 to 20) of the registry, or null.
std::shared_ptr<CDriverBase> DeviceDrvGetDrv(int id);

// Destroys the driver of slot id (its thread stopped and joined once the
// last user lets go), emptying the slot and its named pointer first.
void DeviceDrvDestroyDriver(int id);
// Creates the driver of slot id anew as the start-up does. Returns 1, or 0
// when this build has no such driver.
int DeviceDrvCreateDriver(int id);

// Readiness waits: the ready test first, then every pollMs until it
// passes (1) or more than limitMs have passed (0), with the tag's lines
// ("[Battery] Wait Ready ..."). Without a ready test (no driver) the
// result is 0 at once.
int DeviceDrvWaitReady(const char* tag, const std::function<bool()>& ready, int pollMs = 100,
                       int limitMs = 9999);
int DeviceDrvBatteryWaitInit();
int DeviceDrvRearCamWaitInit();
int DeviceDrvTempWaitInit();
int DeviceDrvMicomWaitInit();
int DeviceDrvOBDWaitInit();
int DeviceDrvFrontCamWaitInit();
int DeviceDrvMicomWaitEnd();
void DeviceDrvMicomDestroy();

int DeviceDrvRearConnect(int ch);
int DeviceDrvRearsConnect();
// The supply driver's raw ACC state; 0 without it.
int DeviceDrvAccStatus();

// The rear camera as the supply monitor reaches it: its driver there, its
// power, the power switched (false and nothing without the rear-camera
// driver), and whether the state machine counts a rear camera connected
// (its test, registered by the daemon; 0 without one).
bool DeviceDrvRearCamExists();
bool DeviceDrvRearCamPowered();
void DeviceDrvRearCamPower(bool on);
void DeviceDrvSetRearCamConnectTest(int (*test)());
int DeviceDrvRearCamConnected();

// Prepares the drivers for a recording: recordMode 0 drive, else park;
// parkMode above 0 means the drive supply. The G-sensor takes the triggers
// of that mode and is enabled when the event test passes (no test set:
// it is enabled), else disabled.
void DeviceDrvStartWithRecord(int recordMode, int parkMode);
// The state machine's test whether event recording is on (1) or off (0).
void DeviceDrvSetEventEnableTest(int (*test)());
void DeviceDrvStopWithRecord();
// After a wake-up from sleep: the rear cameras and the GPS powered again
// (once their drivers exist), the card checked again, and its status
// reported to the state machine. A card that went while the board slept
// is marked absent, and the wake-up as one without a card (mode 0, type 7)
// through the state machine's setter.
void DeviceDrvRestart();
// The state machine's setter of the wake-up mode (AppSetSleepWakeupMode).
void DeviceDrvSetWakeupModeSetter(void (*set)(int mode, int type));

// The board supply, through the power driver (created on first use).
void DeviceDrvPowerOn();
void DeviceDrvPowerOff();
void DeviceDrvSensorOff();
int DeviceDrvSystemReboot(int);

// The PMIC watchdog; each returns 1.
int DeviceDrvWatchdogOff();
int DeviceDrvWatchdogPowerOffSet();
int DeviceDrvWatchdogPowerOffCancel(int restart);
int DeviceDrvRunExtWDG();

// Program end: stops the G-sensor's sampling thread, disables the other
// drivers, deletes nothing.
void DeviceDrvDestroy();
// Before a firmware upgrade: keeps the voice prompts, LEDs, watchdog and
// display, and deletes the others.
void DeviceDrvDestroyForFirmwareUpgrade();

namespace bb::drv::testing {
// Replaces the creator of slot id (null: no such driver).
void SetCreator(int id, DriverCreator creator);
// Destroys every driver, the power driver too, and empties the registry.
void Reset();
}  // namespace bb::drv::testing
