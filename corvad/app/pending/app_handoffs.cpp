/*
 * Answers the process shell's calls with a log line or a fixed result. The settings load is the
 * exception: it does its work and keeps the result for later queries. For power-off, command 7
 * leads to a reboot and other commands to off, while the wait hands back command 4.
 */
#include "app/pending/app_handoffs.h"

#include "app/shell/app_debug.h"
#include "settings/settings.h"

namespace {
// Stays 0 until AppSettingBackupLoad has run, so the query belongs after the load.
int g_settingBackupResult = 0;

void NotThere(const char* what) { AppDebug(0, "%s: not there yet\n", what); }
}  // namespace

int AppSystemPowerOff(POWER_OFF request) {
  AppDebug(-1, "AppSystemPowerOff - command:%d, subtype:%d\n", request.command, request.subtype);
  AppDebug(-1, "AppSystemPowerOff: boot-log record, prompt and sleep check are not there yet\n");
  return request.command == 7 ? APP_POWER_MODE_REBOOT : APP_POWER_MODE_OFF;
}

POWER_OFF AppPowerOnWaitThread() {
  AppDebug(-1, "AppPowerOnWaitThread: the sleep cycle is not there yet; powering off\n");
  return POWER_OFF{4, 0};
}

void FWInit() { NotThere("FWInit"); }

int AppSettingBackupLoad() {
  g_settingBackupResult = SettingBackupLoad();
  return g_settingBackupResult;
}

int AppSettingBackupResult() { return g_settingBackupResult; }

int AppDrvSettingInit() {
  NotThere("AppDrvSettingInit");
  return 1;
}

void AppWifiTransferQueueInit() { NotThere("AppWifiTransferQueueInit"); }
void AppWifiTransferQueueDeInit() { NotThere("AppWifiTransferQueueDeInit"); }
void AppPlaySettingOut(int) { NotThere("AppPlaySettingOut"); }
void AppPlayStopWait(int) { NotThere("AppPlayStopWait"); }
