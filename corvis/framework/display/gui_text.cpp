// Text rendered with SDL_ttf and copied into the target pixel by pixel.
#include <functional>
#include <string>

#include "display/display_testing.h"
#include "display/gui_draw.h"
#include "display/gui_internal.h"
#include "display/gui_sdl.h"
#include "resources/resource_tables.h"

namespace {

// Told of each non-empty text that DrawAligned and DrawAt are asked to draw; measuring a width
// does not reach it.
std::function<void(const corvis::testing::TextDraw&)> g_textObserver;

std::string Utf8(const char* text) { return text; }
std::string Utf8(const char16_t* text) {
  std::string out;
  for (; *text != 0; ++text) {
    uint32_t c = *text;
    // Joins a surrogate pair: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Reading
    // text[1] stays inside the string, as it is at worst the terminating zero. A surrogate without
    // its partner falls through to the three-byte form.
    if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (*++text - 0xDC00);
    }
    // The first byte carries the length mark and the top bits, each following byte six more bits:
    // 0xE9 becomes C3 A9.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6), out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12), out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18), out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F)), out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Runs before rendering, so a text is reported even when a null font or surface then stops the
// drawing. The point size is found by looking the font up in the table and stays 0 for a font that
// is not there.
template <typename Char>
void Observe(TTF_Font* font, const Char* text, UI_RECT r, UI_COLOR c) {
  if (!g_textObserver || text == nullptr || text[0] == 0) return;
  int points = 0;
  TTF_Font** fonts = GuiGetFont();
  for (int i = 0; i < kGuiFontCount; ++i) {
    if (font != nullptr && fonts[i] == font) points = GetFontSize(i);
  }
  g_textObserver({Utf8(text), points, r, c});
}

// How DrawAligned puts the rendered text on the target. kBlend and kDirect both use
// GuiDirectTextBlitSurface and differ in the flag passed to it; kVisibleOnly uses
// GuiTextOnlyBlitSurface, which is also given the text colour as a pixel value.
enum class Copy { kBlend, kDirect, kVisibleOnly };

// SDL_ttf reads this text as Latin-1, one byte a character; other characters need the char16_t
// overload.
SDL_Surface* Render(TTF_Font* font, const char* text, SDL_Color c) { return TTF_RenderText_Blended(font, text, c); }
SDL_Surface* Render(TTF_Font* font, const char16_t* text, SDL_Color c) {
  // SDL_ttf takes UTF-16 as 16-bit units.
  return TTF_RenderUNICODE_Blended(font, reinterpret_cast<const Uint16*>(text), c);
}

template <typename Char>
bool Empty(const Char* text) {
  return text == nullptr || text[0] == 0;
}

// The shared checks and rendering for drawing and measuring. The text is tested first, so an empty
// one returns null without a log line even if the surface or font is null too; the other failures
// are logged under the caller's name. A surface returned here must be freed by the caller.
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
  // In a box of 100, a text of 31 starts at 69 for align 2 and at 34 when centred. A text larger
  // than the box starts at its left or top edge and runs over the far side.
  if (align == 0 || box <= text) return 0;
  return align == 2 ? box - text : (box - text) / 2;
}

// Renders the text, places it in r and copies it in the chosen way. r serves only for alignment
// and does not cut the text: the source rectangle covers all of it. Returns the text's width in
// pixels, or 0 when nothing was drawn.
template <typename Char>
int DrawAligned(const char* function, SDL_Surface* s, UI_RECT r, TTF_Font* font, const Char* text, UI_COLOR c,
                uint32_t valign, uint32_t halign, Copy copy) {
  Observe(font, text, r, c);
  SDL_Surface* t = Rendered(function, s, font, text, c);
  if (t == nullptr) return 0;
  const int width = t->w;
  // UI_RECT holds sizes in 16 bits, so a width of 65536 would turn into 0 below.
  if (t->w > 65535 || t->h > 65535) {
    GuiApiError("%s - Text error. w:%d,h:%d\n", function, t->w, t->h);
    SDL_FreeSurface(t);
    return 0;
  }
  int x = r.x + Offset(r.width, t->w, halign), y = r.y + Offset(r.height, t->h, valign);
  // On a surface 320 high, a text 24 high placed at y = 310 moves up to 296.
  if (y + t->h > s->h) y = s->h - t->h;  // kept on the screen at the bottom
  UI_RECT from = {0, 0, static_cast<uint16_t>(t->w), static_cast<uint16_t>(t->h)};
  UI_RECT to = {static_cast<int16_t>(x), static_cast<int16_t>(y), from.width, from.height};
  if (copy == Copy::kVisibleOnly) {
    // The colour is packed with red in the lowest byte, as GuiGetColor unpacks it.
    GuiTextOnlyBlitSurface(t, &from, s, &to, 0, GuiGetColor(s, c.red | c.green << 8 | c.blue << 16));
  } else {
    GuiDirectTextBlitSurface(t, &from, s, &to, copy == Copy::kDirect ? 1 : 0, 0);
  }
  SDL_FreeSurface(t);
  return width;
}

// Draws from the top left corner of r. Its width and height only go to the observer, and unlike
// DrawAligned the text is not moved up at the bottom of the surface.
template <typename Char>
int DrawAt(const char* function, SDL_Surface* s, UI_RECT r, TTF_Font* font, const Char* text, UI_COLOR c) {
  Observe(font, text, r, c);
  SDL_Surface* t = Rendered(function, s, font, text, c);
  if (t == nullptr) return 0;
  const int width = t->w;
  UI_RECT from = {0, 0, static_cast<uint16_t>(t->w), static_cast<uint16_t>(t->h)};
  UI_RECT to = {r.x, r.y, from.width, from.height};
  GuiDirectTextBlitSurface(t, &from, s, &to, 0, 0);
  SDL_FreeSurface(t);
  return width;
}

// Renders the whole text just to read its width, so it costs about as much as drawing and the
// result takes in the font's current outline and style. The colour has no effect on it. Empty text
// or a failure gives 0.
template <typename Char>
int Width(const char* function, TTF_Font* font, const Char* text) {
  SDL_Surface* t = Rendered(function, nullptr, font, text, UI_COLOR{255, 255, 255, 0}, false);
  if (t == nullptr) return 0;
  const int width = t->w;
  SDL_FreeSurface(t);
  return width;
}

}  // namespace

namespace corvis::testing {
// An empty function turns the reporting off again.
void SetTextObserver(std::function<void(const TextDraw&)> observer) { g_textObserver = std::move(observer); }
}  // namespace corvis::testing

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
// In the aligned functions valign and halign follow Offset: 0 is top or left, 2 is bottom or
// right, and other values centre.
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

// The outline stays on the font, which is shared through the font table, so it applies to later
// texts in that size until it is set back to 0.
void GuiDrawSetFontOutline(TTF_Font* font, int px) {
  if (font != nullptr) TTF_SetFontOutline(font, px);
}

// Replaces the font's whole style, so turning bold off also clears other styles. Like the outline,
// it lasts for later texts and widths.
void GuiDrawSetFontBold(TTF_Font* font, int on) {
  if (font != nullptr) TTF_SetFontStyle(font, on > 0 ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
}
