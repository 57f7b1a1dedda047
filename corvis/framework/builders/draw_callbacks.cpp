// The draw callbacks of the popups, the live menu and the settings pages.
#include "builders/draw_callbacks.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "builders/builder_kit.h"
#include "builders/builders_testing.h"
#include "builders/setting_windows.h"
#include "display/gui_draw.h"
#include "resources/resource_tables.h"
#include "settings/settings.h"
#include "shell/gui_log.h"
#include "shell/gui_records.h"
#include "window/window_records.h"

namespace {

namespace kit = corvis::builders;
using kit::Look;

std::function<int(int)> g_settingReader;

// The callbacks in this file read settings through here, so a test reader replaces the store for
// all of them at once.
int SettingOf(int key) { return g_settingReader ? g_settingReader(key) : GetSettingValue(key); }

// Rows and items with this key get their text from ZoneText instead of the string table.
constexpr int kTimeZoneKey = 130;
constexpr int kTimeZones = 39;  // the settings store's zone list, 0 to 38
constexpr int kAudioRecordKey = 119;

// Eight animation frames loaded once and kept for the whole process; the
// record's pressed-image field counts first to first + 7.
struct Frames {
  int first;
  // A slot is null until its frame is first shown. The surfaces are shared by every record that
  // uses the same set.
  SDL_Surface* loaded[8];
};
Frames g_upgradeFrames = {332, {}};
Frames g_upgradeModeFrames = {348, {}};

// Draws the current frame and steps to the next. The position is kept in the record's imagePressed
// and the surfaces in frames, so each call moves the animation on by one. For the set starting at
// 332, a record holding 335 draws frame 3 and leaves 336 for the next call.
int Animate(Frames* frames, SDL_Surface* s, QV_IMAGE* r, int push) {
  int frame = r->imagePressed - frames->first;
  // A value from outside the set restarts at the first frame, which also keeps the index within
  // loaded[8].
  if (frame < 0 || frame > 7) {
    r->imagePressed = frames->first;
    frame = 0;
  }
  // A reference to the slot, so that the load below fills the cache itself. A slot that is still
  // null is tried again when its frame comes round.
  SDL_Surface*& img = frames->loaded[frame];
  if (img == nullptr) GuiLoadImage(&img, GetGuiImgPathByIndex(frames->first + frame));
  int drawn = 0;
  if (img != nullptr) {
    drawn = GuiDrawImage(s, UI_RECT{static_cast<int16_t>(r->x), static_cast<int16_t>(r->y),
                                    static_cast<uint16_t>(img->w), static_cast<uint16_t>(img->h)},
                         img);
  }
  // The last frame wraps to the first, as 339 to 332. The step is taken even when nothing was
  // drawn, so one missing picture does not stop the animation.
  r->imagePressed = frame == 7 ? frames->first : r->imagePressed + 1;
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return drawn;
}

// A zone's offset from UTC as "+hh:mm" / "-hh:mm"; "-" for an index outside
// the store's list.
void ZoneText(int index, char* out, size_t size) {
  // Checked before the lookup, so GetTimeZoneListValue is asked only for 0 to 38.
  if (index < 0 || index >= kTimeZones) {
    std::snprintf(out, size, "-");
    return;
  }
  // The offset is in seconds. The sign is split off first because -1800 / 3600 is 0 and would lose
  // it: -12600 gives a magnitude of 12600, 3 hours and 1800 / 60 = 30 minutes, so "-03:30".
  const int offset = GetTimeZoneListValue(index);
  const int magnitude = offset < 0 ? -offset : offset;
  std::snprintf(out, size, "%c%02d:%02d", offset < 0 ? '-' : '+', magnitude / 3600, magnitude % 3600 / 60);
}

// The list row a list page's row or an item page shows, or null.
const LISTSETTING_LIST_ROW* ListRow(const LISTSETTING_VARIABLE* var, int row) {
  // The row has to lie below both the page's total and the number of rows in the table itself.
  if (var == nullptr || var->main.listTable == nullptr || row < 0 || row >= var->listTotal || row >= var->main.lists)
    return nullptr;
  return &var->main.listTable[row];
}

// Page arrows of a list or item page: disabled at the first or last page.
int Arrows(SDL_Surface* s, QV_IMAGE* r, int state, int push, int pageUpId, int first, int page, int total) {
  int image = Look(state, r->imageNormal, r->imagePressed);
  // first is the index of the topmost row shown. At 0 there is nothing above, so the up arrow
  // takes its disabled picture.
  if (r->identifier == pageUpId) {
    if (first < 1) image = 186;
  } else if (total <= page || total <= page + first) {
    // With 10 rows and a page of 8, first 0 leaves the down arrow enabled, while first 8 disables
    // it because 10 <= 16.
    image = 189;
  }
  const int drawn = kit::Picture(s, image, r->x, r->y);
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return drawn;
}

// An empty row of a list or item page.
int EmptyRow(SDL_Surface* s, QV_BUTTON* r, int image, int push) {
  const int drawn = kit::Picture(s, image, r->x, r->y);
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return drawn;
}

// A label string, " : " and the value's string ("-" outside its table),
// each where the last ended.
int InfoLine(SDL_Surface* s, TTF_Font** f, const QV_STRING* r, int y, int label, int key, const int* values,
             int count) {
  // x moves on by the width each piece returns while the right edge stays put, so every piece gets
  // only the room that is left.
  int x = r->x;
  const int right = r->x + r->width;
  x += kit::Text(s, f, x, y, right - x, 20, label, r->fontSize, r->textColorNormal, 1, 0);
  x += kit::Text(s, f, x, y, right - x, 20, " : ", r->fontSize, r->textColorNormal, 1, 0);
  const int value = SettingOf(key);
  // The setting's value is an index into values, so it is checked against both ends before use.
  if (value >= 0 && value < count) {
    return kit::Text(s, f, x, y, right - x, 20, values[value], r->fontSize, r->textColorNormal, 1, 0);
  }
  return kit::Text(s, f, x, y, right - x, 20, "-", r->fontSize, r->textColorNormal, 1, 0);
}

void LineLog(int x, int y, int w, int h) { GuiPrint("x:%d,y:%d,w:%d,h:%d\n", x, y, w, h); }

}  // namespace

