/*
 * Draws the GPS test page and swaps it with the live picture. Reload sets the page state without
 * painting; each GPS_SENSE_UPDATE event then has ContentsUpdate read the current record and
 * repaint the whole page. screen_ is the switch between the two views: 1 for the page, 0 for live,
 * where updates still arrive but paint nothing. A touch release moves it to 0 through
 * onMouseEvent, and PIPTypeChange moves it back to 1 when the stepped layout comes to 2.
 */
#include "gpssense/gps_sense.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "builders/live_windows.h"
#include "display/gui_draw.h"
#include "ipc/gui_request.h"
#include "resources/resource_tables.h"
#include "settings/settings.h"
#include "shell/gui_records.h"

namespace {

constexpr int kX = kAppScreenX, kY = kAppScreenY, kW = kAppScreenW, kH = kAppScreenH;
constexpr UI_RECT kButton = {360, 0, 120, 60};
constexpr int kSatellites = 30, kColumns = 15, kMaxLevel = 50;

// The right and bottom edges are outside: x 360 to 479 and y 0 to 59 hit the button.
bool InButton(int x, int y) {
  return x >= kButton.x && x < kButton.x + kButton.width && y >= kButton.y && y < kButton.y + kButton.height;
}

// Red, orange, yellow, green, blue by tens of the capped level.
int LevelColour(int capped) {
  // Six entries for five colours: level 50 divides to index 5, which would otherwise lie past the
  // end. A level of 37 gives index 3, colour 3.
  static constexpr int kColours[] = {2, 7, 5, 3, 4, 4};
  return kColours[std::clamp(capped, 0, kMaxLevel) / 10];
}

}  // namespace

CGPSSense::CGPSSense(int id, const char* name, void* surface, void** fonts)
    : AppScreen(id, name, "BB_DEBUG_GPSSENSE", surface, fonts, false) {
  // The page's own font, closed in the destructor; the shared fonts are not used for drawing here.
  ttfFont_ = AppOpenFont(18);
  AppDebug(0, "Init\n");
}

CGPSSense::~CGPSSense() {
  AppDebug(0, "~%s\n", m_name);
  AppDebug(0, "Exit\n");
  exited_ = true;
  if (ttfFont_ != nullptr) TTF_CloseFont(ttfFont_);
}

void CGPSSense::Reload() {
  // Read first, as the layout lookup on the next line takes it.
  rearNum_ = GetBlackBoxAppInfo()->rearNum;
  pipType_ = GetPIPTypeValue(rearNum_);
  screen_ = 1;
  buttonPressed_ = 0;
  exited_ = false;
}

void CGPSSense::Exit() {
  AppDebug(0, "Exit\n");
  exited_ = true;
}

void CGPSSense::Button(int push) {
  GuiDrawFillRect(surface_, kButton, GetGuiColorByIndex(surface_, buttonPressed_ != 0 ? 4 : 5));
  GuiDrawStringAlign(surface_, kButton, ttfFont_, "Cold Start", AppColour(2), 1, 1);
  // With push 0 the screen update is left to the caller: ContentsUpdate sends the whole page out
  // once, at its end.
  if (push > 0) GuiUpdateRect(surface_, kButton);
}

