// Frame time of a full-screen redraw of the play list (DrawAll(0) and
// Update(), which decodes every picture from its PNG file, draws the texts
// and scans the screen out into the board's /dev/fb0), against the same
// window drawn from pictures decoded once, measured in the same run; and
// the play list's thumbnail view over the card's thumbnail database: a page
// redraw asks the thumbnail cache for its six tiles and draws them, and
// after the first redraw the cache fetches nothing.
//
//   corvis_bench [--frames N]
//
// Targets: the median frame under 16 ms with decoding, in both views, and
// no fetch on a page redraw after the first. Exits 1 on a miss.
#include <SDL/SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "builders/gui_player.h"
#include "builders/play_windows.h"
#include "display/display_testing.h"
#include "display/gui_sdl.h"
#include "filedb/thumb_db.h"
#include "media/jpeg_nv21.h"
#include "sim/temp_board.h"
#include "thumb/thumb_cache.h"
#include "thumb/thumb_testing.h"
#include "window/window_base.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Stats {
  double median = 0, p99 = 0;  // milliseconds
};

Stats Frames(int frames, const std::function<void()>& frame) {
  std::vector<double> ms;
  for (int i = 0; i < frames; ++i) {
    auto t0 = Clock::now();
    frame();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

SDL_Surface* Decode(const char* path) {
  SDL_Surface* loaded = IMG_Load(bb::board::Path(path).c_str());
  SDL_Surface* converted = loaded != nullptr ? SDL_DisplayFormatAlpha(loaded) : nullptr;
  SDL_FreeSurface(loaded);
  return converted;
}

// Six recordings on the card with a thumbnail each.
std::vector<std::string> SixRecordings() {
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) {
    bb::media::Nv21Image img;
    img.Resize(320, 180);
    std::fill(img.data.begin(), img.data.begin() + 320 * 180, static_cast<uint8_t>(40 + 30 * i));
    std::fill(img.data.begin() + 320 * 180, img.data.end(), static_cast<uint8_t>(100 + 10 * i));
    std::vector<uint8_t> jpeg;
    bb::media::EncodeJpeg(img.Frame(), 320, 180, 80, &jpeg);
    char path[96];
    std::snprintf(path, sizeof path, "/mnt/mmc/INF/20261202_08050%d_INF_F.avi", i);
    thumb_db_insert(0, path, 0, jpeg.data(), jpeg.size());
    paths.push_back(path);
  }
  thumb_db_close_all();
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 300;
  if (argc == 3 && std::strcmp(argv[1], "--frames") == 0) frames = std::max(10, std::atoi(argv[2]));
  bb::sim::BoardOptions options;
  options.cardMounted = true;
  bb::sim::TempBoard board(options);
  if (SDLInit() != 1) {
    std::fprintf(stderr, "corvis_bench: the display could not be set up\n");
    return 1;
  }
  GuiPlayerInit();
  GUI_PLAYER* player = GetGuiPlayer();
  player->totalNum = 10, player->currNum = 1, player->pageMax = 4;
  for (int r = 0; r < 6; ++r) std::snprintf(player->fileName[r], sizeof player->fileName[r], "20261202_08050%d_INF_F.avi", r);

  int decodes = 0;
  // Every picture from its file, as the window does.
  corvis::testing::SetImageDecoder([&](const char* path) {
    ++decodes;
    return Decode(path);
  });
  std::unique_ptr<CWindowBase> list(GuiComCreatePlayListWnd(GuiGetSurface(), GuiGetFont(), 0, 0, 480, 320, 0, 0, 1));
  auto redraw = [&] {
    list->DrawAll(0);
    list->Update();
  };
  Frames(10, redraw);
  decodes = 0;
  const Stats decoded = Frames(frames, redraw);
  const double perFrame = static_cast<double>(decodes) / frames;

  // The baseline: each picture decoded once and handed out again (the
  // window's free only drops the extra reference).
  std::map<std::string, SDL_Surface*> cache;
  corvis::testing::SetImageDecoder([&](const char* path) {
    SDL_Surface*& s = cache[path];
    if (s == nullptr) s = Decode(path);
    if (s != nullptr) ++s->refcount;
    return s;
  });
  Frames(10, redraw);
  const Stats cached = Frames(frames, redraw);

  // The thumbnail view: the cache over the real database, its fetches
  // counted.
  corvis::testing::SetImageDecoder([&](const char* path) { return Decode(path); });
  const std::vector<std::string> paths = SixRecordings();
  int fetches = 0;
  corvis::testing::SetThumbLibrary({nullptr,
                                    [&](THUMB_FILE* f, const char* path, THUMB_PICTURE* pic) {
                                      ++fetches;
                                      return thumb_file_fetch(f, path, pic);
                                    },
                                    nullptr});
  ThumbInit(6, 120, 64);
  player->listType = 1, player->pageMax = 6, player->totalNum = 6;
  std::unique_ptr<CWindowBase> tiles(GuiComCreatePlayListWnd(GuiGetSurface(), GuiGetFont(), 0, 0, 480, 320, 1, 0, 1));
  auto page = [&] {
    for (int t = 0; t < 6; ++t) player->thumbStatus[t] = GetThumbList(t, paths[t].c_str()) == kThumbLoaded ? 1 : 2;
    tiles->DrawAll(0);
    tiles->Update();
  };
  page();
  const int firstFetches = fetches;
  fetches = 0;
  const Stats thumbs = Frames(frames, page);
  const double fetchesPerRedraw = static_cast<double>(fetches) / frames;
  ThumbDeInit();
  corvis::testing::SetThumbLibrary({});
  corvis::testing::SetImageDecoder(nullptr);
  for (auto& [path, s] : cache) SDL_FreeSurface(s);

  std::printf("%-32s %9s %9s %9s %9s\n", "full-screen redraw (ms)", "median", "p99", "decodes", "fetches");
  std::printf("%-32s %9.3f %9.3f %9.1f %9s\n", "list view, pictures from files", decoded.median, decoded.p99, perFrame,
              "-");
  std::printf("%-32s %9.3f %9.3f %9.1f %9s\n", "list view, pictures decoded once", cached.median, cached.p99, 0.0, "-");
  std::printf("%-32s %9.3f %9.3f %9s %9.1f\n", "thumbnail view, page redraw", thumbs.median, thumbs.p99, "-",
              fetchesPerRedraw);
  std::printf("thumbnail fetches: first page %d, each redraw after it %.1f\n", firstFetches, fetchesPerRedraw);
  std::printf("ratio (files / decoded once): %.2f\n", decoded.median / cached.median);
  std::printf("ratio (thumbnail view / list view decoded once): %.2f\n", thumbs.median / cached.median);
  const bool ok = decoded.median < 16.0 && thumbs.median < 16.0 && firstFetches == 6 && fetches == 0;
  list.reset();
  tiles.reset();
  SDLDestroy();
  std::printf("corvis: median frame %.2f ms list, %.2f ms thumbnails (target < 16), files / decoded once %.2f, "
              "fetches per redraw after the first page %.1f (target 0): %s\n",
              decoded.median, thumbs.median, decoded.median / cached.median, fetchesPerRedraw, ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}
