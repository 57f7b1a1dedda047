#include "app_makers.h"

#include "integrity/ks_integrity.h"
#include "notification/notification.h"
#include "recording/recording.h"
#include "screen/app_switcher.h"
#include "settings/list_setting.h"

namespace {

struct Maker {
  int id;
  GuiAppMaker make;
};
// One line a screen; a slot without a line keeps its stand-in.
constexpr Maker kMakers[] = {
    {GUI_APP_NOTIFICATION, MakeNotificationApp},
    {GUI_APP_RECORDING, MakeRecordingApp},
    {GUI_APP_LIST_SETTING, MakeListSettingApp},
    {GUI_APP_KS_INTEGRITY, MakeKSIntegrityApp},
};

}  // namespace

void GuiApplicationInstall() {
  for (const Maker& m : kMakers) GuiAppSetMaker(m.id, m.make);
}
