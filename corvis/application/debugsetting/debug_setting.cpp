/*
 * Edits a DEBUG_MODE record through a program-wide table of labels and values. Reload copies the
 * current record into the table and draws a window whose cells read their text back from it. A
 * release on a cell changes its table value and redraws that cell, so the record itself stays
 * untouched while editing. SAVE gathers the table into a new record and sends it; BACK leaves the
 * edits in the table, where the next Reload overwrites them.
 */
#include "debugsetting/debug_setting.h"

#include <algorithm>
#include <cstdio>

#include "display/gui_draw.h"
#include "ipc/gui_request.h"
#include "resources/resource_tables.h"
#include "screen/app_switcher.h"
#include "settings/settings.h"
#include "shell/gui_log.h"
#include "shell/gui_records.h"

#define DEBUG_SETTING_TRACE(what) GuiPrint("[%s][%s][%d]\n", "debug_setting.cpp", what, __LINE__)

namespace {

// The cells in id order: label and the record's switch (none for the two
// actions and the duration).
struct Entry {
  int id;
  const char* label;
  // The pointer to member lets loading and saving run over the same table of entries, with no code
  // for each switch.
  uint8_t DEBUG_MODE::*flag;
};
// The ids must stay consecutive, because Cell computes the layout from them. Id 3106 takes the
// grid's last place, index 15; an id 3107 would get row 4, which starts at kH, below the screen.
constexpr Entry kEntries[] = {
    {kDebugBack, "BACK", nullptr},
    {kDebugSave, "SAVE", nullptr},
    {3092, "ONOFF", &DEBUG_MODE::enable},
    {3093, "BOOOT LOG", &DEBUG_MODE::bootlog},
    {3094, "BOOT COUNT", &DEBUG_MODE::bootcount},
    {3095, "BOOT CLEAR", &DEBUG_MODE::bootclear},
    {3096, "TEMP ON", &DEBUG_MODE::tempon},
    {3097, "ISP DEBUG", &DEBUG_MODE::ispdebug},
    {3098, "LCD ON", &DEBUG_MODE::lcdon},
    {3099, "TEMP LOG", &DEBUG_MODE::templog},
    {3100, "TEMP CLEAR", &DEBUG_MODE::tempclear},
    {3101, "VOLTAGE LOG", &DEBUG_MODE::voltlog},
    {3102, "VOLTAGE CLEAR", &DEBUG_MODE::voltclear},
    {3103, "GPS LOG", &DEBUG_MODE::gpslog},
    {3104, "GPS CLEAR", &DEBUG_MODE::gpsclear},
    {3105, "AUTO EVENT", &DEBUG_MODE::autoevent},
    {kDebugAutoDuration, "AUTOEVENTDUR", nullptr},
};
constexpr int kDurations[] = {30, 60, 90, 120};

constexpr int kW = kAppScreenW, kH = kAppScreenH;

// The window calls this to draw one cell. The record gives the place and colours, while the text
// comes from the table by the cell's id, so a value must be changed there before the cell is
// redrawn.
int DrawCell(SDL_Surface* s, TTF_Font** fonts, void* record, int state, int push) {
  const auto* r = static_cast<const QV_IMAGE*>(record);
  const UI_RECT cell = {static_cast<int16_t>(r->x), static_cast<int16_t>(r->y), static_cast<uint16_t>(r->width),
                        static_cast<uint16_t>(r->height)};
  const int colour = state < kGuiStateEnter ? r->bgColorNormal : r->bgColorPressed;
  // A negative colour index leaves the background as it is.
  if (colour >= 0) GuiDrawFillRect(s, cell, GetGuiColorByIndex(s, colour));
  const SDebugComponent& c = DebugComponent(r->identifier);
  TTF_Font* font = fonts != nullptr ? fonts[0] : nullptr;
  UI_COLOR black;
  GetGuiRGBColorByIndex(&black, 1);
  auto line = [&](const std::string& text, int dy) {
    // Each byte becomes one UTF-16 unit, which is right for ASCII only; the labels here must stay
    // ASCII.
    const std::u16string wide(text.begin(), text.end());
    const UI_RECT at = {cell.x, static_cast<int16_t>(cell.y + dy), cell.width, 24};
    GuiDrawUnicodeStringAlign(s, at, font, wide.c_str(), black, 0, 1);
  };
  line(c.label, 35);
  if (c.value != -1) line("VALUE : " + std::to_string(c.value), 59);
  if (push) GuiUpdateRect(s, cell);
  return 1;
}

// A cell's place and colour. BACK, SAVE and ONOFF share the top-left half
// row; the others fill a 4 x 4 grid from its third cell, as a checkerboard.
QV_IMAGE Cell(int id) {
  QV_IMAGE r = {};
  r.identifier = r.event = id;
  r.imageNormal = r.imageHighlight = r.imagePressed = -1;
  r.bgColorPressed = 0;
  r.callback = DrawCell;
  if (id <= 3092) {
    static constexpr int kActionColours[] = {3, 0, 5};
    // The multiplication comes before the division, so that rounding does not add up from cell to
    // cell: SAVE starts at kW / 6 and ONOFF at 2 * kW / 6.
    r.x = (id - kDebugBack) * kW / 6, r.y = 0, r.width = kW / 6, r.height = kH / 4;
    r.bgColorNormal = kActionColours[id - kDebugBack];
  } else {
    // Grid places 0 and 1 lie under the three action cells, so id 3093 starts at index 2 (row 0,
    // column 2) and id 3097 has index 6 (row 1, column 2).
    const int index = id - 3093 + 2, column = index % 4, row = index / 4;
    r.x = column * kW / 4, r.y = row * kH / 4, r.width = kW / 4, r.height = kH / 4;
    // With four columns, the index is even just where the column is. Index 2 in row 0 gets 18, and
    // index 6 below it gets 11, so neighbours differ.
    r.bgColorNormal = (index % 2 == 0) == (row % 2 == 0) ? 18 : 11;
  }
  r.bgColorHighlight = r.bgColorNormal;
  r.imageX = r.x, r.imageY = r.y;
  return r;
}

// Steps to the next duration and wraps at the end: 30 gives 60, 120 gives 30. A value not in the
// list, such as the 0 that saving stores while auto events are off, starts again at 30.
int RotationValue(int value) {
  const int* at = std::find(std::begin(kDurations), std::end(kDurations), value);
  if (at == std::end(kDurations)) {
    GuiPrint("[%s][%s][%d] - can't find velue in list.\n", "debug_setting.cpp", "RotationValue", __LINE__);
    return kDurations[0];
  }
  return ++at == std::end(kDurations) ? kDurations[0] : *at;
}

// The right and bottom edges are excluded, so a point on the border of two cells belongs to one of
// them only.
bool Inside(const QV_IMAGE& r, int x, int y) { return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height; }

}  // namespace

