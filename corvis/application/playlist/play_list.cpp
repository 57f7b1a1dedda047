/*
 * Lets the user browse the recordings of one source, as rows or as thumbnails, and pick one to
 * play. Its state lives in the shared GUI_PLAYER record: currNum is the number, counted from 1, of
 * the first file on the page, and listSelectIndex is the selected place on that page, counted from
 * 0. Reload places the page, ReadFolder rebuilds the list, GetFileList copies the page into the
 * record and PlayListOn shows it. Thumbnails load one at a time through GetThumb, a queued event
 * and ThumbStep. GotoPlayVideo turns page and selection into one file number for playback.
 */
#include "playlist/play_list.h"

#include <cstring>

#include "builders/play_windows.h"
#include "builders/popup_windows.h"
#include "filelist/file_list.h"
#include "filelist/file_scan.h"
#include "ipc/gui_request.h"
#include "ipc/gui_senders.h"
#include "ipc/ids_corvis.h"
#include "screen/app_switcher.h"
#include "settings/settings.h"
#include "shell/gui_records.h"
#include "thumb/thumb_cache.h"
#include "timer/timer.h"
#include "window/window_records.h"

namespace {

constexpr int kExitMs = 60000;
constexpr int kThumbMs = 20;
// The page sizes of the two views, used as pageMax. The id ranges below only sort touches by kind;
// whether a file stands behind one is tested in GotoPlayVideo.
constexpr int kListRows = 4, kThumbTiles = 6;
constexpr int kFirstRow = 2002, kLastRow = 2008, kFirstTile = 2009, kLastTile = 2014;

// The source buttons and their types.
struct Source {
  int button, type;
  const char* name;
};
constexpr Source kSources[] = {
    {2026, 0, "PLAY_LIST_ID_LIST_ALL"},    {2027, 1, "PLAY_LIST_ID_LIST_DRIVE"},
    {2028, 2, "PLAY_LIST_ID_LIST_EVENT"},  {2029, 3, "PLAY_LIST_ID_LIST_PARK"},
    {2030, 4, "PLAY_LIST_ID_LIST_MANUAL"}, {2031, 5, "PLAY_LIST_ID_LIST_SNAPSHOT"},
    {2032, 12, "PLAY_LIST_ID_LIST_MY"},
};

// The button that shows a source type, or 0.
int SourceButton(int type) {
  // Several types share a button: 6 and 8 show under that of type 1, 7 and 9 under that of type 3.
  // ReadFolder takes 0 to mean that there is no button to redraw.
  switch (type) {
    case 0: return 2026;
    case 1:
    case 6:
    case 8: return 2027;
    case 2: return 2028;
    case 3:
    case 7:
    case 9: return 2029;
    case 4: return 2030;
    case 5: return 2031;
    default: return 0;
  }
}

}  // namespace

CPlayList::CPlayList(int id, const char* name, void* surface, void** fonts)
    : AppScreen(id, name, "BB_DEBUG_PLAYLIST", surface, fonts, true), player_(GetGuiPlayer()) {}

CPlayList::~CPlayList() { Destroy(); }

void CPlayList::Exit() {
  AppDebug(0, "Exit\n");
  exited_ = true;
  KillTimer(GUI_TIMER_ID_PLAY_LIST_EXIT);
  KillTimer(GUI_TIMER_ID_PLAY_THUMB_LIST);
  KillTimer(GUI_TIMER_ID_PLAYLIST_POPUP_TIMEOUT);
  // The flag pairs each ThumbDeInit with a ThumbInit from Reload, so a repeated Exit does not
  // release the cache twice.
  if (thumbCache_) ThumbDeInit();
  thumbCache_ = false;
  window_.reset();
}

void CPlayList::FileScan() {
  // One clear, then the cards one after the other: entries carry their card.
  PlaySDScanInit(0);
  // The second card is scanned only when sdReady reports at least two.
  if (GetBlackBoxAppInfo()->sdReady >= 2) PlaySDScanCard(1);
}

