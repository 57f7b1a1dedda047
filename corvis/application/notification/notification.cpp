/*
 * Shows one notice at a time and turns the user's answer, or its timeout, into a request. Reload
 * passes a kind to CreateWnd, which clears the old notice and then opens a window from kKinds,
 * draws an encoder banner or fills the screen. Input goes to the window, and the button id it
 * returns on a release goes to Answer, which sends the request or opens a follow-up notice. Timer
 * events animate the window or answer for the user. notiKind_ and notiParam_ carry the state
 * between these steps, notably the card slot from the format question to the format request.
 */
#include "notification/notification.h"

#include <cstdio>

#include "app_common.h"
#include "builders/popup_windows.h"
#include "display/gui_draw.h"
#include "ipc/gui_request.h"
#include "resources/resource_tables.h"
#include "timer/timer.h"

namespace {

constexpr int kX = kAppScreenX, kY = kAppScreenY, kW = kAppScreenW, kH = kAppScreenH;

// The notice of a kind: its window (null for the notices drawn at once)
// and the timer it starts.
using Maker = CWindowBase* (*)(SDL_Surface* s, TTF_Font** f, int param);
// The maker hands over a new window that CreateWnd takes into window_. A timer of 0 means that
// none is started, and periodMs is then unused.
struct KindRow {
  int kind;
  Maker make;
  int timer = 0;  // 0: none
  int periodMs = 0;
};

// AT expands to the names s and f, so it works only inside lambdas with those parameter names, as
// WND and DRAWN make them. The lambdas capture nothing, which lets them convert to the plain
// function pointer Maker.
#define AT s, f, kX, kY, kW, kH
#define WND(...) [](SDL_Surface* s, TTF_Font** f, int p) -> CWindowBase* { (void)p; return __VA_ARGS__; }
#define DRAWN(call) [](SDL_Surface* s, TTF_Font** f, int) -> CWindowBase* { call(AT); return nullptr; }
// Kind 25 and the banners 34 to 39 have no row because CreateWnd draws them itself. Kinds 11, 15
// and 54 pass the range test of Reload but have no row either, so they only clear the old window.
// The parameter reaches the window for kinds 1, 28 and 29 alone, for kind 1 reduced to 0 or 1.
constexpr KindRow kKinds[] = {
    {1, WND(GuiComCreateSystemPowerOnWnd(AT, p > 0 ? 1 : 0)), GUI_TIMER_ID_POWERONUPDATE, 500},
    {2, WND(GuiComCreateSystemPowerOffWnd(AT))},
    {3, WND(GuiComCreateSystemResetWnd(AT))},
    {4, WND(GuiComCreateNoSDWnd(AT))},
    {5, WND(GuiComCreateSDErrorWnd(AT))},
    {6, WND(GuiComCreateSDMountErrorWnd(AT))},
    {7, WND(GuiComCreateNotSupportSDErrorWnd(AT))},
    {8, WND(GuiComCreateSDFormatConfirmWnd(AT, 400, 401))},
    {9, WND(GuiComCreateSDSelectWnd(AT, 406, 407, 408, 409))},
    {10, WND(GuiComCreateSDFormatWaitWnd(AT, 1))},
    {12, WND(GuiComCreateSDReverseWnd(AT))},
    {13, WND(GuiComCreateRecordingStartWnd(AT)), 39, 100},
    {14, WND(GuiComCreateRecordingStopWnd(AT))},
    {16, WND(GuiComCreateBatCutSystemPowerOffWnd(AT))},
    {17, WND(GuiComCreateTempCutSystemPowerOffWnd(AT))},
    {18, DRAWN(GuiComCreateFrontSensorErrorWnd)},
    {19, DRAWN(GuiComCreateRearSensorErrorWnd)},
    {20, DRAWN(GuiComCreateNoRearCameraWnd)},
    {21, WND(GuiComCreateUpgradeWnd(AT, 0)), GUI_TIMER_ID_UPGRADEUPDATE, 1000},
    {22, WND(GuiComCreateUpgradeCompleteWnd(AT, 0))},
    {23, WND(GuiComCreateUpgradeWnd(AT, 1)), GUI_TIMER_ID_UPGRADEUPDATE, 1000},
    {24, WND(GuiComCreateUpgradeCompleteWnd(AT, 1))},
    {26, WND(GuiComCreateFrontInPopupWnd(AT, 0))},
    {27, WND(GuiComCreateFrontOutPopupWnd(AT, 0))},
    {28, WND(GuiComCreateRearInPopupWnd(AT, p))},
    {29, WND(GuiComCreateRearOutPopupWnd(AT, p))},
    {30, WND(GuiComCreateFrontInPopupWnd(AT, 1))},
    {31, WND(GuiComCreateFrontOutPopupWnd(AT, 1))},
    {32, WND(GuiComCreateRearInPopupWnd(AT, 1))},
    {33, WND(GuiComCreateRearOutPopupWnd(AT, 1))},
    {40, WND(GuiComCreateDriveToParkPopupWnd(AT))},
    {41, WND(GuiComCreateParkToDrivePopupWnd(AT))},
    {42, WND(GuiComCreate1CHCheckPopupWnd(AT)), GUI_TIMER_ID_1CH_RECORD_CHECK_POPUP, 10000},
    {43, WND(GuiComCreateFirmupCheckPopupWnd(AT, 0)), GUI_TIMER_ID_FIRMWAREUPGRADE_CHECK_POPUP, 3000},
    {44, WND(GuiComCreateFirmupCheckPopupWnd(AT, 1)), GUI_TIMER_ID_FIRMWAREUPGRADE_CHECK_POPUP, 3000},
    {45, WND(GuiComCreateFormatFreeFormatCheckPopupWnd(AT))},
    {46, WND(GuiComCreateFormatSuccessCheckPopupWnd(AT)), GUI_TIMER_ID_FORMAT_SUCCESS_CHECK_POPUP, 10000},
    {47, WND(GuiComCreateFormatFailCheckPopupWnd(AT)), GUI_TIMER_ID_FORMAT_FAIL_CHECK_POPUP, 10000},
    {48, WND(GuiComCreateSDPopupWnd(AT, 1))},
    {49, WND(GuiComCreateSDPopupWnd(AT, 0))},
    {50, WND(GuiComCreateSettingSaveWaitWnd(AT))},
    {51, WND(GuiComCreateWIFIMessageWnd(AT, 0))},
    {52, WND(GuiComCreateWIFIMessageWnd(AT, 1))},
    {53, WND(GuiComCreateWIFIMessageWnd(AT, 2))},
};
#undef AT
#undef WND
#undef DRAWN

// Gives nullptr for a kind without a row, which CreateWnd takes as no window to open and no timer
// to start.
const KindRow* FindKind(int kind) {
  for (const KindRow& k : kKinds) {
    if (k.kind == kind) return &k;
  }
  return nullptr;
}

// The encoder banners: the text, and whether it shows the parameter.
struct BannerText {
  // The parameter is passed to snprintf for each banner; a format without %d, as for kinds 35 and
  // 38, ignores it.
  int kind;
  const char* format;
};
constexpr BannerText kBanners[] = {
    {34, "Encoder Start Error. Code:%d"}, {35, "Encoder Stop Error"},
    {36, "Encoder Signal Error. Code:%d"}, {37, "Encoder Callback Error. Code:%d"},
    {38, "Encoder Dead"},                  {39, "Encoder Error Report. Code:%d"},
};

// The SD slots a format confirmation may ask for: the first card, or all.
bool FormatSlot(int slot) { return slot == 0 || slot == 2; }

}  // namespace

