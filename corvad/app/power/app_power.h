// How a run of the application ends and what the board does next: the
// handlers of the supply and temperature events (and of the reset and
// power-off ids), the quick power-off, the power-off request that main
// hands to AppSystemPowerOff, the core-voltage steps, and the sleep cycle
// with its timed wake-up.
//
// The power-off requests (POWER_OFF): 0 end now; 4, 5 and 6 power off
// after a DC loss, the power key or a refused parking; 7 reboot with the
// reason as subtype; 8, 9 and 10 low voltage, park time-out and high
// temperature, which sleep instead when the sleep setting allows it.
#pragma once
#include <cstdint>

#include "records/power_off.h"

// Power modes of AppSystemPowerOff.
constexpr int APP_POWER_MODE_OFF = 1;
constexpr int APP_POWER_MODE_REBOOT = 2;
constexpr int APP_POWER_MODE_SLEEP = 3;

// ---- the power-off road ----

// The ordered quick power-off of the power key, a lost supply, a refused
// parking (notice 1) and of every recorder stop whose follow-up is a
// request (notice 0, recording 0). 1: the calling handler ends the state
// machine (the board was cut and *request is {4, 0}, or the request stands
// as the caller filled it); 0: a recorder stop was asked for and the state
// machine goes on.
int AppSystemQuickPowerOff(int notice, int recording, int type, POWER_OFF* request);
// main's power-off once AppThread has returned: the final boot-log record,
// the prompt, the logs saved, and the power mode (1 power off, 2 reboot,
// 3 sleep). A second call before the next AppInit only answers 1.
int AppSystemPowerOff(POWER_OFF request);

// Core voltage in hundredths of a volt (86, 88, 90 or 92) written to the
// PMIC. Returns 0.
int AppSysVoltage(int level);
// One core-voltage step after a finished file, down when the board is at
// 70 °C or more, up otherwise: 1 when it stepped or is at its end, 0 when
// skipped (an event records, or nothing records).
int AppSysVoltageControl();
void AppCPUClkControl(int);

// ---- sleep and wake-up ----

// The sleep cycle after power mode 3: suspends and wakes the board until a
// wake-up asks for more than a supply check. {0, 0}: start the application
// again (in park or drive by the wake-up mode); {4, 0} DC lost and {8, 0}
// low supply: power off.
POWER_OFF AppPowerOnWaitThread();
// One suspend: 0 after a suspend and resume, 1 when the board did not
// suspend (ACC on or DC out).
int AppEnterSleep_V526();
// What woke the board: 1 a quiet timed wake-up with a good supply (sleep
// again), 2 ACC on, 3 an impact or another wake-up (restart in park with an
// event), 4 the ACC line without an impact (restart in park), 5 DC lost,
// 6 supply below the cut-off.
int AppExitSleep_V526();
// The supply check of a timed wake-up (at most about 5 s): 1, 2, 5 or 6.
int AppSleepMonitorVoltage_V526();
int AppEnterSleep();
int AppExitSleep();
int AppSleepMonitorVoltage();
// Whether a sleep request (8, 9, 10) suspends the board (1) or powers it
// off (0); ends the park time-out and tells the recorder when it sleeps.
int AppEnterSleepCheck(int type);
// The interrupt count of a device in /proc/interrupts (first processor),
// 0 when it cannot be read or has no such line.
int AppGetInterruptCnt(const char* name);

// Sleep state accessors (AppSetSleepWakeupMode is in app/state/app_state.h).
int AppGetSleepWakeupMode();
int AppGetSleepWakeupType();
void AppSetSleepType(int type);
int AppGetSleepType();

// Drive or park by the ignition for the start of operation: recordMode and
// realParkMode 1 when the supply monitor sees ACC off, else 0.
void AppRecordModeByAcc();

// Waits ms of the program's clock (less real time on a simulated board
// with a time scale). Tests put their own wait in place (null: the real
// one back).
void AppPowerWait(int ms);
void AppPowerSetWait(void (*wait)(int ms));