void CPlayList::Reload() {
  GuiCommand(GUI_MSG_ID_UI_ENTER_PLAY);
  // Only GotoLive clears this flag. Leaving for playback and coming back therefore does not send a
  // second decoder start.
  if (!decoderStarted_) {
    decoderStarted_ = true;
    GuiCommand(GUI_MSG_ID_UI_PLAY_DECODER_START);
  }
  ThumbInit(kThumbTiles, 120, 64);
  thumbCache_ = true;
  player_ = GetGuiPlayer();
  GUI_PLAYER& p = *player_;
  p.pageMax = kListRows;
  // The screen opens as rows whatever view was used last, so ReadFolder below asks for no
  // thumbnails.
  p.listType = 0;
  p.sortType = 1;
  AppDebug(0,
           "CPlayList - Reload - listType:%d, fileListType:%d, totalNum:%d, currNum:%d, listSelectIndex:%d, "
           "pageMax:%d, sortType:%d\n",
           p.listType, p.fileListType, p.totalNum, p.currNum, p.listSelectIndex, p.pageMax, p.sortType);
  // Must run before ReadFolder: it turns the file number left by playback into a page start and a
  // selection, which ReadFolder with 0 then keeps if they still fit the new list.
  PlacePage();
  ReadFolder(p.fileListType, 0);
  StartTimer(GUI_TIMER_ID_PLAY_LIST_EXIT, kExitMs);
  KillTimer(GUI_TIMER_ID_PLAY_THUMB_LIST);
  KillTimer(GUI_TIMER_ID_PLAYLIST_POPUP_TIMEOUT);
  exited_ = false;
}

// The file last played on the page with it selected; a page that would run
// past the end of the list is anchored at the end, so the file stays shown.
void CPlayList::PlacePage() {
  GUI_PLAYER& p = *player_;
  const int n = p.currNum;
  if (n <= 0) return;
  // A file on the first page needs no division: number 3 becomes page start 1 and place 2.
  if (n <= p.pageMax) {
    p.currNum = 1;
    p.listSelectIndex = n - 1;
    return;
  }
  // For file 10 of 10 with four rows this gives place 9 % 4 = 1 on a page starting at 9. That page
  // would run past the end, so the start moves back to 7 and the place becomes 3, still file 10.
  p.listSelectIndex = (n - 1) % p.pageMax;
  p.currNum = p.pageMax * ((n - 1) / p.pageMax) + 1;
  if (p.currNum + p.pageMax > p.totalNum) {
    p.currNum = p.totalNum - p.pageMax + 1;
    p.listSelectIndex = n > p.currNum ? n - p.currNum : 0;
  }
}

// The second argument says why the list is read: 0 keeps the current page if it is still in range,
// 1 is a source button and does nothing for the source already shown, 2 reads again in any case,
// as a change of sorting needs.
void CPlayList::ReadFolder(int type, int how) {
  GUI_PLAYER& p = *player_;
  if (how == 1 && type == p.fileListType) {
    AppDebug(0, "CPlayList - ReadFolder - same type. readfolder skip.\n");
    return;
  }
  const int before = p.fileListType;
  p.fileListType = type;
  if (type != before && window_ && SourceButton(before) != 0) Redraw(GUI_COMPONENT_BUTTON, SourceButton(before));
  p.totalNum = MakePlayList(p.fileListType, p.sortType);
  if (p.totalNum <= 0) {
    // A page start of 0 marks the empty list; real file numbers begin at 1.
    p.currNum = 0;
    p.listSelectIndex = 0;
  } else if (how == 0 && p.currNum >= 1 && p.currNum <= p.totalNum) {
    // The page placed on entering stays.
  } else if (p.sortType == 0) {
    // Sort type 0 starts at the top of the list with the first file selected; the branches below
    // start at the end with the last one selected.
    p.currNum = 1;
    p.listSelectIndex = 0;
  } else if (p.totalNum <= p.pageMax) {
    p.currNum = 1;
    p.listSelectIndex = p.totalNum - 1;
  } else {
    // With 10 files and four rows the page starts at 7 and place 3 is selected, which is file 10.
    p.currNum = p.totalNum - p.pageMax + 1;
    p.listSelectIndex = p.pageMax - 1;
  }
  AppDebug(0,
           "CPlayList - ReadFolder - fisrt:%d, sortType:%d, fileListType:%d, totalNum:%d, currNum:%d, "
           "listSelectIndex:%d\n",
           how, p.sortType, p.fileListType, p.totalNum, p.currNum, p.listSelectIndex);
  std::memset(p.filePath, 0, sizeof p.filePath);
  // The rows are filled before PlayListOn builds and draws the window.
  GetFileList();
  p.playStatus = 0;
  p.currTime = 0;
  p.playFileType = 1;
  PlayListOn();
}