namespace corvis::testing {
void SetSettingReader(std::function<int(int)> reader) { g_settingReader = std::move(reader); }
}  // namespace corvis::testing

int GuiComUpgradeProgressUpdate(SDL_Surface* s, TTF_Font**, void* record, int, int push) {
  return Animate(&g_upgradeFrames, s, static_cast<QV_IMAGE*>(record), push);
}

int GuiComUpgradeModeUpgradeProgressUpdate(SDL_Surface* s, TTF_Font**, void* record, int, int push) {
  return Animate(&g_upgradeModeFrames, s, static_cast<QV_IMAGE*>(record), push);
}

int GuiComPowerOnUpdate(SDL_Surface* s, TTF_Font**, void* record, int, int push) {
  auto* r = static_cast<QV_IMAGE*>(record);
  const int drawn = kit::Picture(s, r->imagePressed, r->x, r->y);
  // The flip comes after drawing, so the next call shows the other picture. Any value but 330 goes
  // to 330, which brings a stray one back into the pair.
  r->imagePressed = r->imagePressed == 330 ? 331 : 330;
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return drawn;
}

int GuiComLiveMenuBtn(SDL_Surface* s, TTF_Font** f, void* record, int state, int push) {
  auto* r = static_cast<QV_BUTTON*>(record);
  // Picture and text are placed by their own coordinates, while the push below covers the
  // component's rectangle, so both should lie inside it.
  kit::Picture(s, Look(state, r->imageNormal, r->imagePressed), r->imageX, r->imageY);
  const int drawn = kit::Text(s, f, r->textX, r->textY, r->textWidth, r->textHeight,
                              Look(state, r->stringNormal, r->stringPressed), r->fontSize,
                              Look(state, r->textColorNormal, r->textColorPressed), r->valign, r->halign);
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return drawn;
}

int GuiComLiveMenuVoiceRec(SDL_Surface* s, TTF_Font** f, void* record, int state, int push) {
  auto* r = static_cast<QV_BUTTON*>(record);
  // While audio recording is off the button offers to turn it on.
  const bool off = SettingOf(kAudioRecordKey) == 0;
  // The step selects the next picture and the next string in the resource tables, so the entries
  // for "off" must directly follow those the record names.
  const int step = off ? 1 : 0;
  // Written to the window's copy of the record at each draw, so a press sends the event that
  // matches the look last drawn. After the setting changes the button has to be drawn again.
  r->event = off ? 107 : 106;
  kit::Picture(s, Look(state, r->imageNormal, r->imagePressed) + step, r->imageX, r->imageY);
  const int drawn = kit::Text(s, f, r->textX, r->textY, r->textWidth, r->textHeight,
                              Look(state, r->stringNormal, r->stringPressed) + step, r->fontSize,
                              Look(state, r->textColorNormal, r->textColorPressed), r->valign, r->halign);
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return drawn;
}

