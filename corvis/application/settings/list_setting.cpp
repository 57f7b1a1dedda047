/*
 * Runs the settings screen: a touch release becomes a hit id from the current window, and Action
 * turns that id into a page, a stored value or a request to corvad. The pages share one
 * LISTSETTING_VARIABLE, which GotoList and GotoItem fill before a window is built and which Page
 * and Choose then use. Unsaved work is tracked by settingsChanged_ and timeChanged_, and leaving
 * through GotoLive writes both out before recording is asked to start. Choices that need a card
 * format are held in pending_ until confirmed, and Busy keeps the one-minute exit off while corvad
 * works.
 */
#include "settings/list_setting.h"

#include <cstring>

#include "app_common.h"
#include "builders/popup_windows.h"
#include "builders/setting_windows.h"
#include "ipc/gui_request.h"
#include "screen/app_switcher.h"
#include "settings/settings.h"
#include "settings/setting_time.h"
#include "settings/settings_tree.h"
#include "shell/gui_records.h"
#include "timer/timer.h"

namespace {

constexpr int kX = kAppScreenX, kY = kAppScreenY, kW = kAppScreenW, kH = kAppScreenH;
constexpr int kExitMs = 60000;

// Keys the screen treats apart.
constexpr int kKeyDefinition = 0, kKeyBrightness = 93, kKeySystemInit = 96, kKeyMemoryManage = 113,
              kKeyAllocation = 115, kKeySpeaker = 121;

// The log names of the buttons and answers.
struct Name {
  int id;
  const char* name;
};
// Used for log lines only. The row buttons of the lists are left out because Action logs them with
// their row number, so a missing id costs a log line and nothing else.
constexpr Name kNames[] = {
    {300, "SETTINGMAIN_ID_RECORD"},
    {301, "SETTINGMAIN_ID_WARNING"},
    {302, "SETTINGMAIN_ID_DISPLAY"},
    {303, "SETTINGMAIN_ID_MEMORY"},
    {304, "SETTINGMAIN_ID_SOUND"},
    {305, "SETTINGMAIN_ID_TIME"},
    {306, "SETTINGMAIN_ID_INFO"},
    {307, "SETTINGMAIN_ID_RETURN"},
    {309, "SETTINGMAIN_ID_EVENT"},
    {400, "FORMAT_POPUP_ID_YES"},
    {401, "FORMAT_POPUP_ID_NO"},
    {404, "FOLDER_EMPTY_POPUP_ID_YES"},
    {405, "FOLDER_EMPTY_POPUP_ID_NO"},
    {406, "SD_SELECT_POPUP_ID_0"},
    {407, "SD_SELECT_POPUP_ID_1"},
    {408, "SD_SELECT_POPUP_ID_2"},
    {409, "SD_SELECT_POPUP_ID_CANCEL"},
    {545, "SETTING_RECORD_VALUE_ID_BITRATE_FORMAT_POPUP_ID_YES"},
    {546, "SETTING_RECORD_VALUE_ID_BITRATE_FORMAT_POPUP_ID_NO"},
    {912, "SETTING_MEMORY_VALUE_ID_MANAGE_FORMAT_POPUP_ID_YES"},
    {913, "SETTING_MEMORY_VALUE_ID_MANAGE_FORMAT_POPUP_ID_NO"},
    {951, "SETTING_MEMORY_VALUE_ID_ASSIGN_MEMORY_FORMAT_POPUP_ID_YES"},
    {952, "SETTING_MEMORY_VALUE_ID_ASSIGN_MEMORY_FORMAT_POPUP_ID_NO"},
    {953, "SETTING_MEMORY_VALUE_ID_ASSIGN_MEMORY_RESET_POPUP_ID_YES"},
    {954, "SETTING_MEMORY_VALUE_ID_ASSIGN_MEMORY_RESET_POPUP_ID_NO"},
    {1144, "SETTING_TIME_VALUE_ID_TIME_LIVE"},
    {1145, "SETTING_TIME_VALUE_ID_TIME_BACK"},
    {1231, "SETTING_WARNING_VALUE_ID_SAVE"},
    {1233, "SETTING_WARNING_VALUE_ID_CANCEL"},
    {1235, "SETTING_WARNING_VALUE_ID_HORIZON_UP"},
    {1236, "SETTING_WARNING_VALUE_ID_HORIZON_DOWN"},
    {1238, "SETTING_WARNING_VALUE_ID_BONNET_UP"},
    {1239, "SETTING_WARNING_VALUE_ID_BONNET_DOWN"},
    {1240, "SETTING_WARNING_VALUE_ID_CENTER_LEFT"},
    {1241, "SETTING_WARNING_VALUE_ID_CENTER_RIGHT"},
    {1300, "SETTING_SYS_INFO_ID_INIT"},
    {1303, "SETTING_SYS_INFO_ID_BACK"},
    {1306, "SETTING_SYS_INFO_ID_YES"},
    {1307, "SETTING_SYS_INFO_ID_NO"},
    {1310, "SETTING_SYS_INFO_ID_KS_CHANGE"},
    {1311, "SETTING_SYS_INFO_ID_KS_DELETE"},
    {1312, "SETTING_SYS_INFO_ID_FORMAT_POPUP_YES"},
    {1313, "SETTING_SYS_INFO_ID_FORMAT_POPUP_NO"},
    {1332, "LIST_SETTING_LIST_ID_LIVE"},
    {1333, "LIST_SETTING_LIST_ID_BACK"},
    {1344, "LIST_SETTING_LIST_ID_UP"},
    {1345, "LIST_SETTING_LIST_ID_DOWN"},
    {1348, "LIST_SETTING_ITEM_ID_LIVE"},
    {1349, "LIST_SETTING_ITEM_ID_BACK"},
    {1355, "LIST_SETTING_ITEM_ID_UP"},
    {1356, "LIST_SETTING_ITEM_ID_DOWN"},
};

// Returns null for an id without a name, and Action then logs nothing for it.
const char* NameOf(int id) {
  for (const Name& n : kNames) {
    if (n.id == id) return n.name;
  }
  return nullptr;
}

// The category each main-menu button opens.
int CategoryOf(int id) {
  // The results are row numbers of SettingMainTable, and the buttons do not follow that order: 309
  // opens category 1 while 301 opens 6. The answer -1 tells Action that the id is no category and
  // has to be looked up further on.
  switch (id) {
    case 300: return 0;
    case 309: return 1;
    case 304: return 2;
    case 302: return 3;
    case 303: return 4;
    case 305: return 5;
    case 301: return 6;
    case 306: return 7;
    default: return -1;
  }
}

bool AtDefault(int key) { return GetSettingValue(key) == GetSettingDefaultValue(key); }

}  // namespace