// Clears the whole page before filling it, so that places past the end of the list stay blank:
// with three files and four rows the last row keeps its zeros. Both loops are bounded by
// kGuiPlayerRows as well as pageMax, since that is the bound used for the record's row arrays.
void CPlayList::GetFileList() {
  GUI_PLAYER& p = *player_;
  std::memset(p.fileName, 0, sizeof p.fileName);
  std::memset(p.fileTime, 0, sizeof p.fileTime);
  std::memset(p.fileType, 0, sizeof p.fileType);
  p.thumbIndex = 0;
  for (int r = 0; r < p.pageMax && r < kGuiPlayerRows; ++r) p.thumbStatus[r] = 0;
  for (int r = 0; p.totalNum > 0 && r < p.pageMax && r < kGuiPlayerRows && p.currNum + r <= p.totalNum; ++r) {
    GetPlayListFileName(p.currNum + r, p.fileName[r]);
    GetPlayListTM(p.currNum + r, &p.fileTime[r]);
    GetPlayListType(p.currNum + r, &p.fileType[r]);
  }
  // Starts the thumbnail chain at tile 0; ThumbStep carries it on from there.
  if (p.listType == 1 && p.totalNum > 0) GetThumb();
}

// Only prepares the tile at thumbIndex by storing its path and type. The picture is loaded when
// the thumb event comes back and onUserEvent calls ThumbStep, which reads the path from the shared
// record.
void CPlayList::GetThumb() {
  GUI_PLAYER& p = *player_;
  std::memset(p.filePath, 0, sizeof p.filePath);
  GetPlayListFilePath(p.currNum + p.thumbIndex, p.filePath);
  GetPlayListType(p.currNum + p.thumbIndex, &p.playFileType);
  AppDebug(1, "Thumb - %s, Type - %d\n", p.filePath, p.playFileType == 5 ? 1 : 0);
  // One thumbnail a pass through the queue: touches go between them.
  GuiIPCCommand(IPC_MSG_ID_CORVIS_PLAYER_THUMB_OK);
}

// A tile loaded only when the cache holds its picture; a failed one cannot
// be chosen.
void CPlayList::ThumbStep() {
  GUI_PLAYER& p = *player_;
  // The index comes from the shared record and is about to address an array, so it is checked
  // here.
  if (p.thumbIndex < 0 || p.thumbIndex >= kGuiPlayerRows) return;
  // A status of 1 is loaded and 2 is failed; GetFileList sets 0, which means not tried yet.
  p.thumbStatus[p.thumbIndex] = GetThumbList(p.thumbIndex, p.filePath) == kThumbLoaded ? 1 : 2;
  Redraw(GUI_COMPONENT_IMAGE, kFirstTile + p.thumbIndex);
  // Ends at the last file or the last tile, whichever comes first. With three files from number 1
  // it stops after tile 2, because 2 + 1 is not below 3.
  if (p.thumbIndex + p.currNum < p.totalNum && p.thumbIndex < p.pageMax - 1) {
    ++p.thumbIndex;
    GetThumb();
  }
}

