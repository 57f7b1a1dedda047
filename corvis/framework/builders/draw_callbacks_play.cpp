// The draw callbacks of the play list, playback and integrity windows.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "builders/builder_kit.h"
#include "builders/draw_callbacks.h"
#include "builders/gui_player.h"
#include "builders/play_windows.h"
#include "display/gui_draw.h"
#include "resources/resource_tables.h"
#include "shell/gui_log.h"
#include "thumb/thumb_cache.h"
#include "window/window_records.h"

namespace {

namespace kit = corvis::builders;
using kit::Look;

// The thumbnails the play list caches.
constexpr int kThumbWidth = 120, kThumbHeight = 64;

// The file name of a page row, "" for a row outside the page.
const char* RowName(const GUI_PLAYER& p, int row) {
  return row >= 0 && row < kGuiPlayerRows ? p.fileName[row] : "";
}

// Texts one after another from x, 5 pixels apart, in the record's font,
// colour and alignment; returns where the next one would start.
struct Run {
  // Run borrows the surface, fonts and record, and keeps only x as its own state.
  SDL_Surface* s;
  TTF_Font** f;
  const QV_STRING* r;
  int x;
  // Stops at 0 once x has passed the right edge, because a negative width would wrap to a huge
  // unsigned one in the rectangle.
  int Left() const { return r->x + r->width > x ? r->x + r->width - x : 0; }
  void Add(const char* text) {
    // A text 60 pixels wide started at x 5 puts the next one at 70. The gap is added even when
    // nothing was drawn.
    x += kit::Text(s, f, x, r->y, Left(), r->height, text, r->fontSize, r->textColorNormal, r->valign, r->halign) + 5;
  }
  void Add(int string) {
    x += kit::Text(s, f, x, r->y, Left(), r->height, string, r->fontSize, r->textColorNormal, r->valign, r->halign) +
         5;
  }
};

// The channel count matters only for types 1 and 3, where the label is "R1" with more than two
// channels and "R" otherwise.
const char* ChannelLabel(const GUI_PLAYER& p) {
  switch (p.pipType) {
    case 1:
    case 3: return p.playChNum > 2 ? "R1" : "R";
    case 13: return "R";
    case 5:
    case 8: return "R1";
    case 6:
    case 7: return "R2";
    case 10: return "R3";
    case 11: return "R4";
    default: return "F";
  }
}

// Returns a string table index. Types without a case of their own share 202.
int TypeLabel(int playFileType) {
  switch (playFileType) {
    case 3: return 204;
    case 4: return 205;
    case 5: return 206;
    case 2:
    case 6:
    case 7: return 203;
    default: return 202;
  }
}

}  // namespace

int GuiComPlayListTitleUpdate(SDL_Surface* s, TTF_Font** f, void* record, int, int push) {
  auto* r = static_cast<QV_BUTTON*>(record);
  const GUI_PLAYER& p = *GetGuiPlayer();
  char text[320];
  // currNum is the 1-based number of the page's first file and listSelectIndex the selected row
  // from 0, so 8 and 2 show file 10. With listType 0 the name is left out.
  if (p.listType == 0) {
    std::snprintf(text, sizeof text, "[%04d/%04d]", p.currNum + p.listSelectIndex, p.totalNum);
  } else {
    // The precision caps the name at 255 characters, which together with the two counters fits in
    // text.
    std::snprintf(text, sizeof text, "[%04d/%04d] %.255s", p.currNum + p.listSelectIndex, p.totalNum,
                  RowName(p, p.listSelectIndex));
  }
  // The title uses the pressed set for both its picture and its colour, whatever the state.
  kit::Picture(s, r->imagePressed, r->x, r->y);
  const int drawn = kit::Text(s, f, r->textX, r->textY, r->textWidth, r->textHeight, text, r->fontSize,
                              r->textColorPressed, r->valign, r->halign);
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return drawn;
}

int GuiComPlayListUpdate(SDL_Surface* s, TTF_Font** f, void* record, int state, int push) {
  auto* r = static_cast<QV_BUTTON*>(record);
  const GUI_PLAYER& p = *GetGuiPlayer();
  // Identifiers count up from 2002, so row 0 is the file numbered currNum.
  const int row = r->identifier - 2002;
  // With 10 files and currNum 8, row 2 is file 10 and row 3 is empty. The row limits are tested
  // here too, so fileName is read only within the page.
  const bool empty = p.totalNum < 1 || row + p.currNum > p.totalNum || row < 0 || row >= kGuiPlayerRows;
  const bool pressed = state >= kGuiStateEnter;
  // Pressing an empty row draws nothing, and it keeps the look it had.
  if (empty && pressed) return 0;
  int drawn = 0;
  if (empty) {
    kit::Picture(s, 58, r->imageX, r->imageY);
  } else {
    // The selected row keeps the pressed look even when it is not held.
    const bool look = pressed || row == p.listSelectIndex;
    kit::Picture(s, look ? r->imagePressed : r->imageNormal, r->imageX, r->imageY);
    char name[256];
    std::snprintf(name, sizeof name, "%.255s", p.fileName[row]);
    drawn = kit::Text(s, f, r->textX, r->textY, r->textWidth, r->textHeight, name, r->fontSize,
                      look ? r->textColorPressed : r->textColorNormal, r->valign, r->halign);
  }
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return drawn;
}