CListSetting::CListSetting(int id, const char* name, void* surface, void** fonts)
    : AppScreen(id, name, "BB_DEBUG_SETTING", surface, fonts, true) {}

CListSetting::~CListSetting() { Destroy(); }

void CListSetting::UnsavedBanner() {
  AppDebug(0, "++++++++++++++++++++++++++++++++++++++++++++++++++++++\n");
  AppDebug(0, " Setting Exit. Config file is not saved. Save.(%d,%d) \n", settingsChanged_ ? 1 : 0,
           timeChanged_ ? 1 : 0);
  AppDebug(0, " (Setting is exit by app because of power off) \n");
  AppDebug(0, "++++++++++++++++++++++++++++++++++++++++++++++++++++++\n");
}

void CListSetting::Exit() {
  AppDebug(0, "Exit\n");
  exited_ = true;
  KillTimer(GUI_TIMER_ID_SETTING_EXIT);
  KillTimer(GUI_TIMER_ID_SETTING_SYS_INFO_UPDATE);
  KillTimer(GUI_TIMER_ID_SETTING_LIVE_WAIT);
  liveWait_ = LiveWait::kNone;
  window_.reset();
  // After GotoLive the flags are normally down already. They are still up when its save failed, or
  // when the screen is closed by another route, and then this is the last chance to keep the
  // changes.
  if (settingsChanged_ || timeChanged_) {
    UnsavedBanner();
    if (timeChanged_) SetSystemTime();
    if (settingsChanged_) SettingSave(1);
  }
  settingsChanged_ = false;
  timeChanged_ = false;
}