int GuiComListSettingListUpDownUpdate(SDL_Surface* s, TTF_Font**, void* record, int state, int push) {
  const LISTSETTING_VARIABLE* var = GuiComListSettingRecord();
  // Without a settings record the zeros disable both arrows: first 0 is below 1, and total 0 is
  // not above page 0.
  if (var == nullptr) return Arrows(s, static_cast<QV_IMAGE*>(record), state, push, 1344, 0, 0, 0);
  return Arrows(s, static_cast<QV_IMAGE*>(record), state, push, 1344, var->listIndex, var->listPage,
                var->listTotal);
}

int GuiComListSettingItemUpDownUpdate(SDL_Surface* s, TTF_Font**, void* record, int state, int push) {
  const LISTSETTING_VARIABLE* var = GuiComListSettingRecord();
  if (var == nullptr) return Arrows(s, static_cast<QV_IMAGE*>(record), state, push, 1355, 0, 0, 0);
  return Arrows(s, static_cast<QV_IMAGE*>(record), state, push, 1355, var->itemIndex, var->itemPage,
                var->itemTotal);
}

int GuiComListSettingListUpdate(SDL_Surface* s, TTF_Font** f, void* record, int state, int push) {
  auto* r = static_cast<QV_BUTTON*>(record);
  const LISTSETTING_VARIABLE* var = GuiComListSettingRecord();
  // Identifiers count up from 1334 for the top row, and listIndex is the row shown there. With
  // listIndex 4, identifier 1336 shows row 6.
  const LISTSETTING_LIST_ROW* list = var != nullptr ? ListRow(var, var->listIndex + (r->identifier - 1334)) : nullptr;
  if (list == nullptr) return EmptyRow(s, r, 175, push);
  kit::Picture(s, Look(state, r->imageNormal, r->imagePressed), r->x, r->y);
  kit::Text(s, f, r->textX, r->textY, r->textWidth, r->textHeight, list->title, r->fontSize,
            Look(state, r->textColorNormal, r->textColorPressed), r->valign, r->halign);
  // The current value, always in the pressed colour.
  const LISTSETTING_ITEM_ROW* items = list->items;
  // An index of 0 or more takes precedence over text. If neither is set below, the "-" is drawn.
  int string = -1;
  char text[16] = "-";
  // The first item's key names the setting of the whole row. Without items, or with key -1, there
  // is no value to show.
  if (items == nullptr || list->itemCount < 1 || items[0].key == -1) {
    string = 192;  // "Proceed"
  } else if (items[0].key == kTimeZoneKey) {
    ZoneText(SettingOf(kTimeZoneKey), text, sizeof text);
  } else if (const int value = SettingOf(items[0].key); value >= 0 && value < list->itemCount) {
    // The value serves as an index here, so value 2 shows the text of items[2]. The items of a
    // setting must therefore stand in the order of their values, starting at 0.
    string = items[value].text;
  }
  // The value has its own column, 222 pixels from the row's left edge and 170 wide, independent of
  // the title's text strip.
  const int vx = r->x + 222;
  const int drawn =
      string >= 0 ? kit::Text(s, f, vx, r->textY, 170, r->textHeight, string, r->fontSize, r->textColorPressed,
                              r->valign, r->halign)
                  : kit::Text(s, f, vx, r->textY, 170, r->textHeight, text, r->fontSize, r->textColorPressed,
                              r->valign, r->halign);
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return drawn;
}

