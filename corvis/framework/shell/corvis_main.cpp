// corvis, the on-screen interface.
//
//   corvis [-h] [-n model] [-s start-mode]
//
// Starts the settings, the queues and the timers, the display, the screens
// and the request and receive threads (GuiInit), then waits for a control
// message or a signal to end.
#include <getopt.h>

#include <cstdio>
#include <cstring>

#include "app_makers.h"
#include "board/board_fb.h"
#include "filelist/file_list.h"
#include "ipc/gui_msg.h"
#include "ipc/gui_senders.h"
#include "ipc/ipc.h"
#include "mem/bb_mem.h"
#include "settings/settings.h"
#include "shell/gui_log.h"
#include "shell/gui_shell.h"
#include "shell/gui_signals.h"
#include "shell/gui_start_mode.h"
#include "timer/timer.h"

namespace {

constexpr const char* kUsage[] = {
    "----------------------------------------",
    "Usage: ./corvis [OPTION]",
    "----------------------------------------",
    "-h              : help",
    "-s [Start Mode] : gui start mode",
    "CALIBRATION     : calibration gui",
    "DRIVE           : drive record start gui",
    "PARK            : park record start gui",
    "PLAY            : play list gui",
    "SETTING         : setting gui",
    "NOSD            : no sd gui",
    "NOTSUPPORTSD    : not support sd gui",
    "SDERROR         : sd error gui",
    "SDFORMAT        : sd format gui",
    "POWERON         : power on gui",
    "POWEROFF        : power off gui",
    "RESET           : reset gui",
    "UPGRADE         : firmware upgrade gui",
    "EVENT           : event notificaton",
    "SLEEP           : power on wait.",
    "IMAGE           : image viewer",
    "IMG             : resource validation test",
    "POPUP           : show all popups",
    "CAPTURE         : capture(bmp image) all popups",
};

void Line(const char* text) { GuiPrint("%s\n", text); }

// The clean end: threads, screens, display, timers and the queue; main's
// status.
int Stop(const char* how) {
  DeInit();
  Line("----------------------------------------");
  Line(how);
  Line("----------------------------------------");
  return 1;
}

// Waits for a control message; the clean end of SIGTERM and the report of a
// crash run here too. Returns main's status.
int ControlLoop() {
  for (;;) {
    if (int sig = GuiSignalCrashed(); sig != 0) GuiSignalCrashEnd(sig);
    if (GuiSignalEndRequested() != 0) return Stop("         gui stoppped in handler        ");
    SYSTEM_MESSAGE m;
    if (SystemMessageReceiveBlocked(&m, GUI_MSG_TYPE_SYSTEM) <= 0) continue;
    bbMemFree(m.payload);
    if (m.id == GUI_MSG_ID_SYSTEM_RESET) {
      Line("Gui control msg : GUI_MSG_ID_SYSTEM_RESET");
    } else if (m.id == GUI_MSG_ID_SYSTEM_POWER_OFF) {
      Line("Gui control msg : GUI_MSG_ID_SYSTEM_POWER_OFF");
    } else if (m.id == GUI_MSG_ID_SYSTEM_EXIT) {
      Line("Gui control msg : GUI_MSG_ID_SYSTEM_EXIT");
    } else {
      continue;
    }
    return Stop("               gui stoppped             ");
  }
}

}  // namespace

int main(int argc, char** argv) {
  GuiDebugInit();
  char model[32];
  std::memset(model, 0, sizeof model);
  std::snprintf(model, sizeof model, "%s", "KT-71A");

  Line("----------------------------------------");
  Line(" Blackbox Gui Info");
  Line("----------------------------------------");
  GuiPrint(" Build   - %s, %s\n", __DATE__, __TIME__);
  GuiPrint(" Version - %d.%d%d\n", 0, 2, 0);
  Line("----------------------------------------");
  SetCurrPath(argv[0]);

  int startMode = GUI_START_MODE_NONE;
  int opt;
  while ((opt = ::getopt(argc, argv, "hn:s:")) != -1) {
    if (opt == 'h') {
      for (const char* l : kUsage) Line(l);
      return 0;
    }
    if (opt == 'n') std::snprintf(model, sizeof model, "%s", optarg);
    if (opt == 's') {
      if (std::strcmp(optarg, "IMAGE") == 0) Line("***** Image Viewer Mode *****");
      // An unknown name keeps what an earlier -s gave.
      if (int n = GuiStartModeNumber(optarg); n != GUI_START_MODE_NONE) startMode = n;
      GuiPrint("Start Mode - %s(%d)\n", optarg, startMode);
    }
  }

  GuiSignalInstall();
  SettingSetDebeg(0, model, "Gui-Config");
  IPCMessageInit(0, "Corvis");
  SystemMessageInit(98769876, "Corvis");
  if (int scale = TimerSimTimeScaleStart(); scale > 1) {
    GuiDebug(-1, "simulated board: timers run %d times faster (BB_SIM_TIME_SCALE)\n", scale);
  }
  TimerInit("Gui", kGuiTimerCount, GuiTimerCallback);
  // tslib finds the touch panel, its filters and its calibration through
  // these variables.
  bb::board::TouchEnvironment();

  GuiPrint("Gui start. type:%d\n", startMode);
  GuiApplicationInstall();
  // The play screens' recorded-file list lives as long as the process.
  FileListInit();
  GuiInit(startMode);
  const int status = ControlLoop();
  FileListDeinit();
  return status;
}
