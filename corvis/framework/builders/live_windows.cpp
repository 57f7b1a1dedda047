/*
 * Draws the live view's menu window, status bar, status line, screen savers, banners and
 * calibration pictures. Apart from the menu window, which is built from key parts, the drawers
 * paint straight onto the caller's surface, and a push of the painted rectangle follows at once,
 * on the caller's flag, or not at all for the banners. A status icon goes from a state through a
 * small table to a picture number. The clock, GPS and CO2 savers share one clock face that
 * compares the current time with the one drawn last, so an update is only right on a surface that
 * already holds a full redraw.
 */
#include "builders/live_windows.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "builders/builder_kit.h"
#include "builders/draw_callbacks.h"
#include "display/gui_draw.h"
#include "settings/settings.h"
#include "timer/timer.h"

namespace {

namespace kit = corvis::builders;

// A status icon: its rectangle and the picture of each state.
struct StatusIcon {
  UI_RECT rect;
  int images[8];
  // Number of pictures listed in images. The entries after them are zero and would draw picture 0,
  // so this has to match the list.
  int states;
};
// Warning, OBD and Wi-Fi have the same rectangle, so only one of them has room on the bar at a
// time. GuiComLiveTitleBarAllIcon draws the warning icon there.
constexpr StatusIcon kWarning = {{332, 297, 22, 20}, {20, 21}, 2};
constexpr StatusIcon kObd = {{332, 297, 22, 20}, {22, 23}, 2};
constexpr StatusIcon kWifi = {{332, 297, 22, 20}, {24, 25}, 2};
// The pictures are not in state order: state 0 shows picture 10, state 1 picture 8 and state 2
// picture 9.
constexpr StatusIcon kGps = {{360, 297, 20, 20}, {10, 8, 9}, 3};
constexpr StatusIcon kRearCam = {{386, 297, 30, 20}, {6, 7}, 2};
constexpr StatusIcon kMic = {{420, 297, 21, 20}, {11, 12}, 2};
// Regular recording (13) stands for every state outside 1 to 6.
constexpr StatusIcon kRecord = {{443, 297, 28, 20}, {13, 14, 15, 16, 17, 18, 19}, 7};

void Icon(SDL_Surface* s, const StatusIcon& icon, int state, int push) {
  // The check guards the table index. A rejected state leaves whatever icon was on the surface
  // before.
  if (state < 0 || state >= icon.states) return;
  GuiComLiveTitleBarIcon(s, 0, icon.rect, icon.images[state], push);
}

// The last decimal digit, used as an offset from the picture of 0. The sign is dropped, so -7
// gives 7 and not a picture below the digits.
int Digit(int value) { return (value < 0 ? -value : value) % 10; }

// Seconds are left out because only the colon depends on them, and PushUpdate pushes the colon on
// each call.
bool TimeChanged(const WIRE_TM& a, const WIRE_TM& b) { return a.tm_hour != b.tm_hour || a.tm_min != b.tm_min; }
bool DateChanged(const WIRE_TM& a, const WIRE_TM& b) {
  return a.tm_year != b.tm_year || a.tm_mon != b.tm_mon || a.tm_mday != b.tm_mday || a.tm_wday != b.tm_wday;
}

// A group of date digits left to right, each where the last one ended.
int DateDigits(SDL_Surface* s, int value, int digits, int x, int y) {
  // The divisor starts at the highest place, 1000 for four digits, so 2024 draws pictures 262,
  // 260, 262 and 264. Leading zeros are drawn too: month 3 with two digits gives 260 and 263.
  int divisor = 1;
  for (int i = 1; i < digits; ++i) divisor *= 10;
  for (; divisor > 0; divisor /= 10) x += kit::Picture(s, 260 + Digit(value / divisor), x, y);
  return x;
}

// The savers' rectangles of an update: time when the hour or minute changed,
// date when the day did, the colon always.
void PushUpdate(SDL_Surface* s, const SCREENSAVER_INFO& info, int offset) {
  // The offset must be the one the clock face was drawn with, or the pushed rectangles miss the
  // digits. The time rectangle holds all four digits, from x 133 to 342.
  if (TimeChanged(info.now, info.previous)) kit::Push(s, 133, 104 - offset, 209, 66);
  if (DateChanged(info.now, info.previous)) kit::Push(s, 122, 200 - offset, 235, 21);
  kit::Push(s, 233, 123 - offset, 7, 26);
}

// The value band of the GPS and CO2 savers: each number right-aligned in
// digit slots of 20 pixels.
void ValueBand(SDL_Surface* s, TTF_Font** f, const SCREENSAVER_INFO& info, int background, const int labels[3],
               const int values[3], int slots, int most) {
  // Background and labels are painted on a full redraw only. An update counts on them still being
  // there and repaints just the numbers.
  if (info.full > 0) {
    kit::Picture(s, background, 0, 253);
    for (int i = 0; i < 3; ++i) kit::Text(s, f, 160 * i, 293, 160, 14, labels[i], 14, 1, 1, 1);
  }
  static const int kBoxX[3] = {18, 179, 337};
  for (int i = 0; i < 3; ++i) {
    // Wiped first, since a shorter number does not draw over the leading digits of the longer one
    // before it.
    kit::Fill(s, kBoxX[i], 264, 80, 27, 17);
    // The digit pictures hold one number of the band's width.
    const int value = values[i] < 0 ? 0 : values[i] > most ? most : values[i];
    char text[8];
    // The limit passed in must have no more digits than there are slots, or the first digit would
    // start left of its box.
    const int n = std::snprintf(text, sizeof text, "%d", value);
    // In the four-slot band 85 has n = 2, so its digits take slots 2 and 3, at x 58 and 78 in the
    // first box.
    for (int d = 0; d < n; ++d) kit::Picture(s, 270 + (text[d] - '0'), kBoxX[i] + 20 * (slots - n + d), 264);
  }
  if (info.full > 0) {
    kit::Push(s, info.x, info.y, info.w, info.h);
  } else {
    // 30 is the clock face's offset for kinds 2 and 5, the kinds that the two callers of this band
    // draw.
    PushUpdate(s, info, 30);
    kit::Push(s, 18, 264, 400, 27);
  }
}

}  // namespace

