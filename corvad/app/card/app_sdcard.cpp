// The SD card's handlers of the state machine and the start of operation.
#include "app/card/app_sdcard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "app/devices/app_devices.h"
#include "app/factory/app_factory.h"
#include "app/firmware/app_firmware.h"
#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/options/app_options.h"
#include "app/park/app_park.h"
#include "app/power/app_power.h"
#include "app/prompts/app_prompts.h"
#include "app/record/app_record_ctrl.h"
#include "app/settings/app_settings.h"
#include "app/shell/app_debug.h"
#include "app/shell/app_programs.h"
#include "app/shell/app_usage.h"
#include "app/state/app_info.h"
#include "app/state/app_msg_ids.h"
#include "app/state/app_state.h"
#include "app/state/app_thread.h"
#include "app/state/app_thread_handlers.h"
#include "board/board.h"
#include "drivers/device_drv.h"
#include "history/history.h"
#include "ipc/ipc_ids.h"
#include "records/sdcard.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

// Card statuses in CORVAD_INFO.
constexpr int kSdNone = 0;
// Set by AppUiSdInsert once the format check has passed. The unused 7 in this list is the driver's
// exFAT code, which leads to the need-format road and has no status of its own.
constexpr int kSdInUse = 1;
constexpr int kSdError = 2;
constexpr int kSdMountError = 3;
constexpr int kSdNotSupport = 4;
constexpr int kSdNeedFormat = 5;
constexpr int kSdReversed = 6;
constexpr int kSdWriteProtect = 8;

// Stop types whose follow-up the card's roads rely on.
constexpr int kStopNoFollowUp = 0;
// Given as the last argument of AppRecordStop, it leaves the reboot to the follow-up of the stop,
// so the handler itself returns 0.
constexpr int kStopReboot = 9;
constexpr int kStopFormatSlot0 = 11;
constexpr int kStopFormatSlot0Later = 13;

constexpr int kRebootCommand = 7;
constexpr int kPowerOffCommand = 6;
// Goes with the reboot after a successful format; the other reboots requested through Leave carry
// subtype 0.
constexpr int kRebootFormat = 11;

CORVAD_INFO& Info() { return *GetBlackBoxAppInfo(); }
APP_STATE& St() { return *AppGetState(); }

// Fills the request and returns 1, which the handlers pass straight back as their own result. A
// handler that returns 0 carries on and leaves the request alone.
int Leave(POWER_OFF* request, int command, int subtype) {
  *request = POWER_OFF{command, subtype};
  return 1;
}

// The milliseconds are padded to three digits: 12045 ms is logged as 12.045sec, not 12.45sec.
void Elapse(const char* tag) {
  uint64_t ms = Clock_GetSystemElapseMSEC();
  AppDebug(0, "[Elapse %s] time: %d.%03dsec\n", tag, static_cast<int>(ms / 1000), static_cast<int>(ms % 1000));
}

// Handlers that move the card to another state call this first, so that an announcement or format
// wait of the former state cannot fire in the new one.
void KillCardTimers() {
  KillTimer(APP_TIMER_ID_ERROR_ANNOUNCE);
  KillTimer(APP_TIMER_ID_NEED_FORMAT_WAIT);
}

// Any failure of access counts as absent, not only a missing file.
bool Exists(const char* devicePath) { return ::access(bb::board::Path(devicePath).c_str(), F_OK) == 0; }

