// The display's set-up: SDL on the framebuffer, the screen surface, the
// back buffer with the drawing surface over it, and the four fonts.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

// 1 when the display is ready, 0 when SDL, SDL_image, the video mode, the
// back buffer or the drawing surface could not be set up (logged; nothing
// is left half made).
int SDLInit();
void SDLDestroy();

// The drawing surface every window draws on (null before SDLInit).
SDL_Surface* GuiGetSurface();
// The font table: 14, 16, 20 and 24 points (GetFontIndex); an entry is null
// when the font file is missing or could not be opened.
TTF_Font** GuiGetFont();
