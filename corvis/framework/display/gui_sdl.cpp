/*
 * Brings up the display and takes it down again. SDLInit starts SDL, takes the screen surface,
 * lays a drawing surface of the same size and pixel format over a heap buffer, and hands the
 * screen to GuiSetOriginSurface, so that GuiCopyToOrigin can bring finished drawing onto it. The
 * results are kept in the file's globals, where null means not set up. SDLDestroy works from those
 * globals, so it also cleans up after a set-up that stopped half way. Fonts come last and are
 * optional: their failure is logged and SDLInit still returns 1.
 */
#include "display/gui_sdl.h"

#include <SDL/SDL_image.h>
#include <unistd.h>

#include <cstdlib>

#include "board/board.h"
#include "board/board_fb.h"
#include "display/gui_draw.h"
#include "mem/bb_mem.h"
#include "resources/resource_paths.h"
#include "resources/resource_tables.h"
#include "shell/gui_log.h"

namespace {

SDL_Surface* g_screen = nullptr;
// The pixels of g_surface. A surface made over existing memory does not own it, so this is freed
// separately, and only after g_surface has gone.
void* g_backBuffer = nullptr;
SDL_Surface* g_surface = nullptr;
TTF_Font* g_fonts[kGuiFontCount] = {};
bool g_ttf = false;

// The framebuffer's mode, for a video driver that reports no size (the
// simulated board's "dummy").
bool FramebufferMode(int* w, int* h, int* bpp) {
  int fd = bb::board::FbOpen("/dev/fb0");
  if (fd < 0) return false;
  fb_var_screeninfo var;
  // The result is kept rather than returned at once so that the descriptor is closed on failure
  // too. The outputs are written only on success.
  bool ok = bb::board::FbGetVarInfo(fd, &var) == 0;
  bb::board::FbClose(fd);
  if (!ok) return false;
  *w = static_cast<int>(var.xres);
  *h = static_cast<int>(var.yres);
  *bpp = static_cast<int>(var.bits_per_pixel);
  return true;
}

// Makes the surface opaque as a whole, with kGuiKeyColor as its transparent colour. The key is
// looked up for the surface itself, because a pixel value depends on the format. GuiSetColorKey
// also records the key for the whole program, so the last surface passed here decides what
// GuiColorKey returns.
void KeyAndAlpha(SDL_Surface* s) {
  GuiSetAlpha(s, 255);
  GuiSetColorKey(s, GetGuiColorByIndex(s, kGuiKeyColor));
}

// Opens the four fonts when the font file is there. Text drawn without
// them logs "Null font".
void OpenFonts() {
  if (TTF_Init() < 0) {
    GuiDebug(-1, "TTF_Init() Error : %s\n", TTF_GetError());
    return;
  }
  // Set as soon as the library is up, even if no font opens afterwards, so that SDLDestroy matches
  // this TTF_Init with a TTF_Quit.
  g_ttf = true;
  const std::string file = bb::board::Path(GUI_FONT_FILE);
  if (::access(file.c_str(), R_OK) != 0) {
    GuiDebug(0, "no font %s: text is not drawn\n", GUI_FONT_FILE);
    return;
  }
  // Each size is opened on its own: one that fails leaves its entry null and the others stay
  // usable.
  for (int i = 0; i < kGuiFontCount; ++i) {
    g_fonts[i] = TTF_OpenFont(file.c_str(), GetFontSize(i));
    if (g_fonts[i] == nullptr) GuiDebug(-1, "TTF_OpenFont(%s, %d) Error : %s\n", GUI_FONT_FILE, GetFontSize(i), TTF_GetError());
  }
}

// The format comes from the caller but the pitch is read from g_surface, so this has to run after
// the drawing surface is made for the pitch to be logged.
void LogFormat(const SDL_PixelFormat* f) {
  char name[64] = "";
  SDL_VideoDriverName(name, sizeof name);
  GuiDebug(3, "SDL video driver name        - %s\n", name);
  GuiDebug(3, "SDL video info palette       - 0x%x\n", f->palette != nullptr ? 1u : 0u);
  if (f->palette != nullptr) GuiDebug(3, "SDL video info ncolors       - 0x%x\n", f->palette->ncolors);
  GuiDebug(3, "SDL video info BitsPerPixel  - 0x%x\n", f->BitsPerPixel);
  GuiDebug(3, "SDL video info BytesPerPixel - 0x%x\n", f->BytesPerPixel);
  GuiDebug(3, "SDL video info Rloss         - 0x%x\n", f->Rloss);
  GuiDebug(3, "SDL video info Gloss         - 0x%x\n", f->Gloss);
  GuiDebug(3, "SDL video info Bloss         - 0x%x\n", f->Bloss);
  GuiDebug(3, "SDL video info Aloss         - 0x%x\n", f->Aloss);
  GuiDebug(3, "SDL video info Rshift        - 0x%x\n", f->Rshift);
  GuiDebug(3, "SDL video info Gshift        - 0x%x\n", f->Gshift);
  GuiDebug(3, "SDL video info Bshift        - 0x%x\n", f->Bshift);
  GuiDebug(3, "SDL video info Ashift        - 0x%x\n", f->Ashift);
  GuiDebug(3, "SDL video info Rmask         - 0x%x\n", f->Rmask);
  GuiDebug(3, "SDL video info Gmask         - 0x%x\n", f->Gmask);
  GuiDebug(3, "SDL video info Bmask         - 0x%x\n", f->Bmask);
  GuiDebug(3, "SDL video info Amask         - 0x%x\n", f->Amask);
  GuiDebug(3, "SDL video info colorkey      - 0x%x\n", f->colorkey);
  GuiDebug(3, "SDL video info alpha         - 0x%x\n", f->alpha);
  if (g_surface != nullptr) GuiDebug(3, "SDL video info pitch         - 0x%x\n", g_surface->pitch);
}

}  // namespace

