/*
 * Redraws a test panel on the lower half of the screen once a second and latches what the tester
 * has shown to work. Reload takes the reference G-sensor reading, draws the first panel and starts
 * the update timer; onMouseEvent sets the touch marks and opens the microphone loopback, which a
 * second timer closes. ContensUpdate reads the marks back and also paces the speaker test. Exit
 * has to run when the screen is left, since it closes a loopback that is still open.
 */
#include "factory/simple_factory.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "board/board.h"
#include "display/gui_draw.h"
#include "ipc/gui_request.h"
#include "resources/resource_tables.h"
#include "shell/gui_records.h"
#include "timer/timer.h"

namespace {

constexpr int kX = kAppScreenX, kY = kAppScreenY, kW = kAppScreenW, kH = kAppScreenH;
constexpr int kMicTestMs = 1000;

// The mixer control that routes the microphone to the speaker (the board's
// audio codec names it).
const char* const kLoopbackControl = "SPXMIX Mixer Mic1,0";

bool Within(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Fills the card's device name into format, so "/dev/%sp1" asks for /dev/mmcblk0p1. Only existence
// is checked, not whether the card is mounted or readable.
bool DeviceNode(const char* format) {
  char path[64];
  std::snprintf(path, sizeof path, format, "mmcblk0");
  return ::access(bb::board::Path(path).c_str(), F_OK) == 0;
}

}  // namespace

CSimpleFactory::CSimpleFactory(int id, const char* name, void* surface, void** fonts)
    : AppScreen(id, name, "BB_DEBUG_FACTORY", surface, fonts, true) {}

CSimpleFactory::~CSimpleFactory() { Destroy(); }

void CSimpleFactory::Exit() {
  AppDebug(0, "Exit\n");
  exited_ = true;
  // Left within the second of a microphone test, the loopback would stay on.
  KillTimer(GUI_TIMER_ID_FACTORY_UPDATE);
  KillTimer(GUI_TIMER_ID_FACTORY_MIC_TEST);
  if (loopback_) Loop(false);
}

void CSimpleFactory::Reload() {
  const UI_RECT all = AppRect(kX, kY, kW, kH);
  GuiDrawFillRect(surface_, all, 0);
  GuiUpdateRect(surface_, all);
  const CORVAD_INFO* a = GetBlackBoxAppInfo();
  // The first panel must compare with a real reading: against the initial zeros it would report
  // movement at once.
  prevX_ = a->gsensorX, prevY_ = a->gsensorY, prevZ_ = a->gsensorZ;
  moved_ = false;
  speaker_ = 0;
  ContensUpdate();
  StartTimer(GUI_TIMER_ID_FACTORY_UPDATE, 1000);
  KillTimer(GUI_TIMER_ID_FACTORY_MIC_TEST);
  // This screen handles neither of these two timers; their ticks would land in the default branch
  // of onTimerEvent.
  KillTimer(GUI_TIMER_ID_POWERONUPDATE);
  KillTimer(GUI_TIMER_ID_UPGRADEUPDATE);
  exited_ = false;
}

void CSimpleFactory::Loop(bool on) {
  const int rc = bb::board::Run({"amixer", "-c", "0", "sset", kLoopbackControl, on ? "on" : "off"});
  if (rc != 0) AppDebug(-1, "[ERROR] amixer sset '%s' %s failed(%d)\n", kLoopbackControl, on ? "on" : "off", rc);
  // Set even when amixer failed, so Exit still sends the off after an on that reported an error.
  loopback_ = on;
}

void CSimpleFactory::ContensUpdate() {
  // The first of font sizes 0 to 4 above 11 sets both the row height and the font: sizes 8, 10, 14
  // give 14. With none, 12 stays.
  int lineH = 12;
  for (int i = 0; i <= 4; ++i) {
    if (GetFontSize(i) > 11) {
      lineH = GetFontSize(i);
      break;
    }
  }
  const int half = kH / 2;
  GuiDrawFillRect(surface_, AppRect(kX, half, kW, half), GetGuiColorByIndex(surface_, 1));
  const int bars[] = {0, 2, 3, 4, 5};
  for (int i = 0; i < 5; ++i) {
    GuiDrawFillRect(surface_, AppRect(kW - 150 + 30 * i, half, 30, half), GetGuiColorByIndex(surface_, bars[i]));
  }
  // Each 6 x 6 square sits in the middle of a touch zone of onMouseEvent: 47 to 53 is centred on
  // 50, as is the zone 30 to 70. Move both together.
  const UI_RECT squares[] = {AppRect(47, 47, 6, 6), AppRect(kW - 53, 47, 6, 6), AppRect(kW / 2 - 3, half - 3, 6, 6)};
  for (const UI_RECT& r : squares) GuiDrawFillRect(surface_, r, GetGuiColorByIndex(surface_, 2));

  const CORVAD_INFO* a = GetBlackBoxAppInfo();
  char rtc[64], touch[64], gsensor[64], voltage[32], temperature[32];
  if (a->extRtcExist == 0) {
    std::snprintf(rtc, sizeof rtc, ": ----/--/-- --:--:--(Ext RTC Error)");
  } else {
    std::snprintf(rtc, sizeof rtc, ": %04d/%02d/%02d %02d:%02d:%02d", a->rtcYear, a->rtcMonth, a->rtcDay, a->rtcHour,
                  a->rtcMinute, a->rtcSecond);
  }
  auto mark = [](bool on) { return on ? "O" : "X"; };
  std::snprintf(touch, sizeof touch, ": %s(L:%s, R:%s, C:%s)", touched_ ? "OK" : "--", mark(left_), mark(right_),
                mark(centre_));
  // One change between two redraws is enough; moved_ then holds until Reload. The previous values
  // are replaced only after this comparison.
  if (a->gsensorX != prevX_ || a->gsensorY != prevY_ || a->gsensorZ != prevZ_) moved_ = true;
  if (moved_) {
    std::snprintf(gsensor, sizeof gsensor, ": OK(X:%+1.2fG,Y:%+1.2fG,Z:%+1.2fG)", static_cast<double>(prevX_),
                  static_cast<double>(prevY_), static_cast<double>(prevZ_));
  } else {
    std::snprintf(gsensor, sizeof gsensor, ": --");
  }
  prevX_ = a->gsensorX, prevY_ = a->gsensorY, prevZ_ = a->gsensorZ;
  // Strictly above 10: a supply of exactly 10.0 V still shows --.
  std::snprintf(voltage, sizeof voltage, ": %s(%2.1fV)", a->voltageLevel > 10.0f ? "OK" : "--",
                static_cast<double>(a->voltageLevel));
  std::snprintf(temperature, sizeof temperature, ": %s(%d'C)", a->temperature > 0 ? "OK" : "--", a->temperature);
  char version[16];
  std::snprintf(version, sizeof version, ": %d.%d%d", 1, 0, 0);
  // Either the whole card or its first partition counts as inserted.
  const bool sd = DeviceNode("/dev/%s") || DeviceNode("/dev/%sp1");

  const struct {
    const char* label;
    const char* value;
  } lines[] = {
      {" F/W Version", version},
      {" RTC", rtc},
      {" SD", sd ? ": IN" : ": OUT"},
      {" TOUCH", touch},
      {" GSensor", gsensor},
      {" GPS", a->gpsStatus > 0 ? ": OK" : ": --"},
      {" Voltage", voltage},
      {" Temperature", temperature},
      {" ACC", a->rawAccStatus > 0 ? ": IN" : ": OUT"},
      {" Rear", a->rawRearStatus[0] > 0 ? ": IN" : ": OUT"},
  };
  TTF_Font* font = fonts_ != nullptr ? fonts_[GetFontIndex(lineH)] : nullptr;
  const UI_COLOR white = AppColour(0);
  int y = half + 5;
  for (const auto& l : lines) {
    GuiDrawStringAlign(surface_, AppRect(kX, y, kW, lineH), font, l.label, white, 1, 0);
    GuiDrawStringAlign(surface_, AppRect(100, y, kW - 100, lineH), font, l.value, white, 1, 0);
    y += lineH;
  }
  GuiUpdateRect(surface_, AppRect(kX, half, kW, half));
  // The two corner squares lie above the half flushed before and the middle one straddles its
  // edge, so they need a flush of their own.
  for (const UI_RECT& r : squares) GuiUpdateRect(surface_, r);

  // The counter runs 0 to 4, so redraws 1, 6, 11 and so on ask for the test, the first one
  // straight from Reload.
  if (speaker_ == 0) GuiCommand(GUI_MSG_ID_UI_SPEAKER_TEST);
  speaker_ = (speaker_ + 1) % 5;
}

void CSimpleFactory::onTimerEvent(TIMER_MESSAGE timer) {
  if (Exited("onTimerEvent")) return;
  switch (timer.timerId) {
    case GUI_TIMER_ID_FACTORY_UPDATE:
      AppDebug(4, "TIMER event : GUI_TIMER_ID_FACTORY_UPDATE\n");
      return ContensUpdate();
    case GUI_TIMER_ID_FACTORY_MIC_TEST:
      AppDebug(4, "TIMER event : GUI_TIMER_ID_FACTORY_MIC_TEST\n");
      KillTimer(GUI_TIMER_ID_FACTORY_MIC_TEST);
      return Loop(false);
    default:
      AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(timer.timerId));
  }
}

