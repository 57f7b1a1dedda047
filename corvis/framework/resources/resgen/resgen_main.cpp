// corvis_resgen: writes the resources the image table and the screens name,
// drawn by this project (nothing here comes from any product):
//   img/, upgrade/  every distinct PNG of images.def at its size: a flat
//                   colour of its own, a 1-px border and its index in digits
//                   in a corner, so a picture of the screen tells which file
//                   was drawn
//   wallpaper/      01.png to 20.png, full screen
//   font/font.ttf   a copy of the given TrueType font (Latin and Hangul)
//   bin/default_pointercal   the identity touch calibration
//   images.csv      path,index,colour,width,height per image (and wallpaper,
//                   index -1), for the tests
//
//   corvis_resgen OUT-DIR FONT.ttf
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "resources/resource_paths.h"
#include "sim/png_file.h"

namespace {

struct Image {
  int index;
  const char* folder;  // device folder
  const char* sub;     // folder of the generated tree
  const char* file;
  int width, height;
};
#define GUI_SUB_RES "img"
#define GUI_SUB_UPGRADE "upgrade"
const Image kImages[] = {
#define IMAGE(index, folder, file, width, height) {index, GUI_IMG_DIR_##folder, GUI_SUB_##folder, file, width, height},
#include "resources/images.def"
#undef IMAGE
};

// 3 x 5 digit glyphs, one row of three bits a line, top first.
const uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

struct Rgb {
  uint8_t r, g, b;
};

class Picture {
 public:
  Picture(int w, int h, Rgb fill) : w_(w), h_(h), px_(static_cast<size_t>(w) * h * 4) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Set(x, y, fill);
  }
  void Set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    uint8_t* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
  }
  void Border(Rgb c) {
    for (int x = 0; x < w_; ++x) Set(x, 0, c), Set(x, h_ - 1, c);
    for (int y = 0; y < h_; ++y) Set(0, y, c), Set(w_ - 1, y, c);
  }
  // The digits in the bottom-right corner inside the border, up to 20
  // pixels high; left out where they cannot fit.
  void Label(const std::string& digits, Rgb c) {
    const int n = static_cast<int>(digits.size());
    const int scale = std::min({(w_ - 6) / (n * 4 - 1), (h_ - 6) / 5, std::max(1, h_ / 15), 4});
    if (scale < 1) return;
    const int tw = (n * 4 - 1) * scale, th = 5 * scale;
    const int x0 = w_ - 3 - tw, y0 = h_ - 3 - th;
    for (int i = 0; i < n; ++i) {
      const uint8_t* glyph = kDigits[digits[i] - '0'];
      for (int gy = 0; gy < 5; ++gy)
        for (int gx = 0; gx < 3; ++gx) {
          if (!(glyph[gy] & (4 >> gx))) continue;
          for (int sy = 0; sy < scale; ++sy)
            for (int sx = 0; sx < scale; ++sx) Set(x0 + (i * 4 + gx) * scale + sx, y0 + gy * scale + sy, c);
        }
    }
  }
  bool Write(const std::string& path) const {
    std::string error;
    if (bb::sim::WritePng(path, w_, h_, 4, px_.data(), static_cast<size_t>(w_) * 4, 0444, &error) == 0) return true;
    std::fprintf(stderr, "corvis_resgen: %s\n", error.c_str());
    return false;
  }

 private:
  int w_, h_;
  std::vector<uint8_t> px_;
};

Rgb Contrast(Rgb c) {
  return c.r * 299 + c.g * 587 + c.b * 114 > 128000 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
}

// The k-th colour of a 7-level grid, without black, white and magenta (the
// colour that marks transparent pixels in pictures of the screen), visited
// with a stride so that neighbouring files differ clearly. None is the
// colour key #010203.
Rgb FileColour(int k) {
  static std::vector<Rgb> grid;
  if (grid.empty()) {
    const uint8_t levels[7] = {0, 42, 85, 127, 170, 212, 255};
    for (uint8_t r : levels)
      for (uint8_t g : levels)
        for (uint8_t b : levels) {
          bool black = r == 0 && g == 0 && b == 0, white = r == 255 && g == 255 && b == 255;
          bool magenta = r == 255 && g == 0 && b == 255;
          if (!black && !white && !magenta) grid.push_back({r, g, b});
        }
  }
  return grid[(static_cast<size_t>(k) * 97) % grid.size()];
}