void CListSetting::Reload() {
  info_ = GetBlackBoxAppInfo();
  // The voltage type selects the settings tree, so this has to come before any page is built from
  // it.
  SettingTreeSelectVoltage(info_->voltageType);
  std::memset(GetListSettingVariable(), 0, sizeof(LISTSETTING_VARIABLE));
  GuiCommand(GUI_MSG_ID_UI_ENTER_SETTING);
  KillTimer(GUI_TIMER_ID_SETTING_SYS_INFO_UPDATE);
  StartTimer(GUI_TIMER_ID_SETTING_EXIT, kExitMs);
  timeChanged_ = false;
  // Both marks start clean, so a change is written only if it was made during this stay.
  settingsChanged_ = false;
  liveOn_ = false;
  liveWait_ = LiveWait::kNone;
  exitHeld_ = false;
  MainMenuOn(0);
  // Lowered last, once the main menu stands, so the screen does not count as entered while its
  // state is half set.
  exited_ = false;
}

void CListSetting::DisplayOn(int) {
  info_ = GetBlackBoxAppInfo();
  StartTimer(GUI_TIMER_ID_SETTING_EXIT, kExitMs);
  exitHeld_ = false;
  // Opens category 3 at the page that holds position 6. With five rows to a page that is 5 * (6 /
  // 5) = 5, so the list starts at its sixth row.
  GotoList(1, 0, 3, 6);
  exited_ = false;
}

void CListSetting::SysInfoOn(int) {
  info_ = GetBlackBoxAppInfo();
  StartTimer(GUI_TIMER_ID_SETTING_EXIT, kExitMs);
  exitHeld_ = false;
  // Category 7 opens as an entry, not as a way back; with a first argument of 0, a category
  // without a list page would lead to the main menu instead.
  GotoList(1, 0, 7, 0);
  exited_ = false;
}

void CListSetting::MainMenuOn(int changed) {
  // Going to the main menu forgets the category and the paging, so the next category starts from
  // its first row.
  std::memset(GetListSettingVariable(), 0, sizeof(LISTSETTING_VARIABLE));
  // The argument can only raise the mark. Passing 0 means nothing new was changed and leaves
  // earlier unsaved changes marked.
  if (changed != 0) settingsChanged_ = true;
  Show(GuiComCreateSettingMainWnd(surface_, fonts_, kX, kY, kW, kH));
}

void CListSetting::GotoList(int enter, int changed, int main, int position) {
  // The index is used on the table right below, so a category outside it is refused and the
  // current page stays.
  if (main < 0 || main >= kSettingCategories) return;
  LISTSETTING_VARIABLE* v = GetListSettingVariable();
  const LISTSETTING_MAIN_ROW& row = SettingMainTable()[main];
  v->mainIndex = main;
  // Integer division rounds the position down to the start of its page, which lets callers pass
  // any row: with five rows to a page, row 7 gives 5.
  v->listIndex = kSettingPage * (position / kSettingPage);
  v->listPage = kSettingPage;
  v->listTotal = row.lists;
  v->itemIndex = 0;
  v->itemPage = kSettingPage;
  v->itemTotal = 0;
  v->main = row;
  // These two kinds of category have no list page of their own. On the way in they open their
  // first item or the system information; on the way back they must go to the main menu, or Back
  // would reopen the page just left.
  if (row.entryFlag == kEntryFirstList || row.entryFlag == kEntrySystemInfo) {
    if (enter < 1) return MainMenuOn(changed);
    if (row.entryFlag == kEntryFirstList) return GotoItem(v->listIndex);
    return SystemInfoPage();
  }
  AppDebug(1, "GotoList(%d). mainIndex:%d, listIndex:%d, listPage:%d, listTotal:%d, itemIndex:%d, itemPage:%d, "
           "itemTotal:%d\n", enter, v->mainIndex, v->listIndex, v->listPage, v->listTotal, v->itemIndex, v->itemPage,
           v->itemTotal);
  if (changed != 0) settingsChanged_ = true;
  Show(GuiComCreateListSettingListWnd(surface_, fonts_, kX, kY, kW, kH, v));
}

