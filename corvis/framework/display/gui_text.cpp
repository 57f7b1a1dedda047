// Text rendered with SDL_ttf and copied into the target pixel by pixel.
#include "display/gui_draw.h"
#include "display/gui_internal.h"

namespace {

enum class Copy { kBlend, kDirect, kVisibleOnly };

SDL_Surface* Render(TTF_Font* font, const char* text, SDL_Color c) { return TTF_RenderText_Blended(font, text, c); }
SDL_Surface* Render(TTF_Font* font, const char16_t* text, SDL_Color c) {
  // SDL_ttf takes UTF-16 as 16-bit units.
  return TTF_RenderUNICODE_Blended(font, reinterpret_cast<const Uint16*>(text), c);
}

template <typename Char>
bool Empty(const Char* text) {
  return text == nullptr || text[0] == 0;
}

template <typename Char>
SDL_Surface* Rendered(const char* function, SDL_Surface* s, TTF_Font* font, const Char* text, UI_COLOR c,
                      bool needSurface = true) {
  if (Empty(text)) return nullptr;
  if (needSurface && s == nullptr) {
    GuiApiError("%s - Null surface\n", function);
    return nullptr;
  }
  if (font == nullptr) {
    GuiApiError("%s - Null font\n", function);
    return nullptr;
  }
  SDL_Surface* t = Render(font, text, SDL_Color{c.red, c.green, c.blue, 0});
  if (t == nullptr) GuiApiError("%s - Render error. %s\n", function, TTF_GetError());
  return t;
}

// The offset of a text of size `text` in a box of size `box`: 0 for
// align 0, the rest for align 2, half of it (rounded down) otherwise; 0 when
// the box is not larger.
int Offset(int box, int text, uint32_t align) {
  if (align == 0 || box <= text) return 0;
  return align == 2 ? box - text : (box - text) / 2;
}

template <typename Char>
int DrawAligned(const char* function, SDL_Surface* s, UI_RECT r, TTF_Font* font, const Char* text, UI_COLOR c,
                uint32_t valign, uint32_t halign, Copy copy) {
  SDL_Surface* t = Rendered(function, s, font, text, c);
  if (t == nullptr) return 0;
  const int width = t->w;
  if (t->w > 65535 || t->h > 65535) {
    GuiApiError("%s - Text error. w:%d,h:%d\n", function, t->w, t->h);
    SDL_FreeSurface(t);
    return 0;
  }
  int x = r.x + Offset(r.width, t->w, halign), y = r.y + Offset(r.height, t->h, valign);
  if (y + t->h > s->h) y = s->h - t->h;  // kept on the screen at the bottom
  UI_RECT from = {0, 0, static_cast<uint16_t>(t->w), static_cast<uint16_t>(t->h)};
  UI_RECT to = {static_cast<int16_t>(x), static_cast<int16_t>(y), from.width, from.height};
  if (copy == Copy::kVisibleOnly) {
    GuiTextOnlyBlitSurface(t, &from, s, &to, 0, GuiGetColor(s, c.red | c.green << 8 | c.blue << 16));
  } else {
    GuiDirectTextBlitSurface(t, &from, s, &to, copy == Copy::kDirect ? 1 : 0, 0);
  }
  SDL_FreeSurface(t);
  return width;
}

template <typename Char>
int DrawAt(const char* function, SDL_Surface* s, UI_RECT r, TTF_Font* font, const Char* text, UI_COLOR c) {
  SDL_Surface* t = Rendered(function, s, font, text, c);
  if (t == nullptr) return 0;
  const int width = t->w;
  UI_RECT from = {0, 0, static_cast<uint16_t>(t->w), static_cast<uint16_t>(t->h)};
  UI_RECT to = {r.x, r.y, from.width, from.height};
  GuiDirectTextBlitSurface(t, &from, s, &to, 0, 0);
  SDL_FreeSurface(t);
  return width;
}

template <typename Char>
int Width(const char* function, TTF_Font* font, const Char* text) {
  SDL_Surface* t = Rendered(function, nullptr, font, text, UI_COLOR{255, 255, 255, 0}, false);
  if (t == nullptr) return 0;
  const int width = t->w;
  SDL_FreeSurface(t);
  return width;
}

}  // namespace

int GuiDrawString(SDL_Surface* s, UI_RECT r, TTF_Font* font, const char* text, UI_COLOR c, uint32_t) {
  return DrawAt("GuiDrawString", s, r, font, text, c);
}
int GuiDrawUnicodeString(SDL_Surface* s, UI_RECT r, TTF_Font* font, const char16_t* text, UI_COLOR c, uint32_t) {
  return DrawAt("GuiDrawUnicodeString", s, r, font, text, c);
}
int GuiGetStringWidth(TTF_Font* font, const char* text) { return Width("GuiGetStringWidth", font, text); }
int GuiGetUnicodeStringWidth(TTF_Font* font, const char16_t* text) {
  return Width("GuiGetUnicodeStringWidth", font, text);
}
int GuiDrawStringAlign(SDL_Surface* s, UI_RECT r, TTF_Font* font, const char* text, UI_COLOR c, uint32_t valign,
                       uint32_t halign) {
  return DrawAligned("GuiDrawStringAlign", s, r, font, text, c, valign, halign, Copy::kBlend);
}
int GuiDrawUnicodeStringAlign(SDL_Surface* s, UI_RECT r, TTF_Font* font, const char16_t* text, UI_COLOR c,
                              uint32_t valign, uint32_t halign) {
  return DrawAligned("GuiDrawUnicodeStringAlign", s, r, font, text, c, valign, halign, Copy::kBlend);
}
int GuiDirectDrawStringAlign(SDL_Surface* s, UI_RECT r, TTF_Font* font, const char* text, UI_COLOR c,
                             uint32_t valign, uint32_t halign) {
  return DrawAligned("GuiDirectDrawStringAlign", s, r, font, text, c, valign, halign, Copy::kDirect);
}
int GuiDirectDrawUnicodeStringAlign(SDL_Surface* s, UI_RECT r, TTF_Font* font, const char16_t* text, UI_COLOR c,
                                    uint32_t valign, uint32_t halign) {
  return DrawAligned("GuiDirectDrawUnicodeStringAlign", s, r, font, text, c, valign, halign, Copy::kDirect);
}
int GuiDrawTextOnlyAlign(SDL_Surface* s, UI_RECT r, TTF_Font* font, const char* text, UI_COLOR c, uint32_t valign,
                         uint32_t halign) {
  return DrawAligned("GuiDrawTextOnlyAlign", s, r, font, text, c, valign, halign, Copy::kVisibleOnly);
}
int GuiDrawUnicodeTextOnlyAlign(SDL_Surface* s, UI_RECT r, TTF_Font* font, const char16_t* text, UI_COLOR c,
                                uint32_t valign, uint32_t halign) {
  return DrawAligned("GuiDrawUnicodeTextOnlyAlign", s, r, font, text, c, valign, halign, Copy::kVisibleOnly);
}

void GuiDrawSetFontOutline(TTF_Font* font, int px) {
  if (font != nullptr) TTF_SetFontOutline(font, px);
}

void GuiDrawSetFontBold(TTF_Font* font, int on) {
  if (font != nullptr) TTF_SetFontStyle(font, on > 0 ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
}