CWindowBase* GuiComCreateLiveWnd(SDL_Surface* s, TTF_Font** f) {
  auto* window = new CWindowBase(0, "Live Main", 25, 194, 430, 85, s, f);
  // For language values above 1 all four captions sit 5 pixels higher. Keys and strips use the
  // same coordinates as the window's own position: the first key starts at the window's corner,
  // 25, 194.
  const int stripY = GetLanguageTypeValue() > 1 ? 250 : 255;
  auto button = [&](int event, int x, int normal, int pressed, int string, GuiDrawCallback cb) {
    return GuiKey(event, x, 194, 85, 85, normal, pressed).Back(14).Strip(x, stripY, 85, 14).Text(string, 14, 19).Call(cb);
  };
  const GuiPart parts[] = {
      button(101, 25, 28, 29, 2, GuiComLiveMenuBtn),
      button(103, 140, 26, 27, 4, GuiComLiveMenuBtn),
      button(104, 255, 30, 31, 5, GuiComLiveMenuBtn),
      button(106, 370, 34, 36, 6, GuiComLiveMenuVoiceRec),
  };
  GuiAddParts(window, parts);
  return window;
}

void GuiComGetLiveArea(int* x, int* y, int* w, int* h) { *x = 0, *y = 0, *w = 480, *h = 320; }
void GuiComGetLiveStatusArea(int* x, int* y, int* w, int* h) { *x = 0, *y = 295, *w = 480, *h = 25; }

void GuiComLiveTitleBarIcon(SDL_Surface* s, int, UI_RECT rect, int image, int push) {
  kit::Picture(s, image, rect.x, rect.y);
  if (push) kit::Push(s, rect.x, rect.y, rect.width, rect.height);
}