// Writes out the file system that holds devicePath.
void SyncFs(const char* devicePath) {
  // Opens the parent folder, because the callers have just deleted the path itself: for
  // /mnt/mmc/EVENT it is /mnt/mmc that gets opened and synced.
  std::string path = bb::board::Path(devicePath);
  std::string dir = path.substr(0, path.rfind('/'));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The sync is best effort: when the folder cannot be opened, nothing is logged and the caller
  // goes on.
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

// fmt must take a string when text is given and an int otherwise. A fmt without a conversion is
// fine too, since printf-style formatting ignores surplus arguments.
void Lines(char c, size_t n, const char* fmt, int value, const char* text = nullptr) {
  std::string rule(n, c);
  AppDebug(-1, "%s\n", rule.c_str());
  if (text != nullptr) {
    AppDebug(-1, fmt, text);
  } else {
    AppDebug(-1, fmt, value);
  }
  AppDebug(-1, "%s\n", rule.c_str());
}

// --- format triggers of the start of operation --------------------------

bool NoFormatFile() {
  // This file vetoes a format on both roads of AppSdStartFormatCheck, whether a request file or a
  // settings code asked for it.
  if (!Exists(APP_NO_FORMAT_FILE)) return false;
  Lines('-', 56, " Detect diffrent model config. Need format. But ignore. \n", 0);
  return true;
}

// Deletes the format request in the install folder. False when it stays:
// a request that cannot be taken away would format the card again at
// every start.
bool DeleteInstallTrigger() {
  if (::unlink(bb::board::Path(APP_INSTALL_FORMAT_FILE).c_str()) != 0) {
    // errno is copied first because the calls that build the log line may change it.
    int err = errno;
    AppDebug(-1, "%s file delete error:%d(%s)\n", APP_INSTALL_FORMAT_FILE, err, std::strerror(err));
    return false;
  }
  AppDebug(0, "%s file delete success.\n", APP_INSTALL_FORMAT_FILE);
  // The deletion is written out at once, since a reboot follows the format and a request that came
  // back after it would format the card again.
  SyncFs(APP_INSTALL_FORMAT_FILE);
  return true;
}

}  // namespace

// Decides at the start of operation whether the card gets formatted. With a code of 0 only a
// request file can cause a format, and the code is then raised to 1 for the caller; any other code
// comes from applying the settings and is judged further down.
bool AppSdStartFormatCheck(int* code) {
  if (*code == 0) {
    // After a wake-up from suspend the request files are not even looked at, so a request stays in
    // place for a later full start.
    if (St().sleepWakeupMode != 0) return false;
    bool onCard = Exists(APP_CARD_FORMAT_FILE);
    bool installed = Exists(APP_INSTALL_FORMAT_FILE);
    if (onCard) Lines('-', 56, " Force format. Need format(%s). \n", 0, APP_CARD_FORMAT_FILE);
    if (installed) {
      Lines('-', 56, " Force format. Need format(%s). \n", 0, APP_INSTALL_FORMAT_FILE);
      // The card's own request goes with the format; the installed one
      // must go first.
      if (!DeleteInstallTrigger() && !onCard) {
        AppDebug(-1, "The format request %s cannot be removed. The card is not formatted.\n",
                 APP_INSTALL_FORMAT_FILE);
        return false;
      }
    } else if (!onCard) {
      return false;
    }
    // The veto is asked after the installed request was deleted, so that request is used up even
    // when no format follows.
    if (NoFormatFile()) return false;
    *code = 1;
    AppDebug(-1, "Error code:%d. Free size:%d\n", *code, AppDevices().sdDiskUsedSize(0));
    return true;
  }
  if (NoFormatFile()) return false;
  int free = AppDevices().sdDiskUsedSize(0);
  AppDebug(-1, "Error code:%d. Free size:%d\n", *code, free);
  // Code 1 always formats. Any other code formats only up to a value of 90: code 2 with 90 returns
  // true, while code 2 with 91 is logged and recording starts.
  if (*code == 1 || free <= 90) return true;
  AppDebug(-1, "There is no config in SD-Card(code:%d). But Free size is %d. GO record.\n", *code, free);
  return false;
}