// The table is made on the first call and lives until the program ends. References to its entries
// stay valid while others are added, but not after the destructor's clear.
std::map<int, SDebugComponent>& DebugComponents() {
  static std::map<int, SDebugComponent> table;
  return table;
}

SDebugComponent& DebugComponent(int id) { return DebugComponents()[id]; }

CDebugSetting::CDebugSetting(int id, const char* name, void* surface, void** font)
    : AppScreen(id, name, "BB_DEBUG_DEBUGSETTING", surface, font, true) {
  PutLabels();
}

CDebugSetting::~CDebugSetting() {
  AppDebug(0, "~%s\n", m_name);
  AppDebug(0, "Exit\n");
  exited_ = true;
  DebugComponents().clear();
  window_.reset();
}

// Sets the labels alone and leaves the values, so it can be run again at any time. A missing entry
// is created on the way.
void CDebugSetting::PutLabels() {
  for (const Entry& e : kEntries) DebugComponent(e.id).label = e.label;
}

void CDebugSetting::Init() {
  AppDebug(0, "Init\n");
  PutLabels();
}

void CDebugSetting::Exit() {
  AppDebug(0, "Exit\n");
  exited_ = true;
}

void CDebugSetting::Reload() {
  Refrash(GetBlackBoxAppInfo()->debugMode);
  exited_ = false;
}

// The table must be loaded before DrawAll, because the cells' draw callback takes its values from
// there.
void CDebugSetting::Refrash(const DEBUG_MODE& mode) {
  window_.reset();
  const UI_RECT all = {kAppScreenX, kAppScreenY, kW, kH};
  GuiDrawFillRect(surface_, all, GetGuiColorByIndex(surface_, 13));
  window_.reset(DebugModeWnd());
  LoadDebugSetting(mode);
  window_->DrawAll(0);
  window_->Update();
}