Rgb WallpaperColour(int n) {
  // Around the colour wheel, one step a wallpaper.
  double h = n * 18.0 / 60.0, f = h - static_cast<int>(h);
  uint8_t v = 204, p = 82, q = static_cast<uint8_t>(204 - 122 * f), t = static_cast<uint8_t>(82 + 122 * f);
  switch (static_cast<int>(h) % 6) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
  }
}

std::string Hex(Rgb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
  return buf;
}

bool MakeDir(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST) return true;
  std::fprintf(stderr, "corvis_resgen: %s: %s\n", dir.c_str(), std::strerror(errno));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: corvis_resgen OUT-DIR FONT.ttf\n");
    return 2;
  }
  const std::string out = argv[1];
  for (const char* sub : {"", "/img", "/upgrade", "/wallpaper", "/font", "/bin"}) {
    if (!MakeDir(out + sub)) return 1;
  }

  struct File {
    Rgb colour;
    int width, height;
  };
  std::map<std::string, File> files;  // by device path
  std::string map = "path,index,colour,width,height\n";
  for (const Image& img : kImages) {
    const std::string path = std::string(img.folder) + img.file;
    auto it = files.find(path);
    if (it == files.end()) {
      File f{FileColour(static_cast<int>(files.size())), img.width, img.height};
      Picture pic(img.width, img.height, f.colour);
      pic.Border(Contrast(f.colour));
      pic.Label(std::to_string(img.index), Contrast(f.colour));
      if (!pic.Write(out + "/" + img.sub + "/" + img.file)) return 1;
      it = files.emplace(path, f).first;
    } else if (it->second.width != img.width || it->second.height != img.height) {
      std::fprintf(stderr, "corvis_resgen: image %d: %s has two sizes in images.def\n", img.index, path.c_str());
      return 1;
    }
    map += path + "," + std::to_string(img.index) + "," + Hex(it->second.colour) + "," + std::to_string(img.width) +
           "," + std::to_string(img.height) + "\n";
  }

  for (int n = 1; n <= 20; ++n) {
    char name[8];
    std::snprintf(name, sizeof name, "%02d", n);
    Rgb c = WallpaperColour(n);
    Picture pic(480, 320, c);
    pic.Border(Contrast(c));
    pic.Label(name, Contrast(c));
    if (!pic.Write(out + "/wallpaper/" + name + ".png")) return 1;
    map += std::string(GUI_WALLPAPER_DIR) + name + ".png,-1," + Hex(c) + ",480,320\n";
  }

  // Copied anew: the copy of an earlier run is read-only.
  namespace fs = std::filesystem;
  const std::string font = out + "/font/font.ttf";
  std::error_code ec;
  fs::remove(font, ec);
  if (fs::copy_file(argv[2], font, ec))
    fs::permissions(font, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, ec);
  if (ec) {
    std::fprintf(stderr, "corvis_resgen: %s -> %s: %s\n", argv[2], font.c_str(), ec.message().c_str());
    return 1;
  }
  // The nine numbers of the touch calibration file: x = raw x, y = raw y,
  // divisor 65536, for the panel's 320 x 480.
  FILE* cal = std::fopen((out + "/bin/default_pointercal").c_str(), "we");
  if (cal == nullptr || std::fputs("65536 0 0 0 65536 0 65536 320 480", cal) < 0 || std::fclose(cal) != 0) {
    std::fprintf(stderr, "corvis_resgen: default_pointercal: %s\n", std::strerror(errno));
    return 1;
  }
  // The map last: the build takes it as the sign that the tree is complete.
  FILE* f = std::fopen((out + "/images.csv").c_str(), "we");
  if (f == nullptr || std::fputs(map.c_str(), f) < 0 || std::fclose(f) != 0) {
    std::fprintf(stderr, "corvis_resgen: images.csv: %s\n", std::strerror(errno));
    return 1;
  }
  std::printf("corvis_resgen: %zu pictures, 20 wallpapers, font.ttf, default_pointercal in %s\n", files.size(),
              out.c_str());
  return 0;
}