int GuiComListSettingItemUpdate(SDL_Surface* s, TTF_Font** f, void* record, int state, int push) {
  auto* r = static_cast<QV_BUTTON*>(record);
  const LISTSETTING_VARIABLE* var = GuiComListSettingRecord();
  // On the item page listIndex names the list row whose items are shown, not the top row of a
  // page.
  const LISTSETTING_LIST_ROW* list = var != nullptr ? ListRow(var, var->listIndex) : nullptr;
  // Identifiers count from 1350. With itemIndex 5, identifier 1352 shows item 7; without a
  // settings record the -1 leads to an empty row.
  const int row = var != nullptr ? var->itemIndex + (r->identifier - 1350) : -1;
  if (list == nullptr || list->items == nullptr || row < 0 || row >= var->itemTotal || row >= list->itemCount)
    return EmptyRow(s, r, 178, push);
  const LISTSETTING_ITEM_ROW& item = list->items[row];
  kit::Picture(s, Look(state, r->imageNormal, r->imagePressed), r->x, r->y);
  const int colour = Look(state, r->textColorNormal, r->textColorPressed);
  // The current choice is drawn larger.
  const int points = item.key >= 0 && SettingOf(item.key) == item.value ? 24 : r->fontSize;
  int drawn;
  if (item.key == kTimeZoneKey) {
    char zone[16];
    // Zone items are named by their position in the zone list, and item.text is not used for them.
    ZoneText(row, zone, sizeof zone);
    drawn = kit::Text(s, f, r->textX, r->textY, r->textWidth, r->textHeight, zone, points, colour, r->valign,
                      r->halign);
  } else {
    drawn = kit::Text(s, f, r->textX, r->textY, r->textWidth, r->textHeight, item.text, points, colour, r->valign,
                      r->halign);
  }
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return drawn;
}

int GuiComListSettingTimeSetUpdate(SDL_Surface* s, TTF_Font** f, void* record, int, int push) {
  auto* r = static_cast<QV_BUTTON*>(record);
  const struct tm t = GetTimeSetTm();
  char text[16];
  switch (r->identifier) {
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 are shown as "2025" and "01".
    case 1117: std::snprintf(text, sizeof text, "%04d", t.tm_year + 1900); break;
    case 1118: std::snprintf(text, sizeof text, "%02d", t.tm_mon + 1); break;
    case 1119: std::snprintf(text, sizeof text, "%02d", t.tm_mday); break;
    case 1120: std::snprintf(text, sizeof text, "%02d", t.tm_hour); break;
    // Every other identifier shows the minutes.
    default: std::snprintf(text, sizeof text, "%02d", t.tm_min);
  }
  // Only the text strip is repainted and pushed. The fill removes the old digits first, or the new
  // ones would be drawn over them.
  kit::Fill(s, r->textX, r->textY, r->textWidth, r->textHeight, r->bgColorNormal);
  const int drawn = kit::Text(s, f, r->textX, r->textY, r->textWidth, r->textHeight, text, r->fontSize,
                              r->textColorNormal, r->valign, r->halign);
  if (push) kit::Push(s, r->textX, r->textY, r->textWidth, r->textHeight);
  return drawn;
}

int GuiComSysInfoUpdate(SDL_Surface* s, TTF_Font** f, void* record, int, int push) {
  auto* r = static_cast<QV_STRING*>(record);
  kit::Fill(s, r->x, r->y, r->width, r->height, r->bgColorNormal);
  char text[64];
  // The precision ends the read at the size of the model field, so the name may fill it without a
  // terminator.
  std::snprintf(text, sizeof text, "Model Name : %.*s", static_cast<int>(sizeof GetBlackBoxAppInfo()->model),
                GetBlackBoxAppInfo()->model);
  kit::Text(s, f, r->x, r->y, r->width, 20, text, r->fontSize, r->textColorNormal, 1, 0);
  std::snprintf(text, sizeof text, "Version : %d.%d%d", 1, 0, 0);
  kit::Text(s, f, r->x, r->y + 20, r->width, 20, text, r->fontSize, r->textColorNormal, 1, 0);
  static const int kDefinition[] = {89, 90, 91};
  static const int kDriveSense[] = {107, 108, 109, 110};
  static const int kParkSense[] = {111, 112, 113, 114};
  static const int kMotion[] = {115, 116, 117, 118};
  static const int kAllocation[] = {172, 173, 174};
  struct Line {
    int label, key;
    const int* values;
    int count;
  };
  // Each row holds the label string, setting key, value strings and their count. If setting 37 is
  // 2, the second row shows string 42, the separator and string 109.
  const Line lines[] = {{38, 0, kDefinition, 3}, {42, 37, kDriveSense, 4}, {43, 38, kParkSense, 4},
                        {68, 39, kMotion, 4},    {67, 40, kMotion, 4},     {72, 115, kAllocation, 3}};
  int drawn = 0;
  // The lines follow the two 20-pixel lines above, at offsets 40 to 140. The bound has to match
  // the number of rows in lines.
  for (int i = 0; i < 6; ++i) {
    drawn = InfoLine(s, f, r, r->y + 40 + 20 * i, lines[i].label, lines[i].key, lines[i].values, lines[i].count);
  }
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return drawn;
}