void CGPSSense::ContentsUpdate(int draw) {
  const time_t now = AppWallClock();
  struct tm t;
  localtime_r(&now, &t);
  const GPS_SENSITIVITY* g = GetBlackBoxGPSSensitivityInfo();
  // Leaves before any painting, so an update arriving over the live picture does not disturb it.
  if (draw == 0) return;
  // The record holds 30 satellites whatever its count says.
  const int count = std::clamp(static_cast<int>(g->satCount), 0, kSatellites);
  // Zero-filled because the satellite line below reads level[0] to level[4] and number[0] even
  // when fewer satellites are in the record.
  int level[kSatellites] = {}, number[kSatellites] = {};
  // Sorting works on copies, so the record itself keeps its order.
  std::copy(g->snr, g->snr + count, level);
  std::copy(g->satNum, g->satNum + count, number);
  if (count > 1) {
    for (int i = 0; i < count; ++i) {
      for (int k = i + 1; k < count; ++k) {
        // Strongest first, with each number moved along with its level so that the pairs stay
        // together. Levels 20, 45, 30 become 45, 20, 30 after the first round and 45, 30, 20 after
        // the second.
        if (level[i] < level[k]) {
          std::swap(level[i], level[k]);
          std::swap(number[i], number[k]);
        }
      }
    }
  }

  // The background covers the old page, so it goes first and the button and text have to be drawn
  // again after it.
  GuiDrawFillRect(surface_, AppRect(kX, kY, kW, kH), GetGuiColorByIndex(surface_, 1));
  Button(0);
  const UI_COLOR white = AppColour(0);
  char lines[7][96];
  std::snprintf(lines[0], sizeof lines[0], "Curr Time : %04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::snprintf(lines[1], sizeof lines[1], "Latitude  : %3.6f", static_cast<double>(g->latitude));
  std::snprintf(lines[2], sizeof lines[2], "Longitude : %3.6f", static_cast<double>(g->longitude));
  std::snprintf(lines[3], sizeof lines[3], "Speed     : %d[%s]", static_cast<int>(g->speed),
                g->fixType == 2 ? "2D" : g->fixType == 3 ? "3D" : "NO");
  std::snprintf(lines[4], sizeof lines[4], "HDOP      : %2.2f", static_cast<double>(g->hdop));
  // The average is over the five strongest and divides by 5 even when there are fewer: 40, 30, 20
  // gives 90 / 5 = 18.
  std::snprintf(lines[5], sizeof lines[5], "Satellite : %d, MAX : %d[%d], AVG : %d[%d %d %d %d %d]", count, level[0],
                number[0], (level[0] + level[1] + level[2] + level[3] + level[4]) / 5, level[0], level[1], level[2],
                level[3], level[4]);
  // ttff is in seconds: 95 shows as 1 MIN 35 SEC. While state is 0 the record's ttff is not shown.
  if (g->state != 0) {
    std::snprintf(lines[6], sizeof lines[6], "TTFF      : %d MIN %02d SEC", g->ttff / 60, g->ttff % 60);
  } else {
    std::snprintf(lines[6], sizeof lines[6], "TTFF      : 0 MIN 00 SEC");
  }
  for (int i = 0; i < 7; ++i) {
    GuiDrawStringAlign(surface_, AppRect(20, 20 + 20 * i, kW - 20, 20), ttfFont_, lines[i], white, 0, 0);
  }

  // The chart: 50, 25 and 0 in white, the steps between in grey.
  const struct {
    int y;
    const char* label;
  } marks[] = {{160, "50"}, {227, "25"}, {293, "0"}};
  for (const auto& m : marks) {
    GuiDrawFillRect(surface_, AppRect(54, m.y, 372, 2), GetGuiColorByIndex(surface_, 0));
    GuiDrawStringAlign(surface_, AppRect(432, m.y, 48, 20), ttfFont_, m.label, white, 0, 0);
  }
  for (int y : {173, 186, 199, 212, 240, 253, 266, 279}) {
    GuiDrawFillRect(surface_, AppRect(54, y, 372, 1), GetGuiColorByIndex(surface_, 11));
  }
  // The levels are sorted, so the first 15 are the strongest. The last column starts at 60 + 24 *
  // 14 = 396.
  for (int i = 0; i < std::min(count, kColumns); ++i) {
    const int x = 60 + 24 * i;
    // A satellite at level 0 gets no bar, but its number is still written below.
    if (level[i] > 0) {
      const int capped = std::min(level[i], kMaxLevel);
      // Three pixels a unit, with the foot fixed at y 293: level 20 starts at 143 + 3 * 30 = 233
      // and is 60 high. Levels above 50 are drawn as 50.
      GuiDrawFillRect(surface_, AppRect(x, 143 + 3 * (kMaxLevel - capped), 18, 3 * capped),
                      GetGuiColorByIndex(surface_, LevelColour(capped)));
    }
    char n[16];
    std::snprintf(n, sizeof n, "%d", number[i]);
    GuiDrawStringAlign(surface_, AppRect(x, 295, 48, 20), ttfFont_, n, white, 0, 0);
  }
  GuiUpdateRect(surface_, AppRect(kX, kY, kW, kH));
}

void CGPSSense::DisplayLive() {
  GuiCommand(GUI_MSG_ID_UI_RECORD_PREVIEW_ON);
  GuiComLiveOnOff(surface_, 1, GuiGetBpp(surface_), kX, kY, kW, kH, 1);
}

void CGPSSense::PIPTypeChange() {
  pipType_ = AppNextLiveLayout(pipType_, rearNum_);
  SetPIPTypeValue(pipType_);
  SetSettingUpdate();
  // The page is painted at once here instead of waiting for the next record; the layout request
  // below is sent in this case too.
  if (pipType_ == 2) {
    screen_ = 1;
    ContentsUpdate(1);
  }
  AppDebug(0, "%s ------> PIP Type Change Request(rearNum:%d) : %d/%d\n", m_name, rearNum_, pipType_,
           GetPIPTypeValue(rearNum_));
  // The value sent is read back from the settings, so it has to be stored by SetPIPTypeValue
  // first.
  GuiParamCommand(GUI_MSG_ID_UI_PIP_TYPE_CHANGE, GetPIPTypeValue(rearNum_));
}

void CGPSSense::onMouseEvent(MOUSE_MESSAGE mouse) {
  bool press = false;
  if (!Touched(mouse, &press)) return;
  if (press) {
    // Only the page has the button; over the live picture the same area counts as any other and
    // its release steps the layout.
    if (screen_ > 0 && InButton(mouse.x, mouse.y)) {
      buttonPressed_ = 1;
      Button(1);
    }
    return;
  }
  if (screen_ > 0 && InButton(mouse.x, mouse.y)) {
    buttonPressed_ = 0;
    Button(1);
    GuiCommand(GUI_MSG_ID_UI_GPS_COLD_START);
    return;
  }
  AppDebug(0, "GPSSense : GUI_MSG_ID_UI_MOUSE_UP screen:%d, pipType:%d\n", screen_, pipType_);
  // The first release beside the button only uncovers the live picture; the layout changes from
  // the next one on.
  if (screen_ > 0) {
    screen_ = 0;
    DisplayLive();
  } else {
    PIPTypeChange();
  }
}

void CGPSSense::onKeyEvent(KEY_MESSAGE key) {
  if (Exited("onKeyEvent")) return;
  if (key.eventId == GUI_MSG_ID_UI_KEY_DOWN) {
    AppDebug(2, "KEY event : GUI_MSG_ID_UI_KEY_DOWN(%d)\n", key.key);
  } else if (key.eventId == GUI_MSG_ID_UI_KEY_UP) {
    AppDebug(2, "KEY event : GUI_MSG_ID_UI_KEY_UP(%d)\n", key.key);
    // A key release asks for a cold start whichever key it was.
    buttonPressed_ = 0;
    Button(1);
    GuiCommand(GUI_MSG_ID_UI_GPS_COLD_START);
  } else {
    AppDebug(-1, "KEY event : Invalid KEY event - %ld\n", static_cast<long>(key.eventId));
  }
}

void CGPSSense::onTimerEvent(TIMER_MESSAGE timer) {
  if (Exited("onTimerEvent")) return;
  AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(timer.timerId));
}

void CGPSSense::onUserEvent(USER_MESSAGE user) {
  if (Exited("onUserEvent")) return;
  if (user.eventId == GUI_MSG_ID_UI_GPS_SENSE_UPDATE) return ContentsUpdate(screen_ > 0 ? 1 : 0);
  AppDebug(-1, "USER event : Not used USER event - %ld\n", static_cast<long>(user.eventId));
}

CApplicationBase* MakeGPSSenseApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts) {
  return new CGPSSense(id, name, surface, reinterpret_cast<void**>(fonts));
}