// One start leads to one ThumbStep, because the timer's handler stops it before loading.
void CPlayList::StartReadThumb() {
  StartTimer(GUI_TIMER_ID_PLAY_THUMB_LIST, kThumbMs);
  AppDebug(0, "%s ------> Thumb Start.\n", m_name);
}

void CPlayList::StopReadThumb() {
  KillTimer(GUI_TIMER_ID_PLAY_THUMB_LIST);
  AppDebug(0, "%s ------> Thumb Stop.\n", m_name);
}

// The last start shows the last pageMax files: pages do not keep a grid.
int CPlayList::ListMove(int id) {
  GUI_PLAYER& p = *player_;
  if (p.totalNum <= 0) {
    GetFileList();
    RedrawAll();
    return 0;
  }
  // The start of the last full page: 7 for 10 files and four rows. It can be zero or negative when
  // the list is shorter than a page, so toEnd and forward test for that case before they use it.
  const int last = p.totalNum - p.pageMax + 1;
  const int currNum = p.currNum, row = p.listSelectIndex;
  auto toEnd = [&] {
    if (p.totalNum <= p.pageMax) {
      p.listSelectIndex = p.totalNum - 1;
    } else {
      p.currNum = last;
      p.listSelectIndex = p.pageMax - 1;
    }
  };
  // A count of 0 means the very start. From 7 with four rows, one page back gives 3, while three
  // pages would give -5 and so stop at 1. The first row is selected even when the page cannot
  // move.
  auto back = [&](int pages) {
    if (p.currNum > 1) {
      p.currNum = pages == 0 || p.currNum - pages * p.pageMax <= 0 ? 1 : p.currNum - pages * p.pageMax;
    }
    p.listSelectIndex = 0;
  };
  // For 10 files, four rows and start 1, one page gives 5. The next would give 9, which is still a
  // file but past the last full page, so the start is held at 7 with the first row selected. One
  // more step selects the last row. Three pages from 1 would reach 13, beyond the list, and go
  // straight to the end.
  auto forward = [&](int pages) {
    if (p.totalNum <= p.pageMax) return toEnd();
    if (p.currNum > last) return;
    if (p.currNum == last) {
      p.listSelectIndex = p.pageMax - 1;
      return;
    }
    const int next = p.currNum + pages * p.pageMax;
    if (next <= p.totalNum) {
      p.currNum = next < last ? next : last;
      p.listSelectIndex = 0;
    } else {
      if (pages == 3) AppDebug(1, "Recursive call ListMove\n");
      toEnd();
    }
  };
  switch (id) {
    case 2018: back(0); break;
    case 2019: back(1); break;
    case 2020: back(3); break;
    case 2021: forward(3); break;
    case 2022: forward(1); break;
    case 2023: toEnd(); break;
    default: return 0;
  }
  // Nothing moved, so the files are not read again and no thumbnail chain is started anew.
  if (p.currNum == currNum && p.listSelectIndex == row) return 0;
  GetFileList();
  AppDebug(0, "ListMove [%d/%d] - %d, %d\n", p.currNum, p.totalNum, p.listSelectIndex, p.pageMax);
  RedrawAll();
  return 1;
}