void CListSetting::BackToList(int changed) {
  const LISTSETTING_VARIABLE* v = GetListSettingVariable();
  // listIndex holds the row GotoItem opened, and GotoList rounds it to its page, so the user
  // returns to the page he came from.
  GotoList(0, changed, v->mainIndex, v->listIndex);
}

void CListSetting::SystemInfoPage() { Show(GuiComCreateSettingSystemInfoWnd(surface_, fonts_, kX, kY, kW, kH)); }

void CListSetting::GotoItem(int list) {
  LISTSETTING_VARIABLE* v = GetListSettingVariable();
  // Depends on the category row that GotoList stored; without a table or with a row outside it,
  // nothing is opened.
  if (list < 0 || list >= v->main.lists || v->main.listTable == nullptr) return;
  const LISTSETTING_LIST_ROW& row = v->main.listTable[list];
  v->listIndex = list;
  v->listPage = kSettingPage;
  v->itemIndex = 0;
  v->itemPage = kSettingPage;
  v->itemTotal = row.itemCount;
  switch (row.type) {
    case kListTouchCalibration:
      // Calibration is another screen, so both timers of this one are stopped first; the exit
      // timer would otherwise send the user to the live view in the middle of it.
      KillTimer(GUI_TIMER_ID_SETTING_EXIT);
      KillTimer(GUI_TIMER_ID_SETTING_SYS_INFO_UPDATE);
      GotoTouchCalibrationFromSettingApp();
      return;
    case kListTime:
      return TimePage();
    case kListFormat:
      // With two or more cards ready the user picks one first; otherwise the question whether to
      // format comes at once.
      if (info_ != nullptr && info_->sdReady >= 2) {
        Show(GuiComCreateSDSelectWnd(surface_, fonts_, kX, kY, kW, kH, 406, 407, 408, 409));
      } else {
        Show(GuiComCreateSDFormatConfirmWnd(surface_, fonts_, kX, kY, kW, kH, 400, 401));
      }
      return;
    case kListAdasLines:
      return AdasEnter();
    case kListSystemInfo:
      return SystemInfoPage();
    default:
      AppDebug(1, "GotoItem. mainIndex:%d, listIndex:%d, listPage:%d, listTotal:%d, itemIndex:%d, itemPage:%d, "
               "itemTotal:%d\n", v->mainIndex, v->listIndex, v->listPage, v->listTotal, v->itemIndex, v->itemPage,
               v->itemTotal);
      Show(GuiComCreateListSettingItemWnd(surface_, fonts_, kX, kY, kW, kH, v));
  }
}

// List and item paging.
void CListSetting::Page(int id) {
  LISTSETTING_VARIABLE* v = GetListSettingVariable();
  const bool lists = id == 1344 || id == 1345;
  // A reference to the index in the shared variable, so one piece of code pages both lists and
  // items and the new position is stored at once.
  int& first = lists ? v->listIndex : v->itemIndex;
  const int page = lists ? v->listPage : v->itemPage;
  const int total = lists ? v->listTotal : v->itemTotal;
  // Going up stops at 0 and going down stops when no row is left. With 7 rows and a page of 5,
  // down moves 0 to 5, and a second down finds 5 + 5 >= 7 and does nothing.
  if (id == 1344 || id == 1355) {
    if (first == 0) return;
    first = first < page ? 0 : first - page;
  } else {
    if (total <= page || first + page >= total) return;
    first += page;
  }
  // The window was built on the same shared variable, so drawing it again is enough to show the
  // new page.
  if (window_) {
    window_->DrawAll(0);
    window_->Update();
  }
}

