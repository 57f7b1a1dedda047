// Pushing finished areas to the display, and the display-layer device.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "board/board.h"
#include "board/board_fb.h"
#include "display/display_testing.h"
#include "display/gui_draw.h"
#include "display/gui_internal.h"
#include "shell/gui_log.h"

namespace {

// Empty unless set. Push is the only caller, so whole-surface pushes and GuiDispUpdateLayer are
// not reported.
std::function<void(UI_RECT)> g_pushObserver;
int g_dispFd = -1;

// The display driver's layer commands.
constexpr unsigned long kDispLayerSetConfig = 0x47;
constexpr unsigned long kDispLayerGetConfig = 0x48;

// Puts an area of the origin surface on the display: scanned out into the
// framebuffer (a simulated board's display; nothing on the device), then
// the pan that makes the controller show it.
void Show(int x, int y, int w, int h) {
  // Without an origin surface there is nothing to scan out, but the display is still panned.
  SDL_Surface* origin = GuiOriginSurface();
  if (origin != nullptr) {
    SDL_LockSurface(origin);
    bb::board::FbScanOut(origin->pixels, origin->pitch, origin->format->BytesPerPixel, x, y, w, h);
    SDL_UnlockSurface(origin);
  }
  GuiPanDisplay();
}

void Push(const char* nullMessage, const char* rectFunction, SDL_Surface* s, int x, int y, int w, int h, int copy) {
  if (s == nullptr) {
    GuiApiError("%s - Null surface\n", nullMessage);
    return;
  }
  // An area that ends exactly at the edge passes: x 400 with w 80 on a 480 wide surface.
  if (x + w > s->w || y + h > s->h) {
    GuiApiError("%s - Rect error. x:%d,y:%d,w:%d,h:%d\n", rectFunction, x, y, w, h);
    return;
  }
  SDL_UpdateRect(s, x, y, static_cast<Uint32>(w), static_cast<Uint32>(h));
  // The copy has to come before Show, which scans out the origin surface and never looks at s.
  if (copy > 0) GuiCopyToOrigin(s, x, y, w, h);
  if (g_pushObserver) {
    g_pushObserver(UI_RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                           static_cast<uint16_t>(h)});
  }
  Show(x, y, w, h);
}

// No rectangle test is needed, as the area is the surface's own size.
void WholeSurface(SDL_Surface* s, bool copy) {
  if (s == nullptr) {
    GuiApiError("%s - Null surface\n", copy ? "GuiUpdateSurface" : "GuiRefreshSurface");
    return;
  }
  SDL_Flip(s);
  if (copy) GuiCopyToOrigin(s, 0, 0, s->w, s->h);
  Show(0, 0, s->w, s->h);
}

}  // namespace

namespace corvis::testing {
void SetPushObserver(std::function<void(UI_RECT)> observer) { g_pushObserver = std::move(observer); }
}  // namespace corvis::testing

void GuiUpdateRect(SDL_Surface* s, UI_RECT r) {
  Push("GuiUpdateRect", "__GuiUpdateRect", s, r.x, r.y, r.width, r.height, 1);
}
// With copy 0 the surface serves for the bounds test and SDL's update; the picture shown comes
// from the origin surface.
void GuiRefreshRect(SDL_Surface* s, UI_RECT r) {
  Push("GuiUpdateRect", "__GuiUpdateRect", s, r.x, r.y, r.width, r.height, 0);
}
void GuiUpdateArea(SDL_Surface* s, int x, int y, int w, int h) {
  Push("GuiUpdateArea", "__GuiUpdateArea", s, x, y, w, h, 1);
}
void GuiRefreshArea(SDL_Surface* s, int x, int y, int w, int h) {
  Push("GuiUpdateArea", "__GuiUpdateArea", s, x, y, w, h, 0);
}
void GuiUpdateSurface(SDL_Surface* s) { WholeSurface(s, true); }
void GuiRefreshSurface(SDL_Surface* s) { WholeSurface(s, false); }

// Both arguments are ignored; the whole origin surface is shown again.
void GuiDispUpdateLayer(int, int) {
  SDL_Surface* origin = GuiOriginSurface();
  if (origin != nullptr) {
    Show(0, 0, origin->w, origin->h);
  } else {
    GuiPanDisplay();
  }
}

int GuiPanDisplay() {
  int fd = bb::board::FbOpen("/dev/fb0");
  if (fd < 0) {
    GuiPrint("/dev/fb0 open failed\n");
    return -1;
  }
  fb_var_screeninfo var;
  // The current settings are read first so that the pan hands them back unchanged except for the
  // reserved words. The window set there is the same for every push, however small its area.
  if (bb::board::FbGetVarInfo(fd, &var) != 0) {
    GuiPrint("Failed FBIOGET_VSCREENINF\n");
    bb::board::FbClose(fd);
    return -1;
  }
  // The pan window the board's framebuffer driver takes: x, y, w, h.
  var.reserved[0] = 0;
  var.reserved[1] = 0;
  var.reserved[2] = 480;
  var.reserved[3] = 320;
  int rc = 0;
  if (bb::board::FbPan(fd, var) != 0) {
    // ESHUTDOWN is not logged but still gives -1.
    if (errno != ESHUTDOWN) GuiPrint("Failed FBIOPAN_DISPLAY\n");
    rc = -1;
  }
  bb::board::FbClose(fd);
  return rc;
}

// Pair each successful call with GuiDispLayerDeInit, because a second open would overwrite the
// stored descriptor.
int GuiDispLayerInit() {
  g_dispFd = ::open(bb::board::Path("/dev/disp").c_str(), O_RDWR | O_CLOEXEC);
  if (g_dispFd < 0) {
    std::fprintf(stderr, "Can't open /dev/disp(%s)\n", std::strerror(errno));
    return -1;
  }
  return 0;
}

void GuiDispLayerDeInit() {
  if (g_dispFd >= 0) ::close(g_dispFd);
  // Back to -1, so a repeated call does not close a descriptor number that has since been reused.
  g_dispFd = -1;
}

int __GuiDispLayerGetConfig(int fd, void* config) {
  return bb::board::DispLayerCommand(fd, kDispLayerGetConfig, config);
}

// DispLayerCommand takes one non-const pointer for both directions, hence the cast.
int __GuiDispLayerSetConfig(int fd, const void* config) {
  return bb::board::DispLayerCommand(fd, kDispLayerSetConfig, const_cast<void*>(config));
}