int GuiComPlayListThumbUpdate(SDL_Surface* s, TTF_Font**, void* record, int state, int push) {
  auto* r = static_cast<QV_IMAGE*>(record);
  // A release draws nothing here, so the tile stays as it was last drawn.
  if (state == kGuiStateRelease) return 0;
  const GUI_PLAYER& p = *GetGuiPlayer();
  const int tile = r->identifier - 2009;
  if (tile < 0 || tile >= kGuiPlayerRows) return 0;
  const int status = p.thumbStatus[tile];
  GuiPrint("Thumb display. currNum:%d(%d), totalNum:%d, Status:%d, id:%d, focus:%d\n", p.currNum,
           p.listSelectIndex, p.totalNum, status, tile, state);
  const bool inList = tile + p.currNum <= p.totalNum;
  // This plain picture remains for a tile beyond the last file and for an empty list, unless a
  // branch below replaces it.
  int image = r->imageNormal;
  bool thumbnail = false;
  if (p.totalNum > 0) {
    if (tile == p.listSelectIndex || state == kGuiStateOutOfFocus || state >= kGuiStateEnter) {
      // Status 0 and 2 have pictures of their own, 61 and 62, in place of the thumbnail. Any other
      // status shows the frame.
      image = status == 0 ? 61 : status == 2 ? 62 : r->imagePressed;
      // A tile past the end of the list has no file, so no thumbnail is copied for it even if it
      // is selected.
      thumbnail = status != 0 && status != 2 && inList;
    } else if (inList) {
      image = status == 0 ? 61 : status == 2 ? 62 : r->imageNormal;
      thumbnail = status == 1;
    }
  }
  const int drawn = kit::Picture(s, image, r->x, r->y);
  if (thumbnail) {
    // The copy writes straight into the surface's pixels, so the surface is locked around it. It
    // has to follow the picture, which would otherwise cover the thumbnail.
    GuiSurfaceLock(s, 1);
    // The thumbnail is centred in the component: a width of 130 leaves 5 pixels on each side of
    // its 120.
    CopyThumb2FB(static_cast<char*>(s->pixels), s->w, s->h, s->format->BytesPerPixel,
                 r->x + (r->width - kThumbWidth) / 2, r->y + (r->height - kThumbHeight) / 2, tile);
    GuiSurfaceLock(s, 0);
  }
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return drawn;
}

int GuiComPlayListScrollUpdate(SDL_Surface* s, TTF_Font**, void* record, int, int push) {
  auto* r = static_cast<QV_IMAGE*>(record);
  const GUI_PLAYER& p = *GetGuiPlayer();
  const kit::LoadedPicture track(r->imageNormal);
  int drawn = track.DrawAt(s, r->x, r->y);
  // Without a page size only the track shows.
  if (p.totalNum > 0 && p.pageMax >= 1 && p.pageMax < p.totalNum) {
    // Rounds up, so 25 files at 6 a page make 30 / 6 = 5 pages. A first file above 25 - 6 = 19
    // counts as the last page, and file 7 gives 12 / 6 = page 2.
    const int pages = (p.totalNum + p.pageMax - 1) / p.pageMax;
    const int page = p.currNum > p.totalNum - p.pageMax ? pages : (p.currNum + p.pageMax - 1) / p.pageMax;
    const kit::LoadedPicture bar(63);
    const int trackH = track.height(), barH = bar.height();
    GuiPrint("thumb(w:%d,h:%d). curr:%d, total:%d\n", bar.width(), barH, page, pages);
    // The bar keeps one pixel clear of the track at both ends.
    const int top = r->y + 1, bottom = r->y + trackH - 1 - barH;
    int barY;
    if (p.currNum == 1) {
      barY = top;
    } else if (p.currNum >= p.totalNum) {
      barY = bottom;
    } else {
      // The page becomes a percentage of the free height. Page 2 of 5 is 40, and with a track of
      // 202 and a bar of 40 that is 160 * 40 / 100 = 64 pixels below top.
      barY = top + (page * 100 / pages) * (trackH - 2 - barH) / 100;
    }
    // The bar stays on its track.
    if (barY > bottom) barY = bottom;
    // Tested after the lower limit, so a bar taller than its track starts at the top.
    if (barY < top) barY = top;
    drawn = bar.DrawAt(s, r->x + 1, barY);
  }
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return drawn;
}