// The caller owns the window returned; Refrash hands it to window_.
CWindowBase* CDebugSetting::DebugModeWnd() {
  auto* w = new CWindowBase(0, m_name, kAppScreenX, kAppScreenY, kW, kH, surface_, fonts_);
  for (const Entry& e : kEntries) {
    const QV_IMAGE cell = Cell(e.id);
    w->AddComponent(GUI_COMPONENT_IMAGE, &cell);
  }
  return w;
}

void CDebugSetting::LoadDebugSetting(const DEBUG_MODE& mode) {
  for (const Entry& e : kEntries) {
    SDebugComponent& c = DebugComponent(e.id);
    if (e.flag != nullptr) {
      c.value = mode.*e.flag;
    } else {
      // The two actions get -1, which hides their value line and keeps a touch from toggling them.
      c.value = e.id == kDebugAutoDuration ? mode.autoduration : -1;
    }
  }
  DEBUG_SETTING_TRACE("LoadDebugSetting");
  PrintDebugSettings();
}

void CDebugSetting::PrintDebugSettings() {
  for (const auto& [id, c] : DebugComponents()) {
    GuiPrint("[%s][%s][%d] - %s = %d\n", "debug_setting.cpp", "PrintDebugSettings", __LINE__, c.label.c_str(),
             c.value);
  }
}

// Starts from a zeroed record, so a member that no entry covers is sent as 0.
DEBUG_MODE CDebugSetting::SaveDebugSetting() {
  DEBUG_MODE mode = {};
  for (const Entry& e : kEntries) {
    if (e.flag != nullptr) mode.*e.flag = static_cast<uint8_t>(DebugComponent(e.id).value);
  }
  // The 0 goes into the table as well as the record, so the cell's next drawing shows it too.
  if (mode.autoevent == 0) DebugComponent(kDebugAutoDuration).value = 0;
  mode.autoduration = DebugComponent(kDebugAutoDuration).value;
  DEBUG_SETTING_TRACE("SaveDebugSetting");
  PrintDebugSettings();
  return mode;
}

void CDebugSetting::onMouseEvent(MOUSE_MESSAGE mouse) {
  if (!TouchReleased(mouse) || !window_) return;
  const int id = window_->onMouseEvent(mouse);
  // No cell was hit.
  if (id < 1) return;
  // The window names the cell pressed wherever the finger left; a release
  // off that cell changes nothing.
  if (!Inside(Cell(id), mouse.x, mouse.y)) return;
  SDebugComponent& c = DebugComponent(id);
  AppDebug(1, "Event : %s(%d)\n", c.label.c_str(), c.value);
  // A switch goes to 0 from whatever nonzero value it had, and to 1 from 0. The change comes
  // before the Update below, which draws the new value.
  if (c.value != -1) c.value = id == kDebugAutoDuration ? RotationValue(c.value) : (c.value == 0 ? 1 : 0);
  window_->Update(GUI_COMPONENT_IMAGE, id);
  if (id == kDebugBack) {
    Exit();
    SettingSave(1);
    GuiCommand(GUI_MSG_ID_UI_LOADSETTING_REQEUST);
    GuiParamCommand(GUI_MSG_ID_UI_EXIT_SETTING, 0);
  } else if (id == kDebugSave) {
    const DEBUG_MODE mode = SaveDebugSetting();
    GuiDebugModeParamCommand(GUI_MSG_ID_UI_SYSTEM_RESET_DEBUG_MODE, &mode);
  }
}

void CDebugSetting::onKeyEvent(KEY_MESSAGE key) {
  if (!Exited("onKeyEvent")) LogKey(key);
}

void CDebugSetting::onTimerEvent(TIMER_MESSAGE timer) {
  if (Exited("onTimerEvent")) return;
  AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(timer.timerId));
}

void CDebugSetting::onUserEvent(USER_MESSAGE user) {
  if (Exited("onUserEvent")) return;
  AppDebug(-1, "USER event : Not used USER event - %ld\n", static_cast<long>(user.eventId));
}

// DrawCell uses only entry 0 of the font table, so a pointer to a single font is enough here.
CApplicationBase* MakeDebugSettingApp(int id, const char* name, SDL_Surface* surface, TTF_Font** font) {
  return new CDebugSetting(id, name, surface, reinterpret_cast<void**>(font));
}