void CListSetting::Choose(int id) {
  LISTSETTING_VARIABLE* v = GetListSettingVariable();
  // The button number is relative to the visible page: id 1352 with itemIndex 5 is item 7. If the
  // list has 7 items, that row is empty and the touch is only logged.
  const int k = id - 1350 + v->itemIndex;
  if (k >= v->itemTotal || v->main.listTable == nullptr) {
    AppDebug(1, "Click empty item. %d/%d\n", k, v->itemTotal);
    return;
  }
  const LISTSETTING_LIST_ROW& list = v->main.listTable[v->listIndex];
  if (list.type == kListFolders) {
    // Nothing is stored for a folder. Its number is kept until the question is answered with yes,
    // and only then sent with the empty request.
    folder_ = k;
    Show(GuiComCreateFolderEmptyConfirmWnd(surface_, fonts_, kX, kY, kW, kH, k));
    return;
  }
  if (list.items == nullptr || list.itemCount < 1) return;
  // The key of the first item stands for the whole list, and the chosen row number is itself the
  // value that is compared and stored.
  const int key = list.items[0].key;
  if (GetSettingValue(key) == k) {
    // The same choice again only repeats the brightness or volume test.
    if (key == kKeyBrightness) GuiParamCommand(GUI_MSG_ID_UI_LIVE_BRIGHTNESS_TEST, k);
    if (key == kKeySpeaker) GuiParamCommand(GUI_MSG_ID_UI_SPEAKER_VOLUME_TEST, GetSpeakerVolumeValue());
    // Going back with 0 leaves the settings unmarked, and by returning here an unchanged choice
    // also skips the format question below.
    return BackToList(0);
  }
  // These three settings are not stored yet, since answering no must leave the old value in place.
  if (key == kKeyDefinition || key == kKeyAllocation || key == kKeyMemoryManage) return AskFormat(key, k);
  SaveSettingValue(key, k);
  if (key == kKeyBrightness) GuiParamCommand(GUI_MSG_ID_UI_LIVE_BRIGHTNESS_TEST, k);
  // The volume is read back after the save, so the test sounds at the new level.
  if (key == kKeySpeaker) GuiParamCommand(GUI_MSG_ID_UI_SPEAKER_VOLUME_TEST, GetSpeakerVolumeValue());
  BackToList(1);
}

// A choice that needs a card format waits for the format's confirmation.
void CListSetting::AskFormat(int key, int pending) {
  // Kept for the yes answer in Action, which stores it under the key that belongs to the button:
  // 545 for the definition, 951 for the allocation and 912 for memory management.
  pending_ = pending;
  if (key == kKeyMemoryManage) {
    Show(GuiComCreateSDFormatConfirmWnd(surface_, fonts_, kX, kY, kW, kH, 912, 913));
    return;
  }
  formatCard_ = info_ != nullptr && info_->sdReady >= 2 ? 2 : 0;
  if (key == kKeyDefinition) {
    Show(GuiComCreateBitrateFormatConfirmWnd(surface_, fonts_, kX, kY, kW, kH, 0, 545, 546));
  } else {
    Show(GuiComCreateAssignMemoryConfirmWnd(surface_, fonts_, kX, kY, kW, kH, 951, 952));
  }
}

// From here the screen waits for corvad; the one-minute exit stays off.
void CListSetting::Busy() {
  KillTimer(GUI_TIMER_ID_SETTING_EXIT);
  KillTimer(GUI_TIMER_ID_SETTING_SYS_INFO_UPDATE);
  // Without this flag the next touch would start the exit timer again in onMouseEvent. Reload,
  // DisplayOn and SysInfoOn lower it.
  exitHeld_ = true;
}

void CListSetting::Format() {
  // Saving comes first, so corvad is told to load the new settings before it gets the format
  // request.
  Save();
  Busy();
  Show(GuiComCreateSDFormatWaitWnd(surface_, fonts_, kX, kY, kW, kH, 1));
  AppDebug(0, "%s ------> SD%d Format Request.\n", m_name, formatCard_);
  GuiParamCommand(GUI_MSG_ID_UI_SD_FORMAT_START_REQUEST, formatCard_);
}

