/*
 * Ties each screen's id to the function that makes it, in one constant table, and hands every pair
 * to the app table in a single loop. No screen is made here; only the function pointers are passed
 * on.
 */
#include "app_makers.h"

#include "calibration/calibration.h"
#include "debugsetting/debug_setting.h"
#include "factory/simple_factory.h"
#include "gpssense/gps_sense.h"
#include "imageviewer/image_viewer.h"
#include "integrity/ks_integrity.h"
#include "notification/notification.h"
#include "playfolder/play_folder_menu.h"
#include "playlist/play_list.h"
#include "playvideo/play_video.h"
#include "recording/recording.h"
#include "screen/app_switcher.h"
#include "settings/list_setting.h"

namespace {

// The make function must have the exact GuiAppMaker signature, as the table is built at compile
// time from plain function pointers.
struct Maker {
  int id;
  GuiAppMaker make;
};
// One line a screen; a slot without a line keeps its stand-in.
constexpr Maker kMakers[] = {
    {GUI_APP_NOTIFICATION, MakeNotificationApp},
    {GUI_APP_RECORDING, MakeRecordingApp},
    {GUI_APP_PLAY_FOLDER_MENU, MakePlayFolderMenuApp},
    {GUI_APP_PLAY_LIST, MakePlayListApp},
    {GUI_APP_PLAY_VIDEO, MakePlayVideoApp},
    {GUI_APP_LIST_SETTING, MakeListSettingApp},
    {GUI_APP_KS_INTEGRITY, MakeKSIntegrityApp},
    {GUI_APP_CALIBRATION, MakeCalibrationApp},
    {GUI_APP_SIMPLE_FACTORY, MakeSimpleFactoryApp},
    {GUI_APP_IMAGE_VIEWER, MakeImageViewerApp},
    {GUI_APP_GPS_SENSE, MakeGPSSenseApp},
    {GUI_APP_DEBUG_SETTING, MakeDebugSettingApp},
};

}  // namespace

void GuiApplicationInstall() {
  for (const Maker& m : kMakers) GuiAppSetMaker(m.id, m.make);
}