int GuiComSettingWarningLive(SDL_Surface* s, TTF_Font**, void* record, int, int push) {
  auto* r = static_cast<QV_RECT*>(record);
  int horizon, bonnet, centre;
  GetWarningLine(&horizon, &bonnet, &centre);
  // The area is cleared first because both lines are drawn over it. The upright one is two pixels
  // wide: centre 240 fills columns 239 and 240, from row 40 to 319.
  kit::Clear(s, r->x, r->y, r->width, r->height);
  kit::Fill(s, 0, 159, 480, 2, 4);
  kit::Fill(s, centre - 1, 40, 2, 280, 3);
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return 0;
}

int GuiComSettingWarningBonnet(SDL_Surface* s, TTF_Font**, void* record, int, int push) {
  auto* r = static_cast<QV_IMAGE*>(record);
  int horizon, bonnet, centre, wasHorizon, wasBonnet, wasCentre;
  GetWarningLine(&horizon, &bonnet, &centre);
  GetWarningLinePrevious(&wasHorizon, &wasBonnet, &wasCentre);
  LineLog(r->x, wasBonnet, r->width, r->height);
  // When a line has moved, its old pixels are cleared before anything is drawn. The clearing can
  // also cut into the level line and the upright one, so both are filled again.
  if (wasCentre != centre || wasBonnet != bonnet) {
    kit::Clear(s, r->x, wasBonnet, r->width, r->height);
    kit::Clear(s, wasCentre - 1, 40, 2, 280);
    kit::Fill(s, 0, 159, 480, 2, 4);
    kit::Fill(s, centre - 1, 40, 2, 280, 3);
  }
  LineLog(r->x, bonnet, r->width, r->height);
  const int drawn = kit::Picture(s, r->imagePressed, r->x, bonnet);
  // The picture covers the upright line, so that part is drawn again on top, from two rows below
  // the picture's upper edge.
  kit::Fill(s, centre - 1, bonnet + 2, 2, r->height - 2, 3);
  if (push) {
    // Old and new places are both pushed, so the erased pixels leave the display together with the
    // arrival of the new ones.
    kit::Push(s, wasCentre - 1, 40, 2, 280);
    kit::Push(s, centre - 1, 40, 2, 280);
    kit::Push(s, r->x, wasBonnet, r->width, r->height);
    kit::Push(s, r->x, bonnet, r->width, r->height);
  }
  return drawn;
}

int GuiComSettingWarningHorizon(SDL_Surface* s, TTF_Font**, void* record, int, int push) {
  auto* r = static_cast<QV_IMAGE*>(record);
  int horizon, bonnet, centre, wasHorizon, wasBonnet, wasCentre;
  GetWarningLine(&horizon, &bonnet, &centre);
  GetWarningLinePrevious(&wasHorizon, &wasBonnet, &wasCentre);
  // The picture's bottom row lies on the line.
  const int was = wasHorizon - r->height + 1, now = horizon - r->height + 1;
  // With a horizon of 150 and a picture 31 high the top is 120, and the picture covers rows 120 to
  // 150.
  LineLog(r->x, was, r->width, r->height);
  if (wasHorizon != horizon) {
    // Only a change of the horizon matters here. The upright line is fixed at column 239 in colour
    // 4, whereas the bonnet's follows centre in colour 3.
    kit::Clear(s, r->x, was, r->width, r->height);
    kit::Fill(s, 0, 159, 480, 2, 4);
    kit::Fill(s, 239, 40, 2, 280, 4);
    // The old place is pushed whenever the line has moved, whatever push says.
    kit::Push(s, r->x, was, r->width, r->height);
  }
  LineLog(r->x, now, r->width, r->height);
  const int drawn = kit::Picture(s, r->imagePressed, r->x, now);
  kit::Fill(s, 239, now + 2, 2, r->height - 2, 4);
  if (push) kit::Push(s, r->x, now, r->width, r->height);
  return drawn;
}

// A window calls the callback in place of its own drawing, so a component given one of these four
// gets nothing drawn.
int GuiComWaitProgresseUpdate(SDL_Surface*, TTF_Font**, void*, int, int) { return 0; }
int GuiComGMTTime(SDL_Surface*, TTF_Font**, void*, int, int) { return 0; }
int GuiComTimeSetUpdate(SDL_Surface*, TTF_Font**, void*, int, int) { return 0; }
int GuiComFactoryMenuUpdate(SDL_Surface*, TTF_Font**, void*, int, int) { return 0; }