// Type 0 is a row and 1 a tile, id is the button touched, and select 0 only moves the selection in
// the row view while 1 goes on to play.
void CPlayList::GotoPlayVideo(int type, int id, int select) {
  GUI_PLAYER& p = *player_;
  const int row = id - (type == 0 ? kFirstRow : kFirstTile);
  AppDebug(1, "GotoPlayVideo. type:%d, index:%d, updown:%d, select:%d\n", type, id, row, select);
  // Refuses blank places: with three files from number 1, the fourth row would be file 4.
  if (p.totalNum <= 0 || row < 0 || row >= kGuiPlayerRows || p.currNum + row > p.totalNum) return;
  const int old = p.listSelectIndex;
  if (type == 0) {
    p.listSelectIndex = row;
    Redraw(GUI_COMPONENT_BUTTON, 2000);
    if (old != row) Redraw(GUI_COMPONENT_BUTTON, kFirstRow + old);
  } else {
    // A tile that is still waiting or has failed neither plays nor takes the selection.
    if (p.thumbStatus[row] != 1) {
      AppDebug(0, "Thumb status is not OK(%d). Select skip.\n", p.thumbStatus[row]);
      return;
    }
    // The first touch of a tile selects it; the touch of the selected one plays.
    if (row != old) {
      p.listSelectIndex = row;
      Redraw(GUI_COMPONENT_IMAGE, kFirstTile + old);
      Redraw(GUI_COMPONENT_BUTTON, 2000);
      return;
    }
  }
  if (select == 0) return;
  Exit();
  AppDebug(0, "Play. currNum:%d, listSelectIndex:%d, Num:%d\n", p.currNum, p.listSelectIndex,
           p.currNum + p.listSelectIndex);
  // From here currNum is the number of the file to play and no longer a page start: start 7 and
  // place 2 become file 9. PlacePage turns it back into a page on the next Reload.
  p.currNum += p.listSelectIndex;
  p.listSelectIndex = 0;
  SetAppID(GUI_APP_PLAY_VIDEO);
}

void CPlayList::PlayListOn() {
  const GUI_PLAYER& p = *player_;
  AppDebug(0, "CPlayList - PlayListOn - fileListType:%d, totalNum:%d, currNum:%d, listSelectIndex:%d\n",
           p.fileListType, p.totalNum, p.currNum, p.listSelectIndex);
  Show(GuiComCreatePlayListWnd(surface_, fonts_, 0, 0, kAppScreenW, kAppScreenH, p.listType == 1, p.fileListType,
                               p.sortType));
}

// Id 2024 chooses rows, any other id tiles. The page size changes with the view, so the page start
// is worked out again: 10 files in sort type 1 start at 7 as rows and at 5 as tiles. The selection
// goes to the first place of the page.
void CPlayList::PlayListTypeChangeOn(int id) {
  GUI_PLAYER& p = *player_;
  AppDebug(0, "Prev listSelectIndex:%d,totalNum:%d,pageMax:%d,currNum:%d\n", p.listSelectIndex, p.totalNum,
           p.pageMax, p.currNum);
  p.listType = id == 2024 ? 0 : 1;
  p.pageMax = id == 2024 ? kListRows : kThumbTiles;
  p.listSelectIndex = 0;
  if (p.totalNum <= 0) {
    p.currNum = 0;
  } else if (p.sortType == 0 || p.totalNum <= p.pageMax) {
    p.currNum = 1;
  } else {
    p.currNum = p.totalNum - p.pageMax + 1;
  }
  AppDebug(0, "Next listSelectIndex:%d,totalNum:%d,pageMax:%d,currNum:%d\n", p.listSelectIndex, p.totalNum,
           p.pageMax, p.currNum);
  SetSettingUpdate();
  SetPlayListTypeValue(p.listType);
  GetFileList();
  PlayListOn();
  // GetFileList has only queued the first thumbnail by now, so clearing the cache here comes
  // before the new page is loaded into it.
  ThumbListClear();
  AppDebug(0, "%s ------> Play List Type Change Request. : %d\n", m_name, GetPlayListTypeValue());
  GuiCommand(GUI_MSG_ID_UI_PLAY_LIST_TYPE_CHANGE);
}

// The three arguments are not used. Exit comes first because it drops the window, and the start
// notice then takes its place.
void CPlayList::GotoLive(int, int, int) {
  Exit();
  // Sends the decoder stop only when Reload has sent a start, and once for it.
  if (decoderStarted_) {
    decoderStarted_ = false;
    GuiCommand(GUI_MSG_ID_UI_PLAY_DECODER_STOP);
  }
  Show(GuiComCreateRecordingStartWnd(surface_, fonts_, 0, 0, kAppScreenW, kAppScreenH));
  AppDebug(0, "%s ------> Record Start Request.\n", m_name);
  GuiParamCommand(GUI_MSG_ID_UI_EXIT_PLAY_REQUEST, 0);
}

