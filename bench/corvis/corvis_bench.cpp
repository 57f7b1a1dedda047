// Frame time of a full-screen redraw of a 17-picture window (the play list
// in its list view: DrawAll(0) and Update(), which decodes every picture
// from its PNG file, draws the texts and scans the screen out into the
// board's /dev/fb0), against the same window drawn from pictures decoded
// once, measured in the same run.
//
//   corvis_bench [--frames N]
//
// Target: the median frame under 16 ms. Exits 1 on a miss.
#include <SDL/SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "board/board.h"
#include "display/display_testing.h"
#include "display/gui_sdl.h"
#include "sim/temp_board.h"
#include "window/window_base.h"

namespace {

using Clock = std::chrono::steady_clock;

QV_IMAGE Picture(int x, int y, int w, int h, int normal, int pressed) {
  QV_IMAGE r{};
  r.identifier = -1, r.x = x, r.y = y, r.width = w, r.height = h, r.event = -1;
  r.bgColorNormal = r.bgColorHighlight = r.bgColorPressed = -1;
  r.imageNormal = r.imageHighlight = normal, r.imagePressed = pressed;
  return r;
}

QV_BUTTON Button(int x, int y, int w, int h, int normal, int pressed, int textX, int textY, int textW, int textH,
                 int fontSize, int color, int string) {
  QV_BUTTON b{};
  b.identifier = -1, b.x = x, b.y = y, b.width = w, b.height = h, b.event = -1;
  b.bgColorNormal = b.bgColorHighlight = b.bgColorPressed = -1;
  b.imageX = x, b.imageY = y, b.imageNormal = b.imageHighlight = normal, b.imagePressed = pressed;
  b.textX = textX, b.textY = textY, b.textWidth = textW, b.textHeight = textH;
  b.valign = 1, b.halign = string >= 201 ? 1 : 0, b.fontSize = fontSize;
  b.textColorNormal = b.textColorHighlight = b.textColorPressed = color;
  b.stringNormal = b.stringHighlight = b.stringPressed = string;
  return b;
}

// The play list's pictures and texts: background, title bar, four rows,
// scroll track, five page controls and five source-type buttons.
void Fill(CWindowBase& w) {
  QV_IMAGE bg = Picture(0, 0, 480, 320, 38, 38);
  w.AddComponent(GUI_COMPONENT_IMAGE, &bg);
  QV_BUTTON title = Button(6, 4, 408, 33, 55, 55, 15, 4, 390, 33, 16, 25, 177);
  w.AddComponent(GUI_COMPONENT_BUTTON, &title);
  for (int y : {41, 93, 145, 197}) {
    QV_BUTTON row = Button(6, y, 397, 49, 56, 57, 13, y + 15, 340, 16, 16, 26, 241);
    w.AddComponent(GUI_COMPONENT_BUTTON, &row);
  }
  QV_IMAGE track = Picture(407, 40, 6, 206, 64, 64);
  w.AddComponent(GUI_COMPONENT_IMAGE, &track);
  const int controls[5][3] = {{0, 65, 43}, {46, 67, 48}, {98, 70, 48}, {150, 73, 48}, {202, 76, 48}};
  for (const auto& c : controls) {
    QV_IMAGE img = Picture(417, c[0], 60, c[2], c[1], c[1] + 1);
    w.AddComponent(GUI_COMPONENT_IMAGE, &img);
  }
  const int xs[5] = {4, 74, 142, 210, 278};
  for (int i = 0; i < 5; ++i) {
    QV_BUTTON type = Button(xs[i], 247, 70, 73, 79 + 2 * i, 80 + 2 * i, xs[i], 293, 70, 14, 14, 28, 201 + i);
    w.AddComponent(GUI_COMPONENT_BUTTON, &type);
  }
}

struct Stats {
  double median = 0, p99 = 0;  // milliseconds
};

Stats Frames(CWindowBase& w, int frames) {
  std::vector<double> ms;
  for (int i = 0; i < frames; ++i) {
    auto t0 = Clock::now();
    w.DrawAll(0);
    w.Update();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 300;
  if (argc == 3 && std::strcmp(argv[1], "--frames") == 0) frames = std::max(10, std::atoi(argv[2]));
  bb::sim::TempBoard board;
  if (SDLInit() != 1) {
    std::fprintf(stderr, "corvis_bench: the display could not be set up\n");
    return 1;
  }
  int decodes = 0;
  {
    CWindowBase window(1, "Play List", 0, 0, 480, 320, GuiGetSurface(), GuiGetFont());
    Fill(window);
    // Every picture from its file, as the window does.
    corvis::testing::SetImageDecoder([&](const char* path) {
      ++decodes;
      SDL_Surface* loaded = IMG_Load(bb::board::Path(path).c_str());
      SDL_Surface* converted = loaded != nullptr ? SDL_DisplayFormatAlpha(loaded) : nullptr;
      SDL_FreeSurface(loaded);
      return converted;
    });
    Frames(window, 10);
    decodes = 0;
    const Stats decoded = Frames(window, frames);
    const double perFrame = static_cast<double>(decodes) / frames;

    // The baseline: each picture decoded once and handed out again (the
    // window's free only drops the extra reference).
    std::map<std::string, SDL_Surface*> cache;
    corvis::testing::SetImageDecoder([&](const char* path) {
      SDL_Surface*& s = cache[path];
      if (s == nullptr) {
        SDL_Surface* loaded = IMG_Load(bb::board::Path(path).c_str());
        s = loaded != nullptr ? SDL_DisplayFormatAlpha(loaded) : nullptr;
        SDL_FreeSurface(loaded);
      }
      if (s != nullptr) ++s->refcount;
      return s;
    });
    Frames(window, 10);
    const Stats cached = Frames(window, frames);
    corvis::testing::SetImageDecoder(nullptr);
    for (auto& [path, s] : cache) SDL_FreeSurface(s);

    std::printf("%-28s %9s %9s %9s\n", "full-screen redraw (ms)", "median", "p99", "decodes");
    std::printf("%-28s %9.3f %9.3f %9.1f\n", "pictures from their files", decoded.median, decoded.p99, perFrame);
    std::printf("%-28s %9.3f %9.3f %9.1f\n", "pictures decoded once", cached.median, cached.p99, 0.0);
    std::printf("ratio (files / decoded once): %.2f\n", decoded.median / cached.median);
    const bool ok = decoded.median < 16.0;
    std::printf("target: median frame under 16 ms with decoding: %s\n", ok ? "met" : "MISSED");
    SDLDestroy();
    return ok ? 0 : 1;
  }
}