namespace {

// --- shared bodies -----------------------------------------------------

// A card that cannot be used: its status, the LED and a prompt, the
// recorder stopped, and the announcement every 20 s.
int CardFailure(const SYSTEM_MESSAGE& msg, int status, int led, int prompt) {
  KillCardTimers();
  CORVAD_INFO& info = Info();
  info.sdStatus = status;
  info.sdEventSlot = msg.param1;
  // The count starts at 1 only while parked. In drive mode it is 0, which keeps
  // AppTimerErrorAnnounce from counting towards a power-off, so the announcements go on.
  if (status == kSdWriteProtect) St().writeProtectCount = info.recordMode != 0 ? 1 : 0;
  // The stop has no follow-up, because the device stays on to show and announce the failure.
  if (info.recordStatus != 0) AppRecordStop(1, 1, 1, kStopNoFollowUp);
  AppDevices().ledSetStatusMode(led);
  AppPlayWav(prompt, 0);
  StartTimer(APP_TIMER_ID_ERROR_ANNOUNCE, APP_SD_ANNOUNCE_MS);
  return 0;
}

// The card went or was replaced: reboot once the recorder has stopped.
int CardGone(const SYSTEM_MESSAGE& msg, POWER_OFF* request, const char* name) {
  KillCardTimers();
  CORVAD_INFO& info = Info();
  // This status also changes what a later insert does: AppUiSdInsert reboots when it finds kSdNone
  // instead of starting operation.
  info.sdStatus = kSdNone;
  info.sdEventSlot = msg.param1;
  if (info.recordStatus != 0) {
    AppRecordStop(1, 1, 1, kStopReboot);
    return 0;
  }
  // With no recording to stop, a result of 1 lets the reboot go ahead at once; otherwise a stop is
  // still being waited for and this message is only logged.
  if (AppRecordStopDuplicateCheck(msg.id) == 1) return Leave(request, kRebootCommand, 0);
  AppDebug(-1, ">>>>> wait for stopping(%s) <<<<<\n", name);
  return 0;
}

// The firmware image decides in the upgrade start mode: it is installed,
// or the device reboots without one.
int UpgradeCheck(POWER_OFF* request) {
  APP_STATE& st = St();
  st.upgradeCheck = FWUpgradeFileCheck();
  // The check's result travels as the message parameter. AppUiFirmwareUpgrade ignores a 0, so the
  // case without an image has to be settled here with a reboot.
  if (st.upgradeCheck != 0) {
    AppDebug(0, "<<< Firmware-Upgrade:%x >>>\n", st.upgradeCheck);
    AppUiParamCommand(APP_MSG_ID_UI_FIRMWARE_UPGRADE, st.upgradeCheck);
    DeviceDrvPowerOn();
    return 0;
  }
  AppDebug(-1, "App is upgrade mode. but upgrade file is not exist.\n");
  return Leave(request, kRebootCommand, 0);
}

// In the upgrade start mode a card reported as exFAT or unformatted is still searched for a
// firmware image. Otherwise both reports end in the same need-format message for slot 0.
int ExfatOrUpgradeCheck(POWER_OFF* request) {
  KillCardTimers();
  if (St().upgradeMode > 0) return UpgradeCheck(request);
  St().upgradeCheck = 0;
  AppUiParamCommand(APP_MSG_ID_UI_SD_NEED_FORMAT, 0);
  return 0;
}

}  // namespace

// --- the driver's status report ------------------------------------------

