/*
 * Registers the makers of the three play screens in the app table and tells which event ids the
 * screens log as known notices.
 */
#include "play_makers.h"

#include "play_screen.h"
#include "playfolder/play_folder_menu.h"
#include "playlist/play_list.h"
#include "playvideo/play_video.h"
#include "screen/app_switcher.h"

bool PlayScreenNotice(int eventId) {
  // Membership decides only the log line: LogNotice reports an id missing here as not used.
  static constexpr int kNotices[] = {203, 204, 227, 228, 229, 232, 233, 234, 235, 236, 264, 267, 270, 273, 282,
                                     283, 284, 285, 286, 287, 288, 296, 298, 299, 301, 302, 304, 305, 307};
  for (int n : kNotices) {
    if (n == eventId) return true;
  }
  return false;
}

void GuiPlayScreensInstall() {
  GuiAppSetMaker(GUI_APP_PLAY_FOLDER_MENU, MakePlayFolderMenuApp);
  GuiAppSetMaker(GUI_APP_PLAY_LIST, MakePlayListApp);
  GuiAppSetMaker(GUI_APP_PLAY_VIDEO, MakePlayVideoApp);
}