int GuiComPlayListControlUpdate(SDL_Surface* s, TTF_Font**, void* record, int state, int push) {
  auto* r = static_cast<QV_IMAGE*>(record);
  const int drawn = kit::Picture(s, Look(state, r->imageNormal, r->imagePressed), r->x, r->y);
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return drawn;
}

int GuiComKSIntegrityListUpDownUpdate(SDL_Surface* s, TTF_Font** f, void* record, int state, int push) {
  return GuiComPlayListControlUpdate(s, f, record, state, push);
}

int GuiComPlayListTypeUpdate(SDL_Surface* s, TTF_Font** f, void* record, int state, int push) {
  auto* r = static_cast<QV_BUTTON*>(record);
  if (state == kGuiStateRelease) return 0;
  // Identifiers count from 2026 in the order of the file list types. The button of the type in use
  // keeps the pressed look.
  const bool current = r->identifier - 2026 == GetGuiPlayer()->fileListType || state >= kGuiStateEnter;
  kit::Picture(s, current ? r->imagePressed : r->imageNormal, r->imageX, r->imageY);
  const int drawn = kit::Text(s, f, r->textX, r->textY, r->textWidth, r->textHeight,
                              current ? r->stringPressed : r->stringNormal, r->fontSize,
                              current ? r->textColorPressed : r->textColorNormal, r->valign, r->halign);
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return drawn;
}

int GuiComPlayVideoUpdate(SDL_Surface* s, TTF_Font**, void* record, int, int) {
  auto* r = static_cast<QV_IMAGE*>(record);
  // Transparent once the player shows its picture below.
  if (GetGuiPlayer()->playerReady != 0) {
    kit::Clear(s, r->x, r->y, r->width, r->height);
  } else {
    kit::Fill(s, r->x, r->y, r->width, r->height, 1);
  }
  return 0;
}

int GuiComPlayVideoTitleUpdate(SDL_Surface* s, TTF_Font** f, void* record, int, int push) {
  auto* r = static_cast<QV_STRING*>(record);
  const GUI_PLAYER& p = *GetGuiPlayer();
  if (r->bgColorNormal >= 0) kit::Fill(s, r->x, r->y, r->width, r->height, r->bgColorNormal);
  Run run{s, f, r, r->x + 5};
  char text[96];
  // Here currNum alone is the file being played; no row is added as in the play list's title.
  std::snprintf(text, sizeof text, "[%04d/%04d]", p.currNum, p.totalNum);
  run.Add(text);
  run.Add(TypeLabel(p.playFileType));
  const struct tm& t = p.playTm;
  // Type 5 shows only its date and time, with no channel label and no playing time.
  if (p.playFileType == 5) {
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
  } else {
    // currTime is in milliseconds: 125000 gives 2 minutes and 125 % 60 = 5 seconds, shown as
    // "02:05".
    std::snprintf(text, sizeof text, "%s %04d/%02d/%02d %02d:%02d:%02d %02d:%02d", ChannelLabel(p), t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, p.currTime / 60000, p.currTime / 1000 % 60);
  }
  run.Add(text);
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return 0;
}

int GuiComPlayVideoProgressUpdate(SDL_Surface* s, TTF_Font**, void* record, int, int push) {
  auto* r = static_cast<QV_IMAGE*>(record);
  const GUI_PLAYER& p = *GetGuiPlayer();
  // The player's words may be anything: the width is worked out in 64 bits,
  // and a length of 0 or less shows an empty bar.
  int red = 0;
  // Reaching or passing the end fills the whole bar, so the division below gives less than the
  // full width.
  if (p.totalTime >= 1 && p.currTime >= p.totalTime) {
    red = r->width;
  } else if (p.totalTime >= 1 && p.currTime >= 1) {
    // At 30000 of 120000 a bar 400 wide gets 100 pixels.
    red = static_cast<int>(static_cast<int64_t>(p.currTime) * r->width / p.totalTime);
  }
  // The two fills meet at red and together cover the width exactly, so no old bar shows through
  // and neither overlaps the other.
  if (red > 0) kit::Fill(s, r->x, r->y, red, r->height, 35);
  if (red < r->width) kit::Fill(s, r->x + red, r->y, r->width - red, r->height, 34);
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return 0;
}