int AppUiSdStatus(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_SD_STATUS\n");
  KillCardTimers();
  SDCARD_MASSAGE s;
  // When no valid record came with the message, the handler gives up with the status and sizes
  // unchanged, though the card timers are already stopped.
  if (!AppUiTakeRecord(msg, &s, sizeof s)) {
    AppDebug(-1, "app Ui msg : APP_MSG_ID_UI_SD_STATUS - data is invalid.\n");
    return 0;
  }
  AppDebug(0, "sd1Status:%d(%x),%dM, sd2Status:%d(%x),%dM\n", s.sd1Status, static_cast<unsigned>(s.sd1Status),
           s.sd1Size, s.sd2Status, static_cast<unsigned>(s.sd2Status), s.sd2Size);
  CORVAD_INFO& info = Info();
  info.sdSize[0] = s.sd1Size;
  info.sdSize[1] = s.sd2Size;
  // The first card alone decides what happens next; of the second, the status is only logged and
  // the size kept.
  uint8_t ok = s.sd1Status == 1 ? 1 : 0;
  info.sdReady = ok;
  AppDebug(0, "SD OK - %x\n", ok);
  if ((ok & 1) != 0) {
    AppUiParamCommand(APP_MSG_ID_SYSTEM_SD_INSERT, 0);
    return 0;
  }
  AppDebug(-1, "SD0 error. status:%d\n", s.sd1Status);
  if (AppDevices().lcdIsTurnOff()) AppDevices().lcdTurnOn();
  int id;
  // Status 2, the reversed card's 6 and values not listed here all become the general card error.
  switch (s.sd1Status) {
    case 0: id = APP_MSG_ID_UI_SD_EMPTY; break;
    case 3: id = APP_MSG_ID_UI_SD_MOUNT_ERROR; break;
    case 4: id = APP_MSG_ID_UI_SD_NOT_SUPPORT; break;
    case 5: id = APP_MSG_ID_UI_SD_NEED_FORMAT_UPGRADE_CHECK; break;
    case 7: id = APP_MSG_ID_UI_SD_EXFAT; break;
    case 8: id = APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR; break;
    default: id = APP_MSG_ID_UI_SD_ERROR; break;
  }
  AppUiParamCommand(id, 0);
  DeviceDrvPowerOn();
  return 0;
}

// --- start of operation ---------------------------------------------------

int AppUiSdInsert(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  // Starts operation on a usable card. The order of the checks matters: a running recording, a
  // card missed earlier and the upgrade mode each end the start before any setting is applied, and
  // the format check ends it before the status says in use.
  AppDebug(1, "app Ui msg : APP_MSG_ID_SYSTEM_SD%d_INSERT\n", msg.param1);
  Elapse("Insert");
  KillCardTimers();
  CORVAD_INFO& info = Info();
  APP_STATE& st = St();

  // A recording runs: it is closed first, and the device starts afresh.
  if (info.recordStatus != 0) {
    AppRecordStop(1, 1, 1, kStopReboot);
    return 0;
  }
  // A card reported missing earlier in this run comes back only through a
  // new run.
  if (info.sdStatus == kSdNone) {
    // CardGone and AppUiSdEmpty leave kSdNone behind. CORVAD_INFO must therefore begin a run with
    // another status, or the very first insert would end in this reboot.
    info.realParkMode = 0;
    info.adasAlarm = 0;
    info.recordStatus = 0;
    info.eventStatus = 0;
    return Leave(request, kRebootCommand, 0);
  }
  if (st.upgradeMode > 0) return UpgradeCheck(request);

  st.upgradeCheck = 0;
  AppSafecamDBFileCheck();
  Elapse("Start");
  info.recordRunPending = 1;
  AppReadCPUInfo();
  // The settings are applied before the format check because their result is the code that the
  // check judges.
  int code = AppNewSettingApply(1);
  AppCallConnect();
  Elapse("1");

  if (AppSdStartFormatCheck(&code)) {
    Lines('-', 44, " Detect diffrent model config. Need format.(%d) \n", code);
    AppPlayWav(APP_WAV_POPUP, 0);
    // The format takes the same road as a user's request. Parameter 0 names the only slot, and
    // recordStatus is still 0 here, so AppUiSdFormatByGui need not stop the recorder first.
    AppUiParamCommand(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0);
    DeviceDrvPowerOn();
    return 0;
  }

  Elapse("2");
  // A wake-up by ACC starts silently.
  if (st.sleepWakeupMode == 0 && st.sleepWakeupType != 2) AppPlayWav(APP_WAV_START_SYSTEM, 0);
  Elapse("3");
  Elapse("4");
  AppStartOptionCheck();
  Elapse("5");
  AppInfoUpdate();
  Elapse("6");
  AppPowerOnTime();
  Elapse("7");
  Elapse("8");
  Elapse("Middle");

  info.sdStatus = kSdInUse;

  // A boot-log record that waited for the card: only the Wi-Fi records
  // are kept.
  if (st.bootLogPending != -1 && AppDevices().bootLogReady() > 0) {
    // A record of another type is dropped, and -1 then marks that nothing waits. While the boot
    // log is not ready, this block is skipped and the record stays pending.
    int type = st.bootLogPending;
    if (type >= 27 && type <= 30) AppDevices().bootLogPush(0, type, 0);
    st.bootLogPending = -1;
  }
  // A wake-up into driving is over at this point, so both sleep fields go back to 0; a wake-up
  // into parking keeps them. This must come after the format check and the start prompt, which
  // still read them.
  if (st.sleepWakeupMode > 0 && info.recordMode == 0) {
    st.sleepWakeupMode = 0;
    st.sleepWakeupType = 0;
    AppDebug(0, "Set Sleep Mode:%d, Type:%d\n", st.sleepWakeupMode, st.sleepWakeupType);
  }
  // Parking that is switched off powers the board off instead.
  if (info.recordMode != 0 && (GetAutoParkValue() <= 0 || GetParkModeValue() > 1)) {
    // Reached while parked when automatic parking is 0 or less, or the park mode is above 1. If
    // the quick power-off answers 0, the start simply goes on.
    info.recordStatus = 0;
    if (AppSystemQuickPowerOff(1, 0, 19, request) != 0) return 1;
  }
  if (st.factoryMode > 0) {
    AppEnterFactoryMode();
    return 0;
  }

  // Set before the recorder is started, and in the player modes as well. From here on, another
  // insert message takes the stop-and-reboot road at the top.
  info.recordStatus = 1;
  AppParkEventLoad(info.recordMode);
  AppStartParkTimeout(info.recordMode);
  // Mode 0 records and mode 1 asks cormira to start decoding; any other mode, such as the image
  // viewer, starts neither from here.
  switch (st.playerStartMode) {
    case 0: AppRecordStart(0, 0); break;
    case 1:
      AppPlayerIPCCommand(IPC_MSG_ID_CORMIRA_DECODER_START);
      DeviceDrvPowerOn();
      break;
    default: DeviceDrvPowerOn(); break;
  }
  return 0;
}

