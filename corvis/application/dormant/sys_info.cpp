/*
 * Draws a status overlay one page per tick of timer 48 and hides it on a touch to show the live
 * picture. onTimerEvent passes page_ to ContentsUpdate, which first uses up the warm-up, then
 * folds the newest reading into the extremes and repaints that page's band. shown_ ties touches
 * and drawing together: 0 stops the drawing and turns touches into layout changes, and it becomes
 * 1 again through layout 2 or Reload.
 */
#include "dormant/sys_info.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "builders/live_windows.h"
#include "display/gui_draw.h"
#include "ipc/gui_request.h"
#include "resources/resource_tables.h"
#include "settings/settings.h"
#include "shell/gui_records.h"
#include "timer/timer.h"

namespace {

constexpr int kW = kAppScreenW, kH = kAppScreenH;
constexpr int kPageTimer = 48;
constexpr int kWarmUpTicks = 5;
// Touches in the box do nothing (half-open).
constexpr UI_RECT kBox = {360, 0, 120, 60};

bool InBox(int x, int y) { return x >= kBox.x && x < kBox.x + kBox.width && y >= kBox.y && y < kBox.y + kBox.height; }

// Use as a percentage of total; 0 without a total.
int Percent(int use, int total) { return total > 0 ? use * 100 / total : 0; }

}  // namespace

CSysInfo::CSysInfo(int id, const char* name, void* surface, void** fonts)
    : AppScreen(id, name, "BB_DEBUG_SYSINFO", surface, fonts, false) {
  font_ = AppOpenFont(18);
  Init();
}

CSysInfo::~CSysInfo() {
  Destroy();
  if (font_ != nullptr) TTF_CloseFont(font_);
}

void CSysInfo::Init() {
  AppDebug(0, "Init\n");
  StartTimer(kPageTimer, 2000);
}

// 0 stands for no reading yet; ContentsUpdate relies on this for the lowest voltage.
void CSysInfo::ClearExtremes() {
  voltMax_ = voltMin_ = 0;
  tempMax_ = 0;
  memMax_ = 0;
  loadMax_ = loadUser_ = loadSystem_ = 0;
}

void CSysInfo::Reload() {
  rearNum_ = GetBlackBoxAppInfo()->rearNum;
  layoutType_ = GetPIPTypeValue(rearNum_);
  shown_ = 1;
  boxPressed_ = 0;
  exited_ = false;
  ClearExtremes();
  page_ = 0;
}

void CSysInfo::Exit() {
  AppDebug(0, "Exit\n");
  exited_ = true;
  KillTimer(kPageTimer);
}