void CListSetting::SysInit() {
  Busy();
  SaveSettingValue(kKeySystemInit, GetSettingDefaultValue(kKeySystemInit));
  Show(GuiComCreateSettingSystemInitWaitWnd(surface_, fonts_, kX, kY, kW, kH));
  // Both marks are cleared, so that neither Save nor Exit writes the settings again once the init
  // has been requested.
  settingsChanged_ = false;
  ClearSettingUpdate();
  AppDebug(0, "%s ------> System Init Request.\n", m_name);
  GuiCommand(GUI_MSG_ID_UI_SETTING_INIT_REQUEST);
}

void CListSetting::Save() {
  // A change can be marked in two places, by this screen's flag or by the settings' own update
  // mark; with neither set there is no write and corvad is not made to reload.
  if (!settingsChanged_ && IsSettingUpdate() <= 0) return;
  // corvad reloads what was saved: a store that could not be written is
  // not announced, and stays marked for the next save.
  if (SettingSave(1) == -1) {
    AppDebug(-1, "[ERROR] %s : the settings could not be saved\n", m_name);
    return;
  }
  AppDebug(0, "%s ------> Setting Load Request.\n", m_name);
  GuiCommand(GUI_MSG_ID_UI_LOADSETTING_REQEUST);
  settingsChanged_ = false;
}

void CListSetting::GotoLive() {
  AppDebug(0, "GotoLive : %d, %d\n", timeChanged_ ? 1 : 0, settingsChanged_ ? 1 : 0);
  // The front live view is turned off only if this screen turned it on, and before recording is
  // asked to start.
  if (liveOn_) {
    AppDebug(0, "%s ------> Live Off Request.\n", m_name);
    GuiCommand(GUI_MSG_ID_UI_FRONT_LIVE_OFF);
    liveOn_ = false;
  }
  if (timeChanged_) {
    // Lowered before the clock is set, so that Exit at the end does not set it a second time.
    timeChanged_ = false;
    SetSystemTime();
  }
  Save();
  Show(GuiComCreateRecordingStartWnd(surface_, fonts_, kX, kY, kW, kH));
  AppDebug(0, "%s ------> Record Start Request.\n", m_name);
  GuiParamCommand(GUI_MSG_ID_UI_EXIT_SETTING, 0);
  // Must stay last, since it drops the window and the flags. If the save above failed,
  // settingsChanged_ is still up and Exit tries the write once more.
  Exit();
}