// --- removal and replacement --------------------------------------------

int AppUiSdRemove(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_SYSTEM_SD%d_REMOVE\n", msg.param1);
  return CardGone(msg, request, "APP_MSG_ID_UI_SD_REMOVE");
}

// A replaced card is treated like a removed one: it is not taken into use in this run but only
// after the reboot.
int AppUiSdReInsert(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SD_RE_INSERT\n");
  return CardGone(msg, request, "APP_MSG_ID_UI_SD_RE_INSERT");
}

// --- card failures --------------------------------------------------------

int AppUiSdEmpty(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SD%d_EMPTY\n", msg.param1);
  return CardFailure(msg, kSdNone, APP_LED_SD_NO_CARD, APP_WAV_NO_SD);
}

int AppUiSdError(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_SD%d_ERROR\n", msg.param1);
  return CardFailure(msg, kSdError, APP_LED_SD_ERROR, APP_WAV_SD_ERROR);
}

int AppUiSdMountError(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SD%d_MOUNT_ERROR\n", msg.param1);
  return CardFailure(msg, kSdMountError, APP_LED_SD_ERROR, APP_WAV_SD_ERROR);
}

int AppUiSdNotSupport(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SD%d_NOT_SUPPORT\n", msg.param1);
  return CardFailure(msg, kSdNotSupport, APP_LED_SD_ERROR, APP_WAV_NOT_SUPPORT);
}

int AppUiSdReverseInsert(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SD%d_REVERSE_INSERT\n", msg.param1);
  return CardFailure(msg, kSdReversed, APP_LED_SD_ERROR, APP_WAV_SD_REVERSE);
}

int AppUiSdWriteProtectError(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_SD%d_WRITE_PROTECT_ERROR\n", msg.param1);
  return CardFailure(msg, kSdWriteProtect, APP_LED_SD_ERROR, APP_WAV_SD_ERROR);
}

