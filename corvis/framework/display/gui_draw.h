// The drawing layer: free functions over SDL 1.2, SDL_image and SDL_ttf that
// every window and screen draws through. Drawing goes to the drawing surface
// (a software surface over the back buffer, GuiGetSurface); a push copies an
// area of it to the origin surface (SDL's screen surface), scans that area
// out to the framebuffer and pans the display.
//
// The per-pixel copies work on 32-bit pixels whose fourth byte is the alpha
// value. They skip source pixels equal to the colour key (colour 14) and
// pixels with alpha 0, and clip to both surfaces: a picture or text that
// overhangs the target is cut at its edges. Errors print with "[GuiApi] ".
//
// Not thread-safe: the colour key, the origin surface and the display-layer
// descriptor are plain statics of the drawing thread.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <cstdint>

#include "display/gui_types.h"

// ---- Surfaces -------------------------------------------------------------
void GuiSetOriginSurface(SDL_Surface* s);
// Copies r of s to the same place of the origin surface, when there is one.
void GuiCopyOriginSurfaceRect(SDL_Surface* s, UI_RECT r);
// on > 0 locks s, otherwise unlocks it.
void GuiSurfaceLock(SDL_Surface* s, int on);
// Per-surface alpha a (SDL_SRCALPHA).
void GuiSetAlpha(SDL_Surface* s, uint8_t a);
// The colour key of the per-pixel copies, and s's SDL colour key. Neither
// asks SDL for run-length coding, which would code the drawing surface
// again after each copy into it.
void GuiSetColorKey(SDL_Surface* s, uint32_t key);
// The pixel value of c on s; on 4-byte pixels the alpha byte is 0xFF.
uint32_t GuiGetColor(SDL_Surface* s, QV_RGB c);
// Bytes per pixel of s (3 when s is null).
int GuiGetBpp(SDL_Surface* s);
void GuiFreeSurface(SDL_Surface* s);
void* GuiImageBuffer(SDL_Surface* s);
// Loads an image file (a device path) and converts it to the display's
// format with alpha; *out is the picture or null ("IMG_Load: ..." printed).
// A PNG larger than 4096 x 4096 pixels is refused before it is decoded.
void GuiLoadImage(SDL_Surface** out, const char* path);
// The same, and *size := {0, 0, width, height} (zero when not loaded).
void GuiLoadImageSize(SDL_Surface** out, const char* path, UI_RECT* size);

// ---- Shapes (a rectangle past the surface's right or bottom edge is
// refused with "Rect error"; each returns 1 when it drew, else 0) --------
int GuiDrawFillRect(SDL_Surface* s, UI_RECT r, uint32_t pixel);
// Rotation 0, 90, 180 or (any other value) 270 of r on the surface.
int GuiDrawRotateFillRect(SDL_Surface* s, UI_RECT r, uint32_t pixel, int rotation);
int GuiDirectDrawFillRect(SDL_Surface* s, UI_RECT r, uint32_t pixel, int lock);
int GuiDirectDrawClear(SDL_Surface* s, UI_RECT r, int lock);
int GuiDrawRect(SDL_Surface* s, UI_RECT r, uint32_t line, uint32_t fill, uint32_t filled);
// These three draw only the pixels that lie on the surface.
void GuiDrawCircle(SDL_Surface* s, int cx, int cy, int radius, uint32_t line, uint32_t fill, uint32_t filled);
void GuiDrawLine(SDL_Surface* s, int x1, int y1, int x2, int y2, uint32_t pixel);
void GuiPutPixel(SDL_Surface* s, int x, int y, uint32_t pixel);
void GuiLineTo(SDL_Surface* s, int x1, int y1, int x2, int y2, uint32_t pixel);

// ---- Images (the image's width, or 0 when nothing was drawn) -------------
// Copy the whole image at (r.x, r.y) at its own size.
int GuiDrawImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img);
int GuiDirectDrawImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img);
// Blend, keeping the target's alpha.
int GuiIndirectDrawImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img);
// Blend and take the image's alpha.
int GuiIndirectOverrapDrawImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img);
// The same for the region src of the image.
int GuiDrawRegionImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img, UI_RECT src);
int GuiDirectDrawRegionImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img, UI_RECT src);
int GuiIndirectDrawRegionImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img, UI_RECT src);
int GuiIndirectOverrapDrawRegionImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img, UI_RECT src);
// Raw row copies and SDL blits, refused when they would not fit the target.
int GuiDirectRotateDrawImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img, int lock);
int GuiIndirectRotateDrawImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img);
int GuiDirectRotateDrawDump(SDL_Surface* s, UI_RECT r, const char* pixels, int lock);
int GuiDirectRotateDrawRegionImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img, UI_RECT src);
int GuiIndirectRotateDrawRegionImage(SDL_Surface* s, UI_RECT r, SDL_Surface* img, UI_RECT src);
int GuiBlitSurface(SDL_Surface* src, UI_RECT* sr, SDL_Surface* dst, UI_RECT* dr);
int GuiTextBlitSurface(SDL_Surface* src, UI_RECT* sr, SDL_Surface* dst, UI_RECT* dr);