CNotification::CNotification(int id, const char* name, void* surface, void** fonts)
    : AppScreen(id, name, "BB_DEBUG_NOTIFICATION", surface, fonts, true) {}

CNotification::~CNotification() { Destroy(); }

// Stops only the timers that redraw a notice. The timers that answer a question are stopped in
// Answer or when they fire.
void CNotification::KillAnimations() {
  KillTimer(GUI_TIMER_ID_POWERONUPDATE);
  KillTimer(GUI_TIMER_ID_UPGRADEUPDATE);
  KillTimer(39);
}

void CNotification::Exit() {
  AppDebug(0, "Exit\n");
  exited_ = true;
  window_.reset();
  KillAnimations();
}

// Kinds drawn straight to the surface have no window, so they are not drawn again from here.
void CNotification::Update() {
  if (notiKind_ == 0 || !window_) return;
  window_->DrawAll(0);
  window_->Update();
}

// Opens the screen to events again without choosing a notice; the window is left as it is.
void CNotification::Reload() {
  KillAnimations();
  exited_ = false;
}

void CNotification::Reload(int kind, int param) {
  AppDebug(0, "Reload. kind:%d, param:%d\n", kind, param);
  KillAnimations();
  // A kind outside 1 to 54 makes no new notice and keeps the current window and notiKind_, but the
  // screen still starts to take events below.
  if (kind >= 1 && kind <= 54) CreateWnd(kind, param);
  exited_ = false;
}