int AppTimerErrorAnnounce(int, POWER_OFF* request) {
  APP_STATE& st = St();
  int status = Info().sdStatus;
  AppDebug(0, ">>>>> APP_TIMER_ID_ERROR_ANNOUNCE %d <<<<<\n", status);
  // The prompt follows the status at the moment of expiry, not the one that started the timer.
  switch (status) {
    case kSdNone: AppPlayWav(APP_WAV_NO_SD, 0); break;
    case kSdError:
    case kSdMountError: AppPlayWav(APP_WAV_SD_ERROR, 0); break;
    case kSdNotSupport: AppPlayWav(APP_WAV_NOT_SUPPORT, 0); break;
    case kSdReversed: AppPlayWav(APP_WAV_SD_REVERSE, 0); break;
    // CardFailure starts the count at 1 while parked. The first expiry makes it 2 and the second
    // 3, both announced; the third makes it 4, which is above 3 and asks for the power-off.
    case kSdWriteProtect:
      // Parked with a write-protected card: two more announcements, then
      // the board goes off.
      if (st.writeProtectCount > 0 && ++st.writeProtectCount > 3) return Leave(request, kPowerOffCommand, 0);
      AppPlayWav(APP_WAV_SD_ERROR, 0);
      break;
    default: break;  // in use, needs format, exFAT: silent
  }
  return 0;
}

// --- format -----------------------------------------------------------------

int AppUiSdNeedFormat(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SD%d_NEED_FORMAT\n", msg.param1);
  KillCardTimers();
  St().needFormatSlot = msg.param1;
  Info().sdEventSlot = msg.param1;
  Info().sdStatus = kSdNeedFormat;
  AppDevices().ledSetStatusMode(APP_LED_SD_FORMAT);
  AppPlayWav(APP_WAV_NEED_FORMAT, 0);
  // Nothing is formatted or stopped yet. The format needs an AppUiSdFormatByGui message, and
  // AppUiSdFormatCancel ends this wait.
  StartTimer(APP_TIMER_ID_NEED_FORMAT_WAIT, APP_SD_NEED_FORMAT_WAIT_MS);
  return 0;
}

int AppUiSdExfat(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SD(%d)_EXFAT\n", msg.param1);
  return ExfatOrUpgradeCheck(request);
}

int AppUiSdNeedFormatUpgradeCheck(const SYSTEM_MESSAGE&, POWER_OFF* request) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SD_NEED_FORMAT_UPGRADE_CHECK\n");
  return ExfatOrUpgradeCheck(request);
}

int AppUiSdFormatNotiByGui(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SD%d_FORMAT_NOTI_BY_GUI\n", msg.param1);
  AppPlayWav(APP_WAV_POPUP, 0);
  return 0;
}

int AppUiSdFormatByGui(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  int param = msg.param1;
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SD%d_FORMAT_BY_GUI\n", param);
  // Slot 0 is the only card; 2 is slot 0 again after the recorder stopped.
  // A request for any other slot formats nothing.
  if (param != 0 && param != 2) {
    AppDebug(-1, "SD%d Format Error. There is no such card. The format request is refused.\n", param);
    return 0;
  }
  KillCardTimers();
  AppDevices().ledSetStatusMode(APP_LED_SD_FORMAT);
  CORVAD_INFO& info = Info();
  if (info.recordStatus != 0) {
    // While recording, this pass only stops the recorder. The request has to come back after the
    // stop, find recordStatus at 0 and go on to the format below. The two stop types keep a first
    // request (0) apart from one that already came back (2).
    AppRecordStop(1, 0, 0, param == 0 ? kStopFormatSlot0 : kStopFormatSlot0Later);
    return 0;
  }
  AppPlayWav(APP_WAV_SD_FORMAT, 0);
  AppLogOptionClose(1, 0);
  AppLogOptionReset();
  // The history is ended and backed up before the card is wiped. Both outcomes below call
  // history_restore, so a failed format does not lose it.
  history_terminate();
  history_backup();

  // Here 0 means failure. The mount error message then sets the status, the light and the repeated
  // announcement through CardFailure, and no reboot is requested.
  if (AppDevices().sdFormat(0) == 0) {
    AppUiParamCommand(APP_MSG_ID_UI_SD_MOUNT_ERROR, 0);
    history_restore();
    return 0;
  }
  AppDebug(0, "Format OK\n");
  history_restore();
  // The settings are saved again only if the card reports ready after the format; the reboot
  // follows either way.
  if (AppDevices().sdReady(0) > 0) SettingSave(1);
  AppDebugSet();
  return Leave(request, kRebootCommand, kRebootFormat);
}