void GuiComLiveWarningIcon(SDL_Surface* s, int, int state, int push) { Icon(s, kWarning, state, push); }
void GuiComLiveOBDIcon(SDL_Surface* s, int, int state, int push) { Icon(s, kObd, state, push); }
void GuiComLiveWifiIcon(SDL_Surface* s, int, int state, int push) { Icon(s, kWifi, state, push); }
void GuiComLiveGPSIcon(SDL_Surface* s, int, int state, int push) { Icon(s, kGps, state, push); }
void GuiComLiveRearCamIcon(SDL_Surface* s, int, int state, int push) { Icon(s, kRearCam, state, push); }
void GuiComLiveMicIcon(SDL_Surface* s, int, int state, int push) { Icon(s, kMic, state, push); }
void GuiComLiveRecordIcon(SDL_Surface* s, int, int state, int, int push) {
  Icon(s, kRecord, state >= 1 && state <= 6 ? state : 0, push);
}

void GuiComLiveTitleBarAllIcon(SDL_Surface* s, int mode, LIVE_ICON_INFO info) {
  // The two background pictures come first, as they would cover the icons. The icons are drawn
  // with push 0 so that the finished bar is shown by a single push.
  kit::Picture(s, 4, 0, 295);
  kit::Picture(s, 5, 240, 295);
  GuiComLiveWarningIcon(s, mode, info.adasOn, 0);
  GuiComLiveGPSIcon(s, mode, info.gpsState, 0);
  GuiComLiveRearCamIcon(s, mode, info.rearConnect, 0);
  GuiComLiveMicIcon(s, mode, info.voiceRecord, 0);
  GuiComLiveRecordIcon(s, mode, info.recordIcon, 0, 0);
  if (info.push != 0) kit::Push(s, 0, 295, 480, 25);
}

void GuiComLiveOnOff(SDL_Surface* s, int on, int mode, int x, int y, int w, int h, int push) {
  // Tested before the mode, so an area that is off is black in mode 3 too.
  if (on < 1) {
    kit::Fill(s, x, y, w, h, 1);
  } else if (mode == 3) {
    kit::Fill(s, x, y, w, h, 13);
    kit::Push(s, x, y, w, h);
  } else {
    kit::Clear(s, x, y, w, h);
  }
  if (push >= 1) kit::Push(s, x, y, w, h);
}

void GuiComLiveDateTime(SDL_Surface* s, TTF_Font** f, DATETIME_INFO info) {
  const time_t now = Clock_GetSystemTime();
  struct tm t;
  gmtime_r(&now, &t);
  char line[128];
  // The debug form puts the three counters in place of the date and hour, and keeps minutes and
  // seconds. A line may read B003:F012:E001-05:09 12.4V 31'C.
  if (info.debugForm > 0) {
    std::snprintf(line, sizeof line, "B%03d:F%03d:E%03d-%02d:%02d %02.1fV %d'C", info.counterB, info.counterF,
                  info.counterE, t.tm_min, t.tm_sec, static_cast<double>(info.voltage), info.temperature);
  } else {
    std::snprintf(line, sizeof line, "%04d.%02d.%02d-%02d:%02d:%02d %02.1fV %d'C", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<double>(info.voltage), info.temperature);
  }
  kit::Picture(s, 4, 0, 295);
  kit::Text(s, f, 11, 300, 229, 14, line, 14, 15, 0, 0);
  // Wiped even when the CO2 value is hidden, so that a value shown earlier disappears. For the
  // same reason the push below includes this half in either case.
  kit::Fill(s, 240, 295, 70, 25, 16);
  if (info.co2Show > 0) {
    char co2[32];
    std::snprintf(co2, sizeof co2, "%5dPPM", info.co2Ppm);
    const int level = info.co2Level;
    // Levels 3 and 4 share a colour. Level 0 and values outside 1 to 4 take colour 0.
    const int colour = level == 1 ? 5 : level == 2 ? 7 : level == 3 || level == 4 ? 2 : 0;
    kit::Text(s, f, 240, 300, 70, 14, co2, 14, colour, 0, 0);
  }
  if (info.push != 0) {
    kit::Push(s, 0, 295, 240, 25);
    kit::Push(s, 240, 295, 70, 25);
  }
}