// Also called from Answer to go from one notice to the next. The old window and animation go
// first, so even a refused format question leaves no earlier buttons to press.
void CNotification::CreateWnd(int kind, int param) {
  KillAnimations();
  window_.reset();
  // The format question's slot comes from a message any local program may
  // send: only the slots this screen offers are taken.
  if (kind == 8 && !FormatSlot(param)) {
    AppDebug(-1, "[ERROR] SD format of slot %d refused: only 0 or 2\n", param);
    notiKind_ = 0;
    return;
  }
  notiKind_ = kind;
  // Stored for the format question only, because the wait notice that follows is created with
  // parameter 0. With slot 2, CreateWnd(8, 2) stores 2, CreateWnd(10, 0) leaves it alone, and the
  // format request is then sent for slot 2.
  if (kind == 8) notiParam_ = param;
  if (kind == 22) AppDebug(0, "GUI_NOTIFICATION_UPGRADE_COMPLETE\n");
  if (kind == 24) AppDebug(0, "GUI_NOTIFICATION_UPGRADE_MODE_COMPLETE\n");
  // This kind is just the filled screen; with no window made, the Update at the end does nothing.
  if (kind == 25) {
    const UI_RECT all = {kX, kY, kW, kH};
    GuiDrawFillRect(surface_, all, GetGuiColorByIndex(surface_, 1));
    GuiUpdateRect(surface_, all);
  }
  for (const BannerText& b : kBanners) {
    if (b.kind != kind) continue;
    // The longest text is 29 characters before the number, and an int adds at most 11, so 64 bytes
    // hold each banner whole.
    char text[64];
    std::snprintf(text, sizeof text, b.format, param);
    Banner(text);
  }
  if (const KindRow* k = FindKind(kind)) {
    // For the kinds made with DRAWN the notice is drawn during this call and the result is null,
    // so window_ stays empty and Update does not draw over it.
    window_.reset(k->make(surface_, fonts_, param));
    if (k->timer != 0) StartTimer(k->timer, k->periodMs);
  }
  Update();
}

// Draws directly to the surface and leaves no window behind, so a banner has no buttons and input
// on it gives no answer.
void CNotification::Banner(const char* text) {
  const UI_RECT all = {kX, kY, kW, kH};
  GuiDrawFillRect(surface_, all, 0);
  GuiUpdateRect(surface_, all);
  // Centres a band 50 high: on a screen 320 high it starts at (320 - 50) / 2 = 135 and ends at
  // 185.
  const UI_RECT band = {kX, static_cast<int16_t>((kH - 50) / 2), kW, 50};
  GuiDrawFillRect(surface_, band, GetGuiColorByIndex(surface_, 2));
  UI_COLOR colour;
  GetGuiRGBColorByIndex(&colour, 1);
  // Without a font table the string call gets a null font.
  TTF_Font* font = fonts_ != nullptr ? fonts_[GetFontIndex(24)] : nullptr;
  GuiDrawStringAlign(surface_, band, font, text, colour, 1, 1);
  GuiUpdateRect(surface_, all);
}

void CNotification::onKeyEvent(KEY_MESSAGE key) {
  if (Exited("onKeyEvent")) return;
  onInputEvent(1, key, MOUSE_MESSAGE{});
}