int GuiComPlayVideoPlayPauseUpdate(SDL_Surface* s, TTF_Font**, void* record, int state, int push) {
  auto* r = static_cast<QV_IMAGE*>(record);
  const bool paused = GetGuiPlayer()->playStatus == 2;
  // The normal bar's play picture is 102, the zoom bar's 134.
  const int play = r->imageNormal == 102 ? 102 : 134, pause = play == 102 ? 104 : 136;
  // The button shows what a press would do: play while paused, pause otherwise. The pressed
  // picture directly follows the normal one, as 103 after 102 and 137 after 136.
  const int image = (paused ? play : pause) + (state >= kGuiStateEnter ? 1 : 0);
  // Changed along with the picture in the window's copy of the record, so the event sent fits the
  // picture shown.
  r->event = paused ? 2106 : 2107;
  const kit::LoadedPicture picture(image);
  // A picture of another size may not cover the whole button, so the background is filled first.
  if (picture.width() != r->width || picture.height() != r->height) {
    kit::Fill(s, r->x, r->y, r->width, r->height, Look(state, r->bgColorNormal, r->bgColorPressed));
  }
  const int drawn = picture.DrawAt(s, r->x, r->y);
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return drawn;
}

int GuiComKSIntegrityListUpdate(SDL_Surface* s, TTF_Font** f, void* record, int, int push) {
  auto* r = static_cast<QV_BUTTON*>(record);
  const int row = r->identifier - 3015;
  // The list is indexed only for identifiers from 3015 up to the last row. Any other leaves item
  // null and is drawn as an empty row.
  const KS_INTEGRITY_UI_ITEM* item = row >= 0 && row < kKsIntegrityRows ? &GetKSIntegrityUiList()[row] : nullptr;
  int drawn = 0;
  if (item == nullptr || item->name[0] == '\0') {
    drawn = kit::Picture(s, 175, r->x, r->y);
  } else {
    kit::Picture(s, r->imageNormal, r->x, r->y);
    // One byte more than the field, for the terminator. The precision keeps the read inside name
    // even when the field is full.
    char name[sizeof item->name + 1];
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof item->name), item->name);
    drawn = kit::Text(s, f, r->textX, r->textY, r->textWidth, r->textHeight, name, r->fontSize, r->textColorNormal,
                      r->valign, r->halign);
    const int string = item->status == 1 ? 221 : item->status == 2 ? 220 : 219;
    // Status 1 and 2 share colour 2, and any other status uses the record's pressed text colour.
    const int colour = item->status == 1 || item->status == 2 ? 2 : r->textColorPressed;
    kit::Text(s, f, r->x + 318, r->textY, 80, r->textHeight, string, r->fontSize, colour, 1, 1);
  }
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return drawn;
}

int GuiComKSIntegrityReportStrUpdate(SDL_Surface* s, TTF_Font** f, void* record, int, int push) {
  auto* r = static_cast<QV_STRING*>(record);
  const int count = GuiComKSIntegrityReportCount();
  int drawn;
  // Without a count the record's own alignment places the text. With one, the two pieces are
  // placed by hand.
  if (count < 1) {
    drawn = kit::Text(s, f, r->x, r->y, r->width, r->height, r->stringPressed, r->fontSize, r->textColorPressed,
                      r->valign, r->halign);
  } else {
    // "<count> " and the text, centred together.
    char number[16];
    std::snprintf(number, sizeof number, "%d ", count);
    TTF_Font* font = kit::FontOf(f, r->fontSize);
    // Both pieces are measured in the font they are drawn with, and the number's trailing space
    // counts as the gap between them.
    const int both = GuiGetStringWidth(font, number) + GuiGetUnicodeStringWidth(font, GetGuiStringByIndex(r->stringPressed));
    // In a width of 400, pieces of 100 together start 150 pixels in. If they are too wide, they
    // start at the left edge.
    const int x = both < r->width ? r->x + (r->width - both) / 2 : r->x;
    // Alignment 0 makes the number start exactly at x, so its returned width tells where the text
    // has to begin.
    const int numberWidth =
        kit::Text(s, f, x, r->y, r->x + r->width - x, r->height, number, r->fontSize, r->textColorPressed, r->valign, 0);
    drawn = kit::Text(s, f, x + numberWidth, r->y, r->x + r->width - x - numberWidth, r->height, r->stringPressed,
                      r->fontSize, r->textColorPressed, r->valign, 0);
  }
  if (push) kit::Push(s, r->x, r->y, r->width, r->height);
  return drawn;
}
