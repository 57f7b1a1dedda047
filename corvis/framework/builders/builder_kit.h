// What the window builders and their draw callbacks share: one component as
// a row of a builder's table, and the few drawing steps the callbacks and
// the immediate drawers are made of.
//
// A builder lists its window as a table of GuiPart rows and hands it to
// GuiAddParts, which fills the component record of each row's kind. Rows
// follow the builders' conventions: identifier and event -1 unless given,
// no background fill, the same picture, string and text colour in the
// normal and pressed sets unless given, and 0 in every field of the
// highlight set (no window of these builders has key navigation). A
// button's identifier is its event, its picture lies at its origin and its
// text fills it unless a strip is given.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include "window/window_base.h"

struct GuiPart {
  int kind;
  int identifier = -1;
  int x = 0, y = 0, w = 0, h = 0;
  int event = -1;
  int background[2] = {-1, -1};  // colour, normal and pressed; -1 no fill
  int image[2] = {-1, -1};       // picture, normal and pressed; -1 none
  int imageX = 0, imageY = 0;    // a button's picture (set with the rectangle)
  int textX = 0, textY = 0, textW = 0, textH = 0;  // a button's text strip
  int valign = 1, halign = 1, font = 16;
  int textColor[2] = {0, 0};
  int string[2] = {-1, -1};  // -1 no fixed text
  GuiDrawCallback callback = nullptr;

  constexpr GuiPart Id(int id) const {
    GuiPart p = *this;
    p.identifier = id;
    return p;
  }
  constexpr GuiPart On(int e) const {
    GuiPart p = *this;
    p.event = e;
    return p;
  }
  constexpr GuiPart Call(GuiDrawCallback cb) const {
    GuiPart p = *this;
    p.callback = cb;
    return p;
  }
  constexpr GuiPart Back(int normal, int pressed) const {
    GuiPart p = *this;
    p.background[0] = normal, p.background[1] = pressed;
    return p;
  }
  constexpr GuiPart Back(int colour) const { return Back(colour, colour); }
  constexpr GuiPart Strip(int sx, int sy, int sw, int sh) const {
    GuiPart p = *this;
    p.textX = sx, p.textY = sy, p.textW = sw, p.textH = sh;
    return p;
  }
  // Text (string, -1 none), its font size, colour and alignment.
  constexpr GuiPart Text(int s, int points, int colour, int v = 1, int hz = 1) const {
    GuiPart p = *this;
    p.string[0] = p.string[1] = s;
    p.font = points, p.textColor[0] = p.textColor[1] = colour, p.valign = v, p.halign = hz;
    return p;
  }
  // Text colours that differ between the normal and the pressed look.
  constexpr GuiPart Colours(int normal, int pressed) const {
    GuiPart p = *this;
    p.textColor[0] = normal, p.textColor[1] = pressed;
    return p;
  }
};

// An Image showing picture normal (pressed while held).
constexpr GuiPart GuiPicture(int x, int y, int w, int h, int normal, int pressed) {
  GuiPart p{GUI_COMPONENT_IMAGE};
  p.x = x, p.y = y, p.w = w, p.h = h, p.image[0] = normal, p.image[1] = pressed;
  p.imageX = x, p.imageY = y;
  return p;
}
constexpr GuiPart GuiPicture(int x, int y, int w, int h, int image) { return GuiPicture(x, y, w, h, image, image); }
// A String.
constexpr GuiPart GuiLabel(int x, int y, int w, int h, int string, int points, int colour, int v, int hz) {
  GuiPart p{GUI_COMPONENT_STRING};
  p.x = x, p.y = y, p.w = w, p.h = h;
  return p.Text(string, points, colour, v, hz);
}
// A Rect without a fill.
constexpr GuiPart GuiBox(int x, int y, int w, int h) {
  GuiPart p{GUI_COMPONENT_RECT};
  p.x = x, p.y = y, p.w = w, p.h = h;
  return p;
}
// A Button whose identifier and event are `event`, its picture at its
// origin and its text (set with Text) over the whole button.
constexpr GuiPart GuiKey(int event, int x, int y, int w, int h, int normal, int pressed) {
  GuiPart p{GUI_COMPONENT_BUTTON};
  p.identifier = p.event = event;
  p.x = x, p.y = y, p.w = w, p.h = h, p.image[0] = normal, p.image[1] = pressed;
  p.imageX = x, p.imageY = y;
  return p.Strip(x, y, w, h);
}

// Adds one row, or every row of a table, to the window.
void GuiAddPart(CWindowBase* window, const GuiPart& part);
template <size_t N>
void GuiAddParts(CWindowBase* window, const GuiPart (&parts)[N]) {
  for (const GuiPart& p : parts) GuiAddPart(window, p);
}

// ---- Drawing steps (surface coordinates; colours, strings and pictures
// by their index in the resource tables) --------------------------------
namespace corvis::builders {

// The font of a point size from the window's font table (null without).
TTF_Font* FontOf(TTF_Font** fonts, int points);
// Loads picture `image`, draws it with its top-left corner at (x, y) in its
// own size and frees it; `blend` draws it blended over what is there.
// Returns the width drawn (0 when nothing was).
int Picture(SDL_Surface* s, int image, int x, int y, bool blend = false);
// A picture loaded once for its size and drawing, freed when it goes.
class LoadedPicture {
 public:
  explicit LoadedPicture(int image);
  ~LoadedPicture();
  LoadedPicture(const LoadedPicture&) = delete;
  LoadedPicture& operator=(const LoadedPicture&) = delete;
  int width() const { return width_; }
  int height() const { return height_; }
  // The width drawn (0 when not loaded).
  int DrawAt(SDL_Surface* s, int x, int y, bool blend = false) const;

 private:
  SDL_Surface* img_ = nullptr;
  int width_ = 0, height_ = 0;
};
// Fills with colour index `colour` (nothing for colour < 0), or with
// pixel value 0, which is transparent over the video layer.
void Fill(SDL_Surface* s, int x, int y, int w, int h, int colour);
void Clear(SDL_Surface* s, int x, int y, int w, int h);
// String `string` in the rectangle; the rendered width.
int Text(SDL_Surface* s, TTF_Font** fonts, int x, int y, int w, int h, int string, int points, int colour, int v,
         int hz);
// 8-bit text in the rectangle; the rendered width.
int Text(SDL_Surface* s, TTF_Font** fonts, int x, int y, int w, int h, const char* text, int points, int colour,
         int v, int hz);
// Pushes the area to the display.
void Push(SDL_Surface* s, int x, int y, int w, int h);

// The look of a drawing state: normal below 10, else pressed.
inline int Look(int state, int normal, int pressed) { return state < kGuiStateEnter ? normal : pressed; }

}  // namespace corvis::builders