void CNotification::onMouseEvent(MOUSE_MESSAGE mouse) {
  if (Exited("onMouseEvent")) return;
  onInputEvent(0, KEY_MESSAGE{}, mouse);
}

// Common path for keys (type 1) and touches (type 0); the message of the other sort is passed
// empty and not read. Events that are neither a press nor a release are logged and dropped before
// they reach the window.
void CNotification::onInputEvent(int type, KEY_MESSAGE key, MOUSE_MESSAGE mouse) {
  if (Exited("onInputEvent")) return;
  const bool isKey = type == 1;
  const int event = isKey ? key.eventId : mouse.eventId;
  const bool press = event == (isKey ? GUI_MSG_ID_UI_KEY_DOWN : GUI_MSG_ID_UI_MOUSE_DOWN);
  const bool release = event == (isKey ? GUI_MSG_ID_UI_KEY_UP : GUI_MSG_ID_UI_MOUSE_UP);
  if (!press && !release) {
    if (isKey) {
      AppDebug(-1, "KEY event : Invalid KEY event - %ld\n", static_cast<long>(event));
    } else {
      AppDebug(-1, "MOUSE event : Invalid MOUSE event - %ld\n", static_cast<long>(event));
    }
    return;
  }
  if (isKey) {
    AppDebug(2, press ? "KEY event : GUI_MSG_ID_UI_KEY_DOWN(%d)\n" : "KEY event : GUI_MSG_ID_UI_KEY_UP(%d)\n", key.key);
  } else {
    AppDebug(2, press ? "MOUSE event : GUI_MSG_ID_UI_MOUSE_DOWN(%d, %d)\n" : "MOUSE event : GUI_MSG_ID_UI_MOUSE_UP(%d, %d)\n",
             mouse.x, mouse.y);
  }
  if (!window_) return;
  const int hit = isKey ? window_->onKeyEvent(key) : window_->onMouseEvent(mouse);
  // The window sees the press as well as the release, but only the release answers; otherwise one
  // touch of a button would send its request twice.
  if (release && hit > 0) Answer(hit);
}

void CNotification::Answer(int id) {
  switch (id) {
    case 400:
      AppDebug(1, "Event : FORMAT_POPUP_ID_YES\n");
      // The wait notice replaces the question before the request goes out, so the yes button is
      // gone and cannot send a second format request.
      CreateWnd(10, 0);
      AppDebug(0, "%s ------> SD%d Format Request.\n", m_name, notiParam_);
      GuiParamCommand(GUI_MSG_ID_UI_SD_FORMAT_START_REQUEST, notiParam_);
      return;
    case 401:
      AppDebug(1, "Event : FORMAT_POPUP_ID_NO\n");
      AppDebug(0, "%s ------> Format Cancel Request.\n", m_name);
      GuiCommand(GUI_MSG_ID_UI_SD_FORMAT_CANCEL);
      return;
    // Ids 406 and 408 open the question for slots 0 and 2, the two that FormatSlot accepts. Id 407
    // between them does nothing.
    case 406: return CreateWnd(8, 0);
    case 407: return;
    case 408: return CreateWnd(8, 2);
    case 409:
      GuiCommand(GUI_MSG_ID_UI_SD_FORMAT_CANCEL);
      return;
    case 412:
    case 413:
      AppDebug(1, id == 412 ? "Event : NO_1CH_RECORD_ID\n" : "Event : YES_1CH_RECORD_ID\n");
      // Stopped before answering, or the timeout would later send a yes of its own, even after the
      // user chose no.
      KillTimer(GUI_TIMER_ID_1CH_RECORD_CHECK_POPUP);
      GuiParamCommand(GUI_MSG_ID_UI_1CH_RECORD_CHECK_POPUP, id == 413 ? 1 : 0);
      return;
    // This question has no timer in kKinds, so it waits until the user answers.
    case 414:
    case 415:
      AppDebug(1, id == 414 ? "Event : FORMATFREE_FORMAT_ID_NO\n" : "Event : FORMATFREE_FORMAT_ID_YES\n");
      GuiParamCommand(GUI_MSG_ID_UI_NONFORMATFREE_FORMAT_CHECK_POPUP, id == 415 ? 1 : 0);
      return;
    case 416:
      AppDebug(1, "Event : FIRMWARE_UPGRADE_ID_OK\n");
      // The timeout sends this same request, so the timer has to stop here for it to go out once.
      // The two format result notices below follow the same pattern.
      KillTimer(GUI_TIMER_ID_FIRMWAREUPGRADE_CHECK_POPUP);
      GuiCommand(GUI_MSG_ID_UI_FIRMWAREUPGRADE_CHECK_POPUP);
      return;
    case 417:
      AppDebug(1, "Event : FORMAT_SUCCESS_ID_OK\n");
      KillTimer(GUI_TIMER_ID_FORMAT_SUCCESS_CHECK_POPUP);
      GuiCommand(GUI_MSG_ID_UI_FORMAT_SUCCESS_CHECK_POPUP);
      return;
    case 418:
      AppDebug(1, "Event : FORMAT_FAIL_ID_OK\n");
      KillTimer(GUI_TIMER_ID_FORMAT_FAIL_CHECK_POPUP);
      GuiCommand(GUI_MSG_ID_UI_FORMAT_FAIL_CHECK_POPUP);
      return;
    case 402: case 403: case 404: case 405: case 410: case 411:
      AppDebug("%s Event ID Error - %d event\n", m_name, id);
      return;
    default:
      return;
  }
}