// The per-pixel copy of the region sr of src to dr's origin on dst. mode > 0
// or blend 0 copies; blend > 0 blends keeping the target's alpha, blend < 0
// blends and takes the source's alpha: d += (a * (s - d) + 255) >> 8, the
// shift rounding towards minus infinity. rotation 0, 90, 180 or (other) 270
// places the pixels on the rotated target. Returns 1, or 0 when refused.
int GuiDirectBlitSurface(SDL_Surface* src, UI_RECT* sr, SDL_Surface* dst, UI_RECT* dr, int mode, int blend,
                         int rotation);
// For rendered text: mode <= 0 blends keeping the target's alpha, mode > 0
// copies every pixel of the rectangle, transparent ones too.
int GuiDirectTextBlitSurface(SDL_Surface* src, UI_RECT* sr, SDL_Surface* dst, UI_RECT* dr, int mode, int rotation);
// Copies the visible pixels of the whole source unblended (colour unused).
int GuiTextOnlyBlitSurface(SDL_Surface* src, UI_RECT* sr, SDL_Surface* dst, UI_RECT* dr, int rotation,
                           uint32_t colour);

// ---- Text (the rendered width; nothing is drawn for a null or empty text,
// a null surface or a null font ("Null font")) -----------------------------
int GuiDrawString(SDL_Surface* s, UI_RECT r, TTF_Font* font, const char* text, UI_COLOR c, uint32_t ignored);
int GuiDrawUnicodeString(SDL_Surface* s, UI_RECT r, TTF_Font* font, const char16_t* text, UI_COLOR c,
                         uint32_t ignored);
int GuiGetStringWidth(TTF_Font* font, const char* text);
int GuiGetUnicodeStringWidth(TTF_Font* font, const char16_t* text);
// Aligned in r: valign 0 top, 2 bottom, other middle; halign 0 left, 2
// right, other centre; a text that would pass the surface's bottom is moved
// up to end at its last row.
int GuiDrawStringAlign(SDL_Surface* s, UI_RECT r, TTF_Font* font, const char* text, UI_COLOR c, uint32_t valign,
                       uint32_t halign);
int GuiDrawUnicodeStringAlign(SDL_Surface* s, UI_RECT r, TTF_Font* font, const char16_t* text, UI_COLOR c,
                              uint32_t valign, uint32_t halign);
int GuiDirectDrawStringAlign(SDL_Surface* s, UI_RECT r, TTF_Font* font, const char* text, UI_COLOR c,
                             uint32_t valign, uint32_t halign);
int GuiDirectDrawUnicodeStringAlign(SDL_Surface* s, UI_RECT r, TTF_Font* font, const char16_t* text, UI_COLOR c,
                                    uint32_t valign, uint32_t halign);
int GuiDrawTextOnlyAlign(SDL_Surface* s, UI_RECT r, TTF_Font* font, const char* text, UI_COLOR c, uint32_t valign,
                         uint32_t halign);
int GuiDrawUnicodeTextOnlyAlign(SDL_Surface* s, UI_RECT r, TTF_Font* font, const char16_t* text, UI_COLOR c,
                                uint32_t valign, uint32_t halign);
void GuiDrawSetFontOutline(TTF_Font* font, int px);
void GuiDrawSetFontBold(TTF_Font* font, int on);

// ---- Pushing to the display -----------------------------------------------
// The Update forms copy the area to the origin surface first; the Refresh
// forms show what the origin surface already holds.
void GuiUpdateRect(SDL_Surface* s, UI_RECT r);
void GuiRefreshRect(SDL_Surface* s, UI_RECT r);
void GuiUpdateArea(SDL_Surface* s, int x, int y, int w, int h);
void GuiRefreshArea(SDL_Surface* s, int x, int y, int w, int h);
void GuiUpdateSurface(SDL_Surface* s);
void GuiRefreshSurface(SDL_Surface* s);
void GuiDispUpdateLayer(int, int);
// Pans /dev/fb0 so the display controller shows the new picture. 0 or -1.
int GuiPanDisplay();

// ---- The display driver's layer device /dev/disp ---------------------------
int GuiDispLayerInit();
void GuiDispLayerDeInit();
int __GuiDispLayerGetConfig(int fd, void* config);
int __GuiDispLayerSetConfig(int fd, const void* config);