int GuiComLiveScreenSaverClock(SDL_Surface* s, TTF_Font**, int full, int kind, const char*, const WIRE_TM* now,
                               const WIRE_TM* previous, int x, int y, int, int) {
  // The face is only drawn here, not pushed. Callers push it themselves and can use the returned
  // offset to find the moved rectangles.
  const int offset = kind == 2 || kind == 5 ? 30 : kind == 3 ? 34 : 0;
  const bool all = full > 0;
  if (all) {
    // Only this background follows x and y. Digits, colon and date have fixed positions, moved up
    // by the offset.
    kit::Picture(s, 242, x, y);
    kit::Picture(s, 243, 94, 66 - offset, true);
  }
  // On a full redraw the tests stop at the flag, so previous is not read then. On an update it
  // must hold the time last drawn.
  const bool hour = all || now->tm_hour != previous->tm_hour;
  if (hour) {
    // Hour 17 draws pictures 249 and 255, and hour 7 draws 248 and 255.
    kit::Picture(s, 248 + Digit(now->tm_hour / 10), 133, 104 - offset);
    kit::Picture(s, 248 + Digit(now->tm_hour), 182, 104 - offset);
  }
  // A change of hour redraws the minutes as well, even from 09:15 to 10:15.
  if (hour || now->tm_min != previous->tm_min) {
    kit::Picture(s, 248 + Digit(now->tm_min / 10), 252, 104 - offset);
    kit::Picture(s, 248 + Digit(now->tm_min), 301, 104 - offset);
  }
  // Even and odd seconds have different pictures, so the colon alternates when the saver is
  // updated every second.
  if (all || now->tm_sec != previous->tm_sec) kit::Picture(s, now->tm_sec % 2 == 0 ? 258 : 259, 233, 123 - offset);
  if (all || DateChanged(*now, *previous)) {
    // Year, month and day each start at a fixed x, so the end position that DateDigits returns is
    // not needed.
    DateDigits(s, now->tm_year + 1900, 4, 122, 200 - offset);
    DateDigits(s, now->tm_mon + 1, 2, 205, 200 - offset);
    DateDigits(s, now->tm_mday, 2, 258, 200 - offset);
    // A weekday outside Sunday to Saturday has no picture.
    if (now->tm_wday >= 0 && now->tm_wday <= 6) kit::Picture(s, 291 + now->tm_wday, 299, 200 - offset);
  }
  return offset;
}

void GuiComLiveScreenSaver(SDL_Surface* s, TTF_Font** f, SCREENSAVER_INFO info) {
  if (info.type == 4) {
    // The path need not end within its 128 bytes.
    char path[sizeof info.path + 1];
    std::memcpy(path, info.path, sizeof info.path);
    path[sizeof info.path] = '\0';
    // An empty path leaves the surface as it is and pushes nothing.
    if (path[0] == '\0') return;
    SDL_Surface* img = nullptr;
    UI_RECT size;
    GuiLoadImageSize(&img, path, &size);
    // The size is read only once an image has been loaded. The target rectangle takes the image's
    // own width and height, while the push below covers the record's rectangle, with or without an
    // image.
    if (img != nullptr) {
      GuiDrawImage(s, UI_RECT{static_cast<int16_t>(info.x), static_cast<int16_t>(info.y), size.width, size.height},
                   img);
    }
    GuiFreeSurface(img);
    kit::Push(s, info.x, info.y, info.w, info.h);
    return;
  }
  if (info.type != 1) return;
  const int offset = GuiComLiveScreenSaverClock(s, f, info.full, 1, info.path, &info.now, &info.previous, info.x,
                                                info.y, info.w, info.h);
  if (info.full > 0) {
    kit::Push(s, info.x, info.y, info.w, info.h);
  } else {
    PushUpdate(s, info, offset);
  }
}

void GuiComLiveGPSScreenSaver(SDL_Surface* s, TTF_Font** f, SCREENSAVER_INFO info) {
  GuiComLiveScreenSaverClock(s, f, info.full, 2, info.path, &info.now, &info.previous, info.x, info.y, info.w,
                             info.h);
  const bool miles = (info.speedUnit & 0xff) != 0;
  int values[3] = {info.speed, info.maxSpeed, info.distance};
  if (miles) {
    // Converted before the band limits the values, and cut towards zero: 100 km/h shows as 62, and
    // 12500 km shows as 7762 miles instead of stopping at 9999.
    for (int& v : values) v = static_cast<int>(v * 0.621);
  }
  static const int kLabels[3] = {211, 212, 213};
  ValueBand(s, f, info, miles ? 245 : 244, kLabels, values, 4, 9999);
}