void CSysInfo::ContentsUpdate(int draw, int page) {
  if (draw == 0) return;
  // Each of the first five ticks runs Reload, which clears the extremes and the page. Ticks 1 to 4
  // then return; tick 5 goes on to draw page 0, and only from there does onTimerEvent turn pages.
  // The count is never reset, so a later entry has no warm-up.
  if (warmUp_ < kWarmUpTicks) {
    ++warmUp_;
    Reload();
    if (warmUp_ < kWarmUpTicks) return;
  }
  const CORVAD_INFO* a = GetBlackBoxAppInfo();
  const float volt = a->voltageLevel;
  voltMax_ = std::max(voltMax_, volt);
  // A reading of 0 or less never becomes the minimum: 12.4, 0, 11.9 leaves 11.9 with a maximum of
  // 12.4.
  if (volt > 0 && (voltMin_ <= 0 || volt < voltMin_)) voltMin_ = volt;
  tempMax_ = std::max(tempMax_, a->temperature);
  // Negative readings are raised to 0 before the unsigned cast, or -1 would become 4294967295 and
  // stay the maximum.
  memMax_ = std::max(memMax_, static_cast<uint32_t>(std::max(a->memUsed, 0)));
  const uint32_t load = static_cast<uint32_t>(std::max(a->cpuUser, 0) + std::max(a->cpuSystem, 0));
  // The user and system shares are those of the highest total, not their own peaks: 30 + 10
  // followed by 35 + 2 keeps 30, 10 and 40.
  if (load > loadMax_) {
    loadMax_ = load;
    loadUser_ = static_cast<uint32_t>(a->cpuUser);
    loadSystem_ = static_cast<uint32_t>(a->cpuSystem);
  }

  const time_t now = AppWallClock();
  struct tm t;
  localtime_r(&now, &t);
  auto line = [&](int y, int w, int colour, const char* text) {
    GuiDrawStringAlign(surface_, AppRect(20, y, w, 20), font_, text, AppColour(colour), 0, 0);
  };
  char text[128];
  const int wide = kW - 20;
  // Each page clears and draws only its own band (0 to 99, 100 to 179, 180 to the bottom), so the
  // other two stay visible and a band is refreshed on every third tick.
  switch (page) {
    case 0:
      GuiDrawFillRect(surface_, AppRect(0, 0, kW, 100), GetGuiColorByIndex(surface_, 1));
      std::snprintf(text, sizeof text, "BOOT : %03d:%03d:%03d", a->bootCount, a->offCount, a->cleared124);
      line(20, wide, 5, text);
      std::snprintf(text, sizeof text, "DATE : %04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                    t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
      line(40, wide, 0, text);
      std::snprintf(text, sizeof text, "VOLT : %02.1fV, MAX %02.1fV MIN %02.1fV", static_cast<double>(volt),
                    static_cast<double>(voltMax_), static_cast<double>(voltMin_));
      line(60, wide, 0, text);
      std::snprintf(text, sizeof text, "TEMP : %d'C, MAX %d'C", a->temperature, tempMax_);
      line(80, wide, 0, text);
      break;
    case 1:
      GuiDrawFillRect(surface_, AppRect(0, 100, kW, 80), GetGuiColorByIndex(surface_, 1));
      std::snprintf(text, sizeof text, "MEM : %dM/%dM %d%%, MAX : %dM/%dM %d%%", a->memUsed, a->memTotal,
                    Percent(a->memUsed, a->memTotal), static_cast<int>(memMax_), a->memTotal,
                    Percent(static_cast<int>(memMax_), a->memTotal));
      line(100, wide, 0, text);
      std::snprintf(text, sizeof text, "TOTAL : %dM", a->memTotal);
      line(120, 100, 0, text);
      std::snprintf(text, sizeof text, "USE : %dM", a->memUsed);
      line(140, wide, 0, text);
      break;
    case 2:
      GuiDrawFillRect(surface_, AppRect(0, 180, kW, kH - 180), GetGuiColorByIndex(surface_, 1));
      std::snprintf(text, sizeof text, "CPU : USR %d%% / SYS %d%% / TOTAL %d%%", a->cpuUser, a->cpuSystem,
                    a->cpuUser + a->cpuSystem);
      line(180, wide, 0, text);
      std::snprintf(text, sizeof text, "MAX : USR %d%% / SYS %d%% / TOTAL %d%%", static_cast<int>(loadUser_),
                    static_cast<int>(loadSystem_), static_cast<int>(loadMax_));
      line(200, wide, 0, text);
      std::snprintf(text, sizeof text, "TOTAL : %d%%", a->cpuUser + a->cpuSystem);
      line(220, wide, 0, text);
      std::snprintf(text, sizeof text, "USR : %d%%", a->cpuUser);
      line(240, wide, 0, text);
      std::snprintf(text, sizeof text, "SYS : %d%%", a->cpuSystem);
      line(260, wide, 0, text);
      break;
    default: break;
  }
  GuiUpdateRect(surface_, AppRect(0, 0, kW, kH));
}

void CSysInfo::DisplayLive() {
  GuiCommand(GUI_MSG_ID_UI_RECORD_PREVIEW_ON);
  GuiComLiveOnOff(surface_, 1, GuiGetBpp(surface_), 0, 0, kW, kH, 1);
}

void CSysInfo::PIPTypeChange() {
  layoutType_ = AppNextLiveLayout(layoutType_, rearNum_);
  SetPIPTypeValue(layoutType_);
  SetSettingUpdate();
  // Layout 2 brings the overlay back at once instead of on the next tick. Until the cycle reaches
  // it, touches keep stepping through the live layouts.
  if (layoutType_ == 2) {
    shown_ = 1;
    ContentsUpdate(1, page_);
  }
  AppDebug(0, "%s ------> PIP Type Change Request(rearNum:%d) : %d/%d\n", m_name, rearNum_, layoutType_,
           GetPIPTypeValue(rearNum_));
  GuiParamCommand(GUI_MSG_ID_UI_PIP_TYPE_CHANGE, GetPIPTypeValue(rearNum_));
}

void CSysInfo::onTimerEvent(TIMER_MESSAGE timer) {
  if (Exited("onTimerEvent")) return;
  if (timer.timerId != kPageTimer) {
    AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(timer.timerId));
    return;
  }
  if (page_ > 2) page_ = 0;
  ContentsUpdate(shown_ >= 1 ? 1 : 0, page_);
  // Counts on while the overlay is hidden; the check above wraps 3 to 0 before the page is used.
  if (warmUp_ > kWarmUpTicks - 1) ++page_;
}

void CSysInfo::onMouseEvent(MOUSE_MESSAGE mouse) {
  bool press = false;
  if (!Touched(mouse, &press)) return;
  if (press) {
    if (shown_ != 0 && InBox(mouse.x, mouse.y)) boxPressed_ = 1;
    return;
  }
  // A release restarts the turn at page 0 even when the box below swallows it.
  page_ = 0;
  if (shown_ != 0 && InBox(mouse.x, mouse.y)) {
    boxPressed_ = 0;
    return;
  }
  AppDebug(0, "appInfo : GUI_MSG_ID_UI_MOUSE_UP screen:%d, pipType:%d\n", shown_, layoutType_);
  // The first release outside the box only hides the overlay; the layout changes from the second
  // on.
  if (shown_ == 0) return PIPTypeChange();
  shown_ = 0;
  DisplayLive();
}

void CSysInfo::onKeyEvent(KEY_MESSAGE key) {
  if (!Exited("onKeyEvent")) LogKey(key);
}

void CSysInfo::onUserEvent(USER_MESSAGE user) {
  if (Exited("onUserEvent")) return;
  AppDebug(-1, "USER event : Not used USER event - %ld\n", static_cast<long>(user.eventId));
}
