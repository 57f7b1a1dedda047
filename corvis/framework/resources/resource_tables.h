// The resource tables compiled into corvis: 45 colours, 290 texts in
// English and Korean, 356 image paths and four font sizes. Windows and
// screens name a colour, text, image or font size only by its index here.
//
// An index outside its table is refused with a "[Resource Error]" line:
// colours give pixel 0 (or {0, 0, 0, 0}), texts and paths nullptr, which the
// drawing layer draws as nothing.
#pragma once
#include <SDL/SDL.h>

#include <cstdint>

#include "display/gui_types.h"

constexpr int kGuiColorCount = 45;
constexpr int kGuiStringCount = 290;
constexpr int kGuiImageCount = 356;
constexpr int kGuiFontCount = 4;
// The colour key of every surface: pixels of this colour are transparent.
constexpr int kGuiKeyColor = 14;

// The pixel value of colour index on the surface (GuiGetColor of its RGB).
uint32_t GetGuiColorByIndex(SDL_Surface* surface, int index);
// out := {red, green, blue, 0}.
void GetGuiRGBColorByIndex(UI_COLOR* out, int index);
// The UTF-16 text of id in the language of the settings store (1 English,
// any other value Korean). The English text is widened into a buffer of the
// calling thread, valid until that thread's next English lookup.
const char16_t* GetGuiStringByIndex(int id);
// The device path of image index.
const char* GetGuiImgPathByIndex(int index);
// The point size of font index 0 to 3 (14, 16, 20, 24); other indices log
// and give 16.
int GetFontSize(int index);
// The font index for a point size: 14 -> 0, 20 -> 2, 24 -> 3, every other
// size -> 1.
int GetFontIndex(int size);