void CSimpleFactory::onMouseEvent(MOUSE_MESSAGE mouse) {
  bool press = false;
  if (!Touched(mouse, &press, 0) || press) return;
  const int x = mouse.x, y = mouse.y;
  if (Within(x, 30, 70) && Within(y, 30, 70)) {
    left_ = true;
  } else if (Within(x, kW - 70, kW - 30) && Within(y, 30, 70)) {
    right_ = true;
  } else if (Within(x, kW / 2 - 20, kW / 2 + 20) && Within(y, kH / 2 - 20, kH / 2 + 20)) {
    centre_ = true;
  }
  // Any release opens the loopback, in a zone or not; the zone marks stay set once hit.
  Loop(true);
  StartTimer(GUI_TIMER_ID_FACTORY_MIC_TEST, kMicTestMs);
  touched_ = true;
}

void CSimpleFactory::onKeyEvent(KEY_MESSAGE key) {
  if (!Exited("onKeyEvent")) LogKey(key);
}

void CSimpleFactory::onUserEvent(USER_MESSAGE user) {
  if (!Exited("onUserEvent")) LogNotice(user);
}

CApplicationBase* MakeSimpleFactoryApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts) {
  return new CSimpleFactory(id, name, surface, reinterpret_cast<void**>(fonts));
}