void CNotification::onTimerEvent(TIMER_MESSAGE timer) {
  if (Exited("onTimerEvent")) return;
  const int id = timer.timerId;
  if (const char* name = GuiTimerName(id)) AppDebug(4, "TIMER event : %s\n", name);
  switch (id) {
    case GUI_TIMER_ID_POWERONUPDATE:
      // The kind is checked as well as the window, so that a tick arriving after the notice has
      // changed does not update an image in another notice.
      if (notiKind_ == 1 && window_) window_->Update(GUI_COMPONENT_IMAGE, 3003);
      return;
    case GUI_TIMER_ID_UPGRADEUPDATE:
      if ((notiKind_ == 21 || notiKind_ == 23) && window_) window_->Update(GUI_COMPONENT_IMAGE, 3004);
      return;
    case GUI_TIMER_ID_1CH_RECORD_CHECK_POPUP:
      // The question answers yes by itself.
      KillTimer(id);
      GuiParamCommand(GUI_MSG_ID_UI_1CH_RECORD_CHECK_POPUP, 1);
      return;
    case GUI_TIMER_ID_FIRMWAREUPGRADE_CHECK_POPUP:
      // Timers repeat until killed, as the animations rely on, so a timer that answers for the
      // user kills itself first and sends its request once.
      KillTimer(id);
      GuiCommand(GUI_MSG_ID_UI_FIRMWAREUPGRADE_CHECK_POPUP);
      return;
    // KillAnimations does not cover this timer; it ends itself here on the first tick that finds
    // no window.
    case GUI_TIMER_ID_FORMAT_PROGRESS:
      if (window_) {
        window_->Update(GUI_COMPONENT_IMAGE, 456);
      } else {
        KillTimer(id);
      }
      return;
    case GUI_TIMER_ID_FORMAT_SUCCESS_CHECK_POPUP:
      KillTimer(id);
      GuiCommand(GUI_MSG_ID_UI_FORMAT_SUCCESS_CHECK_POPUP);
      return;
    case GUI_TIMER_ID_FORMAT_FAIL_CHECK_POPUP:
      KillTimer(id);
      GuiCommand(GUI_MSG_ID_UI_FORMAT_FAIL_CHECK_POPUP);
      return;
    // The redraw timer of the recording start notice, kind 13, every 100 ms. It has nothing to do
    // with notice kind 39, an encoder banner.
    case 39:
      if (window_) window_->Update();
      return;
    default:
      AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(id));
  }
}

void CNotification::onUserEvent(USER_MESSAGE user) {
  if (Exited("onUserEvent")) return;
  LogNotice(user);
}

CApplicationBase* MakeNotificationApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts) {
  return new CNotification(id, name, surface, reinterpret_cast<void**>(fonts));
}
