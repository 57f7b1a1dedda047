/*
 * Turns table rows into component records and supplies the drawing steps that draw callbacks are
 * put together from. GuiAddPart picks the record type by the row's kind, fills it through Head
 * and, for kinds with text, Words, then hands it to the window. The drawing steps take plain ints
 * and table indexes, resolve them to a rectangle, colour, path or string, and pass those to the
 * display layer.
 */
#include "builders/builder_kit.h"

#include "display/gui_draw.h"
#include "resources/resource_tables.h"

namespace {

// Width and height become unsigned 16-bit values, so callers must keep them at 0 or above: -1
// would turn into 65535. x and y stay signed and may be negative.
UI_RECT Area(int x, int y, int w, int h) {
  return UI_RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
}

template <typename Record>
void Head(const GuiPart& p, Record* r) {
  r->identifier = p.identifier, r->x = p.x, r->y = p.y, r->width = p.w, r->height = p.h;
  r->event = p.event, r->callback = p.callback;
}

// The looks of a String, Button or BGButton: the highlight set stays 0.
template <typename Record>
void Words(const GuiPart& p, Record* r) {
  r->valign = p.valign, r->halign = p.halign, r->fontSize = p.font;
  r->textColorNormal = p.textColor[0], r->textColorPressed = p.textColor[1];
  r->stringNormal = p.string[0], r->stringPressed = p.string[1];
}

}  // namespace

void GuiAddPart(CWindowBase* window, const GuiPart& p) {
  switch (p.kind) {
    case GUI_COMPONENT_RECT: {
      // The braces zero every field that no row sets. The window works on its own copy of the
      // record, so a local one is enough.
      QV_RECT r{};
      Head(p, &r);
      r.colorNormal = p.background[0], r.colorPressed = p.background[1];
      window->AddComponent(p.kind, &r);
      return;
    }
    case GUI_COMPONENT_STRING: {
      QV_STRING r{};
      Head(p, &r);
      r.bgColorNormal = p.background[0], r.bgColorPressed = p.background[1];
      Words(p, &r);
      window->AddComponent(p.kind, &r);
      return;
    }
    case GUI_COMPONENT_IMAGE: {
      QV_IMAGE r{};
      Head(p, &r);
      r.bgColorNormal = p.background[0], r.bgColorPressed = p.background[1];
      r.imageX = p.imageX, r.imageY = p.imageY;
      r.imageNormal = p.image[0], r.imagePressed = p.image[1];
      window->AddComponent(p.kind, &r);
      return;
    }
    // Any kind other than the three above is filled as a button and added as GUI_COMPONENT_BUTTON,
    // whatever p.kind held.
    default: {
      QV_BUTTON r{};
      Head(p, &r);
      r.bgColorNormal = p.background[0], r.bgColorPressed = p.background[1];
      r.imageX = p.imageX, r.imageY = p.imageY;
      r.imageNormal = p.image[0], r.imagePressed = p.image[1];
      r.textX = p.textX, r.textY = p.textY, r.textWidth = p.textW, r.textHeight = p.textH;
      Words(p, &r);
      window->AddComponent(GUI_COMPONENT_BUTTON, &r);
    }
  }
}

namespace corvis::builders {

TTF_Font* FontOf(TTF_Font** fonts, int points) { return fonts != nullptr ? fonts[GetFontIndex(points)] : nullptr; }

LoadedPicture::LoadedPicture(int image) {
  UI_RECT size;
  GuiLoadImageSize(&img_, GetGuiImgPathByIndex(image), &size);
  width_ = size.width, height_ = size.height;
}

LoadedPicture::~LoadedPicture() { GuiFreeSurface(img_); }

int LoadedPicture::DrawAt(SDL_Surface* s, int x, int y, bool blend) const {
  if (img_ == nullptr) return 0;
  const UI_RECT at = Area(x, y, width_, height_);
  return blend ? GuiIndirectDrawImage(s, at, img_) : GuiDrawImage(s, at, img_);
}

// The temporary lives until the full expression ends, so the surface is freed only after DrawAt
// has returned its width.
int Picture(SDL_Surface* s, int image, int x, int y, bool blend) { return LoadedPicture(image).DrawAt(s, x, y, blend); }

void Fill(SDL_Surface* s, int x, int y, int w, int h, int colour) {
  if (colour >= 0) GuiDrawFillRect(s, Area(x, y, w, h), GetGuiColorByIndex(s, colour));
}

// Writes the raw pixel value 0 and bypasses the colour table, where index 0 is an ordinary colour.
void Clear(SDL_Surface* s, int x, int y, int w, int h) { GuiDrawFillRect(s, Area(x, y, w, h), 0); }

int Text(SDL_Surface* s, TTF_Font** fonts, int x, int y, int w, int h, int string, int points, int colour, int v,
         int hz) {
  // A row without fixed text has string -1. It draws nothing and counts as width 0.
  if (string < 0) return 0;
  UI_COLOR c;
  GetGuiRGBColorByIndex(&c, colour);
  return GuiDrawUnicodeStringAlign(s, Area(x, y, w, h), FontOf(fonts, points), GetGuiStringByIndex(string), c,
                                   static_cast<uint32_t>(v), static_cast<uint32_t>(hz));
}

int Text(SDL_Surface* s, TTF_Font** fonts, int x, int y, int w, int h, const char* text, int points, int colour,
         int v, int hz) {
  UI_COLOR c;
  GetGuiRGBColorByIndex(&c, colour);
  return GuiDrawStringAlign(s, Area(x, y, w, h), FontOf(fonts, points), text, c, static_cast<uint32_t>(v),
                            static_cast<uint32_t>(hz));
}

void Push(SDL_Surface* s, int x, int y, int w, int h) { GuiUpdateArea(s, x, y, w, h); }

}  // namespace corvis::builders
