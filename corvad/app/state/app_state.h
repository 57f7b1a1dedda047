// The application state kept beside CORVAD_INFO and CORREX_INFO: one
// process-wide record. The process shell sets the start modes; the state
// machine adds its own fields here.
#pragma once
#include <cstdint>
#include <ctime>

struct APP_STATE {
  // Kept across AppInit: the start modes, the sleep fields, the core
  // voltage and the sleep test switches.
  int32_t playerStartMode;  // 0 normal, 1 player, 2 image viewer
  int32_t upgradeMode;      // 1 after "-s UPGRADE"
  int32_t sleepWakeupMode;  // above 0 after a wake-up from suspend
  int32_t sleepWakeupType;  // 0 none, 1 voltage check, 2 ACC on, 3 event, 4 ACC line, 7 no card
  int32_t sleepType;        // why the daemon slept: 1 low voltage, 2 park time-out, 3 high temperature
  int32_t sleepGsensorIrq;  // interrupt counts at suspend
  int32_t sleepAccIrq;
  int64_t sleepTime;        // system time (s) at suspend
  int32_t coreVoltage;      // core voltage in hundredths of a volt; 92 at daemon start
  int32_t autoWakeup;       // sleep test switches of the SD option files
  int32_t radarDebug;

  // Reset by every AppInit (AppStateResetRun).
  int32_t factoryMode;      // above 0 in factory mode
  int32_t playerRun;        // a playback runs (cormira)
  int32_t guiSetting;       // settings are being edited
  int32_t stopType;         // stop type of the pending recorder stop; -1 none
  int32_t startErrorCode;   // last recorder start failure; -1 none
  int32_t encoderErrorCode; // last encoder error or failed restart; -1 none
  int32_t quickPowerOff;    // 1 once a quick power-off with notice has begun
  int32_t parkGsensorCount; // events counted while parked
  int32_t parkMotionCount;
  int32_t eventDisable;     // above 0: G-sensor and motion events refused
  int32_t encoderTestMode;  // above 0: the recorder watchdogs only log
  int32_t lowVoltageProtected;  // above 0: parking does not arm the low-voltage event
  int32_t highTempProtected;    // above 0: nor the high-temperature event
  int32_t wifiTimeoutDisable;   // above 0: the Wi-Fi-on time-out does nothing
  int32_t gpsTimeSynced;        // 1 once the clock was set from GPS
  int32_t gpsFixAnnounced;      // 1 once the fix prompt played in this drive
  int32_t co2ReadyAnnounced;    // 1 once the CO2-ready prompt played in this drive
  int32_t co2SensorTimeOut;     // 1 while CO2 level announcements run
  int32_t writeProtectCount;    // write-protected card in park: announcements (0 = not counting)
  int32_t bootLogPending;       // boot-log type waiting for the boot log; -1 none
  int32_t upgradeCheck;         // result of the last firmware image check; 0 none
  int32_t needFormatSlot;       // slot that the need-format wait formats at its end
  int32_t forcedNightVision;    // 1: night vision on in every mode (SD option)
  int32_t logOptionChecked;     // 1 once the log switch files were read
  uint8_t bootLogOn;            // bootlog.txt switched the boot log on
  int32_t volumeTest;           // 1 while the phone app's volume test plays: prompts sound
                                // although voice guidance is off or the stored volume is 0
  // The SD option files' words (app/options): overrides of the settings
  // and the park time-out, the test timers' periods (seconds) and cycles,
  // and the log switches. Present files set them at each card start.
  int32_t forcedPark;           // above 0: park recording whatever ACC says
  int32_t volumeOverride;       // speaker volume 0-100 of the card's option; -1 none
  int32_t brightnessOverride;   // display brightness 0-100 of the card's option; -1 none
  int32_t parkTimeoutMs;        // park time-out of the card's option in ms; 0 none
  int32_t autoLcdPeriod;        // autolcd.txt's seconds; -1 none
  int32_t lcdAlwaysOn;          // lcdon.txt
  int32_t wifiPowerOn;          // wifipwron.txt: Wi-Fi on when the recorder reports its start
  int32_t autoEventDuration;    // timer 20
  int32_t autoEventType;        // 4096: G-sensor events only; else the event cycle 0-3
  int32_t randomEventMin;       // timer 31's bounds
  int32_t randomEventMax;
  int32_t autoTouchDuration;    // timer 32, and the point it only logs
  int32_t autoTouchX;
  int32_t autoTouchY;
  int32_t autoParkDuration;     // timer 21
  int32_t autoParkState;        // 0: the next change is drive to park, 1: park to drive
  int32_t autoStartDuration;    // timer 16: stopped this long, then
  int32_t autoStopDuration;     // recording this long
  int32_t autoAdasLdws;         // timers 26-30 in ms; 0 off
  int32_t autoAdasStopGo;
  int32_t autoAdasRcws;
  int32_t autoAdasFcws;
  int32_t autoAdasTlds;
  int32_t autoLdwsSide;         // 0: the next test lane departure is left, 1: right
  uint8_t gpsLogOn;             // each text log as its switch file opened it
  uint8_t co2LogOn;
  uint8_t voltageLogOn;
  uint8_t tempLogOn;
  uint8_t systemLogOn;
  uint8_t gsensorLogOn;
  uint8_t obdLogOn;
  // The image sensors' failure latches and the time operation started.
  int32_t frontSensorError;     // 1 once the front image sensor failed
  int32_t rearSensorError;
  std::tm powerOnTime;          // local time of the start of operation
};

APP_STATE* AppGetState();
// Gives the per-run fields their start values (AppInit).
void AppStateResetRun();

void AppSetPlayerStartMode(int mode);
int AppGetPlayerStartMode();
void AppSetUpgradeMode();
int AppGetUpgradeMode();
void AppSetSystemInitMode(int mode);
int AppGetSystemInitMode();
void AppSetSleepWakeupMode(int mode, int type);