void CListSetting::Action(int id) {
  if (const char* name = NameOf(id)) AppDebug(1, "Event : %s\n", name);
  // The ids are tried in order: main-menu categories, list rows, item rows, time buttons and then
  // the single buttons. Each match returns, so an id belongs to the first group that takes it.
  if (const int category = CategoryOf(id); category >= 0) return GotoList(1, 0, category, 0);
  const LISTSETTING_VARIABLE* v = GetListSettingVariable();
  if (id >= 1334 && id <= 1338) {
    AppDebug(1, "Event : LIST_SETTING_LIST_ID_LIST%d\n", id - 1334);
    // Counts from the first visible row: id 1336 on a page starting at 5 is list 7. A row past the
    // end is logged and ignored.
    const int list = id - 1334 + v->listIndex;
    if (list >= v->listTotal) {
      AppDebug(1, "Click empty list. %d/%d\n", list, v->listTotal);
      return;
    }
    return GotoItem(list);
  }
  if (id >= 1350 && id <= 1354) {
    AppDebug(1, "Event : LIST_SETTING_ITEM_ID_LIST%d\n", id - 1350);
    return Choose(id);
  }
  if (id >= kTimeYearDown && id <= kTimeMinuteUp) return TimeButton(id);
  switch (id) {
    case 307: case 1332: case 1348: case 1144:
      return GotoLive();
    case 1333: case 1303: case 1313:
      return MainMenuOn(0);
    case 1344: case 1345: case 1355: case 1356:
      return Page(id);
    case 1349:
      return BackToList(0);
    case 1145:
      // Leaving the time page by Back sets the clock at once, and only if a time was changed. The
      // live button needs no such step here because GotoLive does it.
      if (timeChanged_) {
        timeChanged_ = false;
        SetSystemTime();
      }
      return BackToList(0);
    case 400:
      return Format();
    case 401: case 405: case 409:
      return BackToList(1);
    case 406:
    case 408:
      // The first button stands for card 0 and the third for card 2. The number is kept for the
      // format request that follows the confirmation.
      formatCard_ = id == 406 ? 0 : 2;
      Show(GuiComCreateSDFormatConfirmWnd(surface_, fonts_, kX, kY, kW, kH, 400, 401));
      return;
    case 407:
      return;
    case 404:
      Busy();
      Show(GuiComCreateFolderEmptyWaitWnd(surface_, fonts_, kX, kY, kW, kH));
      AppDebug(0, "%s ------> Folder Empty Request.\n", m_name);
      GuiParamCommand(GUI_MSG_ID_UI_SD_FOLDER_EMPTY_REQUEST, folder_);
      return;
    case 545:
    case 951:
      SaveSettingValue(id == 545 ? kKeyDefinition : kKeyAllocation, pending_);
      // Save does nothing without a mark, so it is raised first. The value must be stored and
      // announced before the format request below goes out.
      settingsChanged_ = true;
      Save();
      Busy();
      Show(id == 545 ? GuiComCreateBitrateFormatWaitWnd(surface_, fonts_, kX, kY, kW, kH)
                     : GuiComCreateAssignMemoryResetWnd(surface_, fonts_, kX, kY, kW, kH));
      AppDebug(0, "%s ------> SD%d Format Request.\n", m_name, formatCard_);
      GuiParamCommand(GUI_MSG_ID_UI_SD_FORMAT_START_REQUEST, formatCard_);
      return;
    case 912:
      // Only the value and the mark are set here; saving, the wait window and the request are left
      // to Format.
      SaveSettingValue(kKeyMemoryManage, pending_);
      settingsChanged_ = true;
      return Format();
    case 953:
      SaveSettingValue(kKeyAllocation, pending_);
      settingsChanged_ = true;
      Busy();
      Show(GuiComCreateAssignMemoryResetWnd(surface_, fonts_, kX, kY, kW, kH));
      // The new allocation is saved before the reset is requested, so that it is already stored
      // when corvad acts on it.
      Save();
      AppDebug(0, "%s ------> System Reset Request.\n", m_name);
      GuiCommand(GUI_MSG_ID_UI_SETTING_RESET_REQUEST);
      return;
    case 546: case 913: case 952: case 954:
      return BackToList(0);
    case 1300:
      KillTimer(GUI_TIMER_ID_SETTING_SYS_INFO_UPDATE);
      Show(GuiComCreateSettingSystemInitConfirmWnd(surface_, fonts_, kX, kY, kW, kH));
      return;
    case 1306:
      // If the three settings tied to a card format already hold their defaults, the init needs no
      // format and starts directly. If one differs, the user is asked first, and yes arrives as
      // 1312.
      if (AtDefault(kKeyMemoryManage) && AtDefault(kKeyDefinition) && AtDefault(kKeyAllocation)) return SysInit();
      Show(GuiComCreateSDFormatConfirmWnd(surface_, fonts_, kX, kY, kW, kH, 1312, 1313));
      return;
    case 1307:
      return SystemInfoPage();
    case 1310:
    case 1311:
      return GotoKSIntegrityFromSettingApp(id == 1310 ? 2 : 1);
    case 1312:
      MakeDefaultSetting();
      // The update mark makes the Save inside Format write the defaults and ask corvad to load
      // them; settingsChanged_ may be down at this point.
      SetSettingUpdate();
      formatCard_ = 2;
      return Format();
    case 1231:
    case 1233:
      return AdasLeave(id == 1231);
    case 1235: case 1236: case 1238: case 1239: case 1240: case 1241:
      return AdasMove(id);
    default:
      return;
  }
}

