/*
 * Turns the text of a start option into a small number and that number into a first display. Most
 * modes only select an application id; a few draw a window or run a test on the spot. The name
 * table and the switch share one enum, so the result of GuiStartModeNumber is what
 * GuiShowFirstScreen expects. A window drawn here has no application behind it, so g_testWindow
 * owns it until another replaces it or GuiStartModeRelease drops it.
 */
#include "shell/gui_start_mode.h"

#include <cstring>
#include <memory>

#include "builders/live_windows.h"
#include "builders/play_windows.h"
#include "display/gui_sdl.h"
#include "screen/app_switcher.h"
#include "shell/gui_records.h"
#include "testmodes/gui_test_img.h"
#include "testmodes/gui_test_popup.h"
#include "window/window_base.h"

namespace {

// The values follow from the position: kPowerOn is 0, kDrive 5, kSpeedCam 26. An entry put in the
// middle renumbers all that come after it.
enum : int {
  kPowerOn, kInitPowerOn, kPowerOff, kReset, kCalibration, kDrive, kPark, kPlay, kSetting, kNoSd,
  kNotSupportSd, kSdError, kSdFormat, kSdReverse, kSdSelect, kUpgrade, kUpgradeMode, kEvent, kSleep,
  kPopup, kCapture, kImage, kImg, kKs, kFbTest, kOnGps, kSpeedCam,
};
// Stops the build when an entry is added at the end and the count in the header is not raised with
// it (26 + 1 = 27).
static_assert(kSpeedCam + 1 == GUI_START_MODE_COUNT);

struct ModeName {
  const char* name;
  int number;
};
constexpr ModeName kNames[] = {
    {"POWERON", kPowerOn},   {"INITPOWERON", kInitPowerOn}, {"POWEROFF", kPowerOff},
    {"RESET", kReset},       {"CALIBRATION", kCalibration}, {"DRIVE", kDrive},
    {"NORMAL", kDrive},      {"PARK", kPark},               {"PLAY", kPlay},
    {"SETTING", kSetting},   {"NOSD", kNoSd},               {"NOTSUPPORTSD", kNotSupportSd},
    {"SDERROR", kSdError},   {"SDFORMAT", kSdFormat},       {"SDREVERSE", kSdReverse},
    {"SDSELECT", kSdSelect}, {"UPGRADE", kUpgrade},         {"UPGRADE_MODE", kUpgradeMode},
    {"EVENT", kEvent},       {"SLEEP", kSleep},             {"POPUP", kPopup},
    {"CAPTURE", kCapture},   {"IMAGE", kImage},             {"IMG", kImg},
    {"KS", kKs},             {"FBTEST", kFbTest},           {"ONGPS", kOnGps},
    {"SPEEDCAM", kSpeedCam},
};

// The window a test mode draws; kept while the process runs.
std::unique_ptr<CWindowBase> g_testWindow;

// Takes ownership of w and deletes the window shown before; a null w only does the latter.
void Show(CWindowBase* w) {
  g_testWindow.reset(w);
  if (w == nullptr) return;
  w->DrawAll(0);
  w->Update();
}

// Mode and status are written to the shared record before the switch, so they are already set when
// the recording screen is selected.
void RecordScreen(int recordMode) {
  CORVAD_INFO* info = GetBlackBoxAppInfo();
  info->recordMode = recordMode;
  info->recordStatus = 1;
  SetAppID(GUI_APP_RECORDING);
}

}  // namespace

int GuiStartModeNumber(const char* name) {
  for (const ModeName& m : kNames) {
    if (std::strcmp(m.name, name) == 0) return m.number;
  }
  return GUI_START_MODE_NONE;
}

void GuiShowFirstScreen(int startMode) {
  switch (startMode) {
    case kPowerOn: return SetAppIDParam(GUI_APP_NOTIFICATION, 1, 0);
    case kInitPowerOn: return SetAppIDParam(GUI_APP_NOTIFICATION, 1, 1);
    case kPowerOff: return SetAppID(GUI_APP_NOTIFICATION, 2);
    case kReset: return SetAppID(GUI_APP_NOTIFICATION, 3);
    case kCalibration: return SetAppID(GUI_APP_CALIBRATION);
    case kDrive: return RecordScreen(0);
    case kPark: return RecordScreen(1);
    case kPlay:
      PlayerFileScan(0);
      return SetAppID(GUI_APP_PLAY_LIST);
    case kSetting: return SetAppID(GUI_APP_LIST_SETTING);
    case kNoSd: return SetAppID(GUI_APP_NOTIFICATION, 4);
    case kNotSupportSd: return SetAppID(GUI_APP_NOTIFICATION, 7);
    case kSdError: return SetAppID(GUI_APP_NOTIFICATION, 5);
    case kSdFormat: return SetAppIDParam(GUI_APP_NOTIFICATION, 8, 0);
    case kSdReverse: return SetAppID(GUI_APP_NOTIFICATION, 12);
    case kSdSelect: return SetAppID(GUI_APP_NOTIFICATION, 9);
    case kUpgrade: return SetAppID(GUI_APP_NOTIFICATION, 21);
    case kUpgradeMode: return SetAppID(GUI_APP_NOTIFICATION, 23);
    case kEvent:
      return Show(GuiComLiveEventInfo(GuiGetSurface(), GuiGetFont(), 1234, 4567, "2015/05/01 16:30:20",
                                      "2015/05/01 20:50:20"));
    case kSleep: return SetAppID(GUI_APP_NOTIFICATION, 25);
    case kPopup: return GuiDisplayPopupTest(0);
    case kCapture: return GuiDisplayPopupTest(1);
    case kImage: return SetAppID(GUI_APP_IMAGE_VIEWER);
    case kImg:
      GuiResourceImgTest();
      return SetAppID(GUI_APP_NOTIFICATION, 1);
    case kKs:
      return Show(GuiComCreateKSIntegrityReportWnd(GuiGetSurface(), GuiGetFont(), 0, 0, 480, 320, 1, 1000, 1000));
    // Listed so that they do not fall into the default, which would show a notification.
    case kFbTest:
    case kOnGps:
    case kSpeedCam:
      return;
    // GUI_START_MODE_NONE ends here too, so an unknown name still brings up a screen.
    default:
      return SetAppID(GUI_APP_NOTIFICATION, 1);
  }
}

void GuiStartModeRelease() { g_testWindow.reset(); }