void GuiComLiveCO2ScreenSaver(SDL_Surface* s, TTF_Font** f, SCREENSAVER_INFO info) {
  GuiComLiveScreenSaverClock(s, f, info.full, 5, info.path, &info.now, &info.previous, info.x, info.y, info.w,
                             info.h);
  // The order is that of the boxes from left to right and must match the labels below.
  const int values[3] = {info.co2Now, info.co2Max, info.co2Min};
  static const int kLabels[3] = {214, 215, 216};
  ValueBand(s, f, info, 246, kLabels, values, 5, 99999);
}

namespace {
// The caution box, its icon and the banner's text.
void Banner(SDL_Surface* s, TTF_Font** f, int string) {
  kit::Picture(s, 341, 26, 130);
  kit::Picture(s, 342, 34, 135);
  kit::Text(s, f, 90, 130, 362, 60, string, 24, 0, 1, 1);
}
}  // namespace

void GuiComLiveWarningInfo(SDL_Surface* s, TTF_Font** f, int warningEvent) {
  // An event other than 282 and 283 gets text 287.
  Banner(s, f, warningEvent == 282 ? 285 : warningEvent == 283 ? 286 : 287);
}

void GuiComLiveCO2WarningInfo(SDL_Surface* s, TTF_Font** f, int level) { Banner(s, f, level == 2 ? 288 : 289); }

CWindowBase* GuiComLiveEventInfo(SDL_Surface* s, TTF_Font** f, int impactEvents, int motionEvents,
                                 const char* startTime, const char* endTime) {
  kit::Picture(s, 312, 0, 0);
  kit::Picture(s, 340, 36, 69);
  kit::Text(s, f, 32, 20, 400, 20, 33, 20, 42, 1, 0);
  // Sixteen bytes hold any 32-bit count with its sign and closing zero.
  char impacts[16], motions[16];
  std::snprintf(impacts, sizeof impacts, "%d", impactEvents);
  std::snprintf(motions, sizeof motions, "%d", motionEvents);
  const int rows[4] = {86, 112, 137, 163};
  const int labels[4] = {207, 208, 209, 210};
  // A missing start or end time is shown as empty text beside its label.
  const char* values[4] = {startTime != nullptr ? startTime : "", endTime != nullptr ? endTime : "", impacts, motions};
  for (int i = 0; i < 4; ++i) {
    kit::Text(s, f, 55, rows[i], 146, 16, labels[i], 16, 42, 1, 1);
    kit::Text(s, f, 207, rows[i], 380, 16, values[i], 16, 43, 1, 0);
  }
  const int lines[3] = {237, 238, 239};
  for (int i = 0; i < 3; ++i) kit::Text(s, f, 0, 215 + 24 * i, 480, 20, lines[i], 20, 43, 1, 1);
  kit::Push(s, 0, 0, 480, 320);
  return nullptr;
}

void GuiComCalibrationWnd(SDL_Surface* s, TTF_Font**, int x, int y, int w, int h) {
  kit::Picture(s, 0, x, y);
  kit::Push(s, x, y, w, h);
}

void GuiComCalibrationCross(SDL_Surface* s, TTF_Font**, int x, int y, int state) {
  if (state < 0 || state > 2) return;
  // The position given is the target's centre. For 240, 160 the 40 by 40 picture starts at 220,
  // 140.
  kit::Picture(s, 1 + state, x - 20, y - 20);
  kit::Push(s, x - 20, y - 20, 40, 40);
}

void GuiComLiveCO2Icon(SDL_Surface*, int, int, int) {}
void GuiComLiveTemp(SDL_Surface*, TTF_Font**, int) {}
void GuiComLiveUsageInfo(SDL_Surface*, TTF_Font**, int, int) {}
void GuiComLiveScreenSaverUpdate(SDL_Surface*, TTF_Font**, SCREENSAVER_INFO) {}
int GuiComLiveScreenSaverCheck(int, int, int) { return 0; }