void CListSetting::onMouseEvent(MOUSE_MESSAGE mouse) {
  // Presses are dropped, so an action runs once per touch, on release.
  if (!TouchReleased(mouse)) return;
  // A release gives the screen another minute, but not while the live view is on or corvad is at
  // work, when leaving by timer would break the step off.
  if (!liveOn_ && !exitHeld_) StartTimer(GUI_TIMER_ID_SETTING_EXIT, kExitMs);
  if (!window_) return;
  const int hit = window_->onMouseEvent(mouse);
  if (hit > 0) Action(hit);
}

void CListSetting::onKeyEvent(KEY_MESSAGE key) {
  // Keys have no function on this screen; they are logged and nothing else happens.
  if (!Exited("onKeyEvent")) LogKey(key);
}

void CListSetting::onTimerEvent(TIMER_MESSAGE timer) {
  if (Exited("onTimerEvent")) return;
  switch (timer.timerId) {
    case GUI_TIMER_ID_SETTING_EXIT:
      AppDebug(1, "TIMER event : GUI_TIMER_ID_SETTING_EXIT\n");
      // After a minute without a touch the screen leaves just as by the live button, so pending
      // changes are saved.
      return GotoLive();
    case GUI_TIMER_ID_SETTING_SYS_INFO_UPDATE:
      AppDebug(4, "TIMER event : GUI_TIMER_ID_SETTING_SYS_INFO_UPDATE\n");
      return;
    case GUI_TIMER_ID_SETTING_LIVE_WAIT:
      // corvad did not answer the live-view request: go on as if it had.
      AppDebug(-1, "TIMER event : GUI_TIMER_ID_SETTING_LIVE_WAIT. no live %s answer, going on\n",
               liveWait_ == LiveWait::kStart ? "start" : "stop");
      if (liveWait_ == LiveWait::kStart) return AdasShow();
      if (liveWait_ == LiveWait::kStop) return AdasDone();
      // No answer is expected any more, so the timer is only stopped.
      KillTimer(GUI_TIMER_ID_SETTING_LIVE_WAIT);
      return;
    default:
      AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(timer.timerId));
  }
}

void CListSetting::onUserEvent(USER_MESSAGE user) {
  if (Exited("onUserEvent")) return;
  switch (user.eventId) {
    case GUI_MSG_ID_UI_RECORD_LIVE_START:
      AppDebug(2, "USER event : GUI_MSG_ID_UI_RECORD_LIVE_START\n");
      // An answer counts only while liveWait_ expects this very one; otherwise it could draw the
      // line page over whatever the user has opened since.
      if (liveWait_ == LiveWait::kStart) return AdasShow();
      AppDebug(1, "live start not waited for. Skip\n");
      return;
    case GUI_MSG_ID_UI_RECORD_LIVE_STOP:
      AppDebug(2, "USER event : GUI_MSG_ID_UI_RECORD_LIVE_STOP\n");
      if (liveWait_ == LiveWait::kStop) return AdasDone();
      AppDebug(1, "live stop not waited for. Skip\n");
      return;
    case GUI_MSG_ID_UI_EXIT_SETTING_EVENT:
      AppDebug(2, "USER event : GUI_MSG_ID_UI_EXIT_SETTING\n");
      // Writes everything out without leaving the screen. Unlike Save it sends no load request to
      // corvad, and it lowers both flags so that a later Exit does not write the same changes
      // again.
      if (settingsChanged_ || IsSettingUpdate() > 0 || timeChanged_) {
        UnsavedBanner();
        if (timeChanged_) SetSystemTime();
        if (settingsChanged_ || IsSettingUpdate() > 0) SettingSave(1);
        settingsChanged_ = false;
        timeChanged_ = false;
      }
      return;
    default:
      LogNotice(user);
  }
}

CApplicationBase* MakeListSettingApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts) {
  // The caller takes over the new object and has to delete it.
  return new CListSetting(id, name, surface, reinterpret_cast<void**>(fonts));
}