SDL_Surface* GuiGetSurface() { return g_surface; }
// Hands out the table itself, not a copy. SDLDestroy closes the fonts and nulls the entries, so a
// font taken from it must not be used after that.
TTF_Font** GuiGetFont() { return g_fonts; }

int SDLInit() {
  // The board's video driver: the framebuffer console on the device, a
  // display in memory on a simulated board (scanned out into its /dev/fb0).
  ::setenv("SDL_VIDEODRIVER", bb::board::VideoDriver(), 1);
  ::setenv("SDL_FBDEV", bb::board::Path("/dev/fb0").c_str(), 1);
  ::setenv("SDL_NOMOUSE", "1", 1);

  // The macros give the versions of the headers built against, the functions those of the
  // libraries loaded at run time. Logging both shows a mismatch.
  SDL_version compiled;
  SDL_VERSION(&compiled);
  const SDL_version* linked = SDL_Linked_Version();
  SDL_version imgCompiled;
  SDL_IMAGE_VERSION(&imgCompiled);
  const SDL_version* imgLinked = IMG_Linked_Version();
  GuiDebug(0, "----------------------------------------\n");
  GuiDebug(0, " SDL Version\n");
  GuiDebug(0, "----------------------------------------\n");
  GuiDebug(0, "compile SDL version %d.%d.%d\n", compiled.major, compiled.minor, compiled.patch);
  GuiDebug(0, "linked\tSDL version %d.%d.%d\n", linked->major, linked->minor, linked->patch);
  GuiDebug(0, "compile SDL image version %d.%d.%d\n", imgCompiled.major, imgCompiled.minor, imgCompiled.patch);
  GuiDebug(0, "linked\tSDL image version %d.%d.%d\n", imgLinked->major, imgLinked->minor, imgLinked->patch);

  // Video only: SDL's timer subsystem runs a thread that wakes every
  // millisecond, and nothing here uses SDL's timers (the program's come from
  // the timer service).
  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    // Nothing has been set up yet, so this failure returns without SDLDestroy; the later ones all
    // go through it.
    GuiDebug(-1, "SDL_Init() Error : %s\n", SDL_GetError());
    return 0;
  }
  GuiDebug(0, "SDL_Init() OK\n");
  // IMG_Init returns the set of formats it has ready, not an error code, so the PNG bit itself is
  // tested.
  if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
    GuiDebug(-1, "IMG_Init() Error : %s\n", IMG_GetError());
    SDLDestroy();
    return 0;
  }
  GuiDebug(0, "IMG_Init() OK\n");

  SDL_ShowCursor(0);
  const SDL_VideoInfo* info = SDL_GetVideoInfo();
  GuiDebug(0, "SDL_HWSURFACE(Double Buffer) init.\n");
  int w = info->current_w, h = info->current_h, bpp = info->vfmt->BitsPerPixel;
  // One missing side is enough to take all three values from the framebuffer, the depth included,
  // so that size and depth belong to the same mode.
  if ((w <= 0 || h <= 0) && !FramebufferMode(&w, &h, &bpp)) {
    GuiDebug(-1, "SDL_SetVideoMode() Error : no mode size and no framebuffer\n");
    SDLDestroy();
    return 0;
  }
  g_screen = SDL_SetVideoMode(w, h, bpp, SDL_HWSURFACE | SDL_NOFRAME | SDL_FULLSCREEN);
  if (g_screen == nullptr) {
    GuiDebug(-1, "SDL_SetVideoMode() Error : %s\n", SDL_GetError());
    SDLDestroy();
    return 0;
  }
  KeyAndAlpha(g_screen);
  GuiDebug(0, "Video Info. w = %d, h = %d, pixel = %d\n", info->current_w, info->current_h, info->vfmt->BitsPerPixel);
  GuiDebug(0, "Surface Info. w = %d, h = %d, pixel = %d\n", g_screen->w, g_screen->h, g_screen->format->BitsPerPixel);

  const SDL_PixelFormat* f = g_screen->format;
  // Rows are packed without padding, so this pitch can differ from the screen's own. At 480 x 320
  // with 4 bytes a pixel it is 1920, and the buffer takes 614400 bytes.
  const int pitch = g_screen->w * f->BytesPerPixel;
  g_backBuffer = bbMemAlloc(static_cast<size_t>(pitch) * static_cast<size_t>(g_screen->h));
  if (g_backBuffer == nullptr) {
    GuiDebug(-1, "Back buffer allocate error: %d bytes\n", pitch * g_screen->h);
    SDLDestroy();
    return 0;
  }
  // With the screen's depth and masks, a pixel value means the same on both surfaces, which lets
  // GuiCopyToOrigin copy 4-byte pixels without converting them.
  g_surface = SDL_CreateRGBSurfaceFrom(g_backBuffer, g_screen->w, g_screen->h, f->BitsPerPixel, pitch, f->Rmask,
                                       f->Gmask, f->Bmask, f->Amask);
  if (g_surface == nullptr) {
    GuiDebug(-1, "CreateRGBSurface failed: %s\n", SDL_GetError());
    SDLDestroy();
    return 0;
  }
  KeyAndAlpha(g_surface);
  // Done once both surfaces exist; from here GuiCopyToOrigin reaches the screen.
  GuiSetOriginSurface(g_screen);
  OpenFonts();
  LogFormat(f);
  return 1;
}

// Releases whatever SDLInit got to, each item behind its own check. The order matters: fonts are
// closed before TTF_Quit, the origin is cleared before the screen is let go, and the drawing
// surface is freed before the buffer under it. Resetting each global makes a second call skip what
// is already released.
void SDLDestroy() {
  GuiDebug(0, "SDLDestroy Start.\n");
  for (TTF_Font*& font : g_fonts) {
    if (font != nullptr) TTF_CloseFont(font);
    font = nullptr;
  }
  if (g_ttf) TTF_Quit();
  g_ttf = false;
  GuiSetOriginSurface(nullptr);
  if (g_surface != nullptr) SDL_FreeSurface(g_surface);
  g_surface = nullptr;
  if (g_backBuffer != nullptr) bbMemFree(g_backBuffer);
  g_backBuffer = nullptr;
  if (g_screen != nullptr) SDL_FreeSurface(g_screen);  // SDL keeps the screen; this only lets go of it
  g_screen = nullptr;
  IMG_Quit();
  GuiDebug(0, "IMG_Quit\n");
  // Leaves SDL as it was, so the display can be set up again.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  GuiDebug(0, "SDLDestroy End.\n");
}