int AppUiSdFormatCancel(const SYSTEM_MESSAGE& msg, POWER_OFF*) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_SD_FORMAT_CANCEL\n");
  KillTimer(APP_TIMER_ID_NEED_FORMAT_WAIT);
  Info().sdEventSlot = msg.param1;
  // AppUiSdNeedFormat does not stop a recording, so one may still be running when the user
  // declines.
  if (Info().recordStatus != 0) AppRecordStop(1, 1, 1, kStopNoFollowUp);
  AppDevices().ledSetStatusMode(APP_LED_SD_ERROR);
  AppPlayWav(APP_WAV_SD_ERROR, 0);
  // The status stays (needs format), for which the announcement is silent.
  StartTimer(APP_TIMER_ID_ERROR_ANNOUNCE, APP_SD_ANNOUNCE_MS);
  return 0;
}

int AppUiSdWaitFormat(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_SD_WAIT_FORMAT\n");
  return 0;
}

// --- folder deletion --------------------------------------------------------

int AppUiFolderEmptyByGui(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  int index = msg.param1;
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_FOLDER_EMPTY_BY_GUI(%d)\n", index);
  // The two tables are paired by index: 0 deletes the INF folder and logs it as Drive, 3 deletes
  // PARK.
  static const char* const kFolders[] = {"INF", "EVENT", "USER", "PARK"};
  static const char* const kKinds[] = {"Drive", "Event", "Manual", "Park"};
  if (index >= 0 && index < 4) {
    const char* const mounts[] = {"/mnt/mmc", "/mnt/mmc1"};
    // Both mounts are tried whatever cards are present; a folder that does not exist is only
    // logged.
    for (int card = 0; card < 2; ++card) {
      std::string folder = std::string(mounts[card]) + "/" + kFolders[index];
      if (Exists(folder.c_str())) {
        // The index test above limits the path to two mounts times four folder names. The folder
        // itself goes, not just its contents.
        bb::board::Run({"rm", "-rf", folder});
        // Written out before the reboot at the end of the handler, so that the deletion is on the
        // card by then.
        SyncFs(folder.c_str());
        AppDebug(0, "SD%d %s Folder Empty(rm -rf %s)\n", card, kKinds[index], folder.c_str());
      } else {
        AppDebug(0, "There is no SD%d %s Folder(%s)\n", card, kKinds[index], folder.c_str());
      }
    }
  } else if (index != 4) {
    // Index 4 deletes nothing and is not logged as an error. Like an invalid index, it still ends
    // in the reboot.
    AppDebug(-1, "Folder Empty Error. Folder index is invalid(%d)\n", index);
  }
  return Leave(request, kRebootCommand, 0);
}

// --- firmware upgrade ---------------------------------------------------------

int AppUiFirmwareUpgrade(const SYSTEM_MESSAGE& msg, POWER_OFF* request) {
  AppDebug(1, "app Ui msg : APP_MSG_ID_UI_FIRMWARE_UPGRADE(type:%x)\n", static_cast<unsigned>(msg.param1));
  // 0 means that no image was found, so the running state is left untouched and no reboot is
  // requested.
  if (msg.param1 == 0) return 0;
  CORVAD_INFO& info = Info();
  info.adasAlarm = 0;
  info.recordStatus = 0;
  info.eventStatus = 0;
  AppDevices().ledSetStatusMode(APP_LED_FIRMWARE_UPGRADE);
  // The reboot is requested as soon as this call returns, so work that must be complete before the
  // restart has to finish inside it.
  FWUpgradeStart(msg.param1);
  return Leave(request, kRebootCommand, 0);
}