void CPlayList::GotoSetting() {
  AppDebug(0, "%s ------> Setting Start Request.\n", m_name);
  SetAppID(GUI_APP_LIST_SETTING);
}

// Acts on a released button. The row, tile and paging ranges are tested first, then the source
// table, and the switch takes the single buttons that remain.
void CPlayList::OnButton(int id) {
  GUI_PLAYER& p = *player_;
  if (id <= 0) return;
  if (id >= kFirstRow && id <= kLastRow) {
    AppDebug(1, "Event : PLAY_LIST_ID_LIST_%d\n", id - kFirstRow + 1);
    return GotoPlayVideo(0, id, 1);
  }
  if (id >= kFirstTile && id <= kLastTile) {
    AppDebug(1, "Event : PLAY_LIST_ID_THUMB_%d(%d)\n", id - kFirstTile + 1, p.thumbStatus[id - kFirstTile]);
    return GotoPlayVideo(1, id, 1);
  }
  if (id >= 2018 && id <= 2023) {
    AppDebug(1, "Event : PLAY_LIST_ID_LIST_TOP - %d\n", id);
    ListMove(id);
    return;
  }
  for (const Source& s : kSources) {
    if (s.button == id) {
      AppDebug(1, "Event : %s\n", s.name);
      return ReadFolder(s.type, 1);
    }
  }
  switch (id) {
    case 2016:
    case 2017:
      AppDebug(1, "Event : PLAY_LIST_ID_LIST_RETURN\n");
      return GotoLive(0, 0, 0);
    case 2024:
      AppDebug(1, "Event : PLAY_LIST_ID_LIST_LIST\n");
      return PlayListTypeChangeOn(id);
    case 2025:
      AppDebug(1, "Event : PLAY_LIST_ID_LIST_THUMB\n");
      return PlayListTypeChangeOn(id);
    case 2033:
      AppDebug(1, "Event : PLAY_LIST_ID_LIST_HOME\n");
      return GotoLive(0, 0, 0);
    case 2034:
      AppDebug(1, "Event : PLAY_LIST_ID_LIST_LIVE\n");
      return GotoLive(0, 0, 0);
    case 2035:
    case 2036:
    case 2037:
      AppDebug(1, "Event : %s\n", id == 2035   ? "PLAY_LIST_ID_LIST_SORT"
                                  : id == 2036 ? "PLAY_LIST_ID_LIST_SORT_DESCEND"
                                               : "PLAY_LIST_ID_LIST_SORT_ASCEND");
      // Button 2035 flips the sorting, 2036 sets 0 and 2037 sets 1.
      p.sortType = id == 2035 ? (p.sortType == 0 ? 1 : 0) : id == 2036 ? 0 : 1;
      // Passes 2 because the source stays the same, and with 1 ReadFolder would return without
      // sorting again.
      return ReadFolder(p.fileListType, 2);
    case 2050:
      AppDebug(1, "Event : PLAY_LIST_ID_LIST_GOTO_SETTING\n");
      return GotoSetting();
    case 2051:
    case 2052:
    case 2053:
    case 2054: {
      static constexpr const char* kNames[] = {"ROOT", "HOME", "DRIVE", "PARK"};
      AppDebug(1, "Event : PLAY_LIST_ID_LIST_GOTO_%s\n", kNames[id - 2051]);
      return GotoLive(0, 0, 0);
    }
    case 2055:
      AppDebug(1, "Event : PLAY_LIST_ID_LIST_GOTO_PLAYFOLDER\n");
      return GotoPlayFolderAppFromPlaylistApp();
    default: AppDebug(-1, "Event ID Error - %d event\n", id);
  }
}

void CPlayList::onMouseEvent(MOUSE_MESSAGE mouse) {
  bool press = false;
  if (!Touched(mouse, &press)) return;
  if (!window_) return AppDebug(-1, "MOUSE event : UI NULL\n");
  // A press on a row already moves the selection there, with select 0, and the release then plays
  // it. Tiles react to the release only.
  if (press) {
    const int id = window_->onMouseEvent(mouse);
    if (id >= kFirstRow && id <= kLastRow) {
      AppDebug(1, "Event : PLAY_LIST_ID_LIST_%d\n", id - kFirstRow + 1);
      GotoPlayVideo(0, id, 0);
    }
    return;
  }
  // Restarted before the button acts: leaving the screen stops this timer in Exit, and starting it
  // afterwards would let it run on.
  StartTimer(GUI_TIMER_ID_PLAY_LIST_EXIT, kExitMs);
  const int id = window_->onMouseEvent(mouse);
  if (id == 2058) return AppDebug(1, "Event : PLAY_LIST_ID_LIST_GOTO_POS(x:%d, y:%d)\n", mouse.x, mouse.y);
  OnButton(id);
}

void CPlayList::onUserEvent(USER_MESSAGE user) {
  if (Exited("onUserEvent")) return;
  if (!window_) {
    AppDebug(-1, "USER event : UI NULL\n");
    return;
  }
  const GUI_PLAYER& p = *player_;
  switch (user.eventId) {
    case GUI_MSG_ID_UI_EXIT_PLAY:
      AppDebug(2, "USER event : GUI_MSG_ID_UI_EXIT_PLAY\n");
      // Stops only the thumbnail timer; the window and the idle timer stay as they are.
      KillTimer(GUI_TIMER_ID_PLAY_THUMB_LIST);
      return;
    case GUI_MSG_ID_UI_PLAYER_THUMB_OK:
      // A thumb event still queued from the tile view may arrive after a change to rows; it is
      // dropped so that no picture is loaded for a row page.
      if (p.listType != 1) return;
      AppDebug(2, "USER event : GUI_MSG_ID_UI_PLAYER_THUMB_OK %d %d+%d <= %d\n", p.thumbIndex, p.thumbIndex,
               p.currNum, p.totalNum);
      return ThumbStep();
    case GUI_MSG_ID_UI_PLAYER_THUMB_ERROR:
      return;
    default:
      LogNotice(user);
  }
}

void CPlayList::onTimerEvent(TIMER_MESSAGE timer) {
  if (Exited("onTimerEvent")) return;
  const GUI_PLAYER& p = *player_;
  switch (timer.timerId) {
    case GUI_TIMER_ID_PLAY_LIST_EXIT:
      AppDebug(2, "TIMER event : GUI_TIMER_ID_PLAY_LIST_EXIT\n");
      // A minute without a release returns to the live screen, as the home button does.
      return GotoLive(0, 0, 0);
    case GUI_TIMER_ID_PLAY_THUMB_LIST:
      StopReadThumb();
      if (p.listType != 1) return;
      AppDebug(2, "TIMER event : GUI_TIMER_ID_PLAY_THUMB_LIST %d+%d <= %d\n", p.thumbIndex, p.currNum, p.totalNum);
      return ThumbStep();
    case GUI_TIMER_ID_PLAYLIST_POPUP_TIMEOUT:
      AppDebug(2, "TIMER event : GUI_TIMER_ID_PLAYLIST_POPUP_TIMEOUT. type:%d\n", popupType_);
      // A negative type means that no popup is waiting to be closed.
      if (popupType_ < 0) return;
      KillTimer(GUI_TIMER_ID_PLAYLIST_POPUP_TIMEOUT);
      // Type 1 reads the folder again and keeps the page if it still fits; other types only build
      // the list window again over the popup.
      if (popupType_ == 1) {
        ReadFolder(p.fileListType, 0);
      } else {
        PlayListOn();
      }
      // Cleared after use, so a further tick of this timer does nothing.
      popupType_ = -1;
      return;
    default:
      AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(timer.timerId));
  }
}

void CPlayList::onKeyEvent(KEY_MESSAGE key) {
  if (Exited("onKeyEvent")) return;
  LogKey(key);
}

CApplicationBase* MakePlayListApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts) {
  return new CPlayList(id, name, surface, reinterpret_cast<void**>(fonts));
}
