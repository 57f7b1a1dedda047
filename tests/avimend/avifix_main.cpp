// avifix: writes recordings for the benchmark and the fuzz seeds.
//
//   avifix cut <file> <MiB>   a sparse drive recording of about that size,
//                             cut in the middle of its last video chunk
//   avifix seeds <folder>     small closed, cut and odd recordings
#include <cstdio>
#include <cstdlib>
#include <string>

#include "avi_fixture.h"

using namespace avifix;

namespace {

int Cut(const std::string& file, int mib) {
  Layout l = WriteCutDrive(file, mib, true);
  std::printf("%s: %zu chunks, %lld bytes\n", file.c_str(), l.chunks.size(),
              static_cast<long long>(FileSize(file)));
  return 0;
}

int Seeds(const std::string& dir) {
  Spec base;
  base.frames = 6;
  base.fps = 10;
  base.gop = 3;
  base.videoMin = 8;
  base.videoMax = 40;
  struct Seed {
    const char* name;
    Spec spec;
    bool closed;
    int cutFromEnd;
  };
  Spec odd = base, three = base, h265 = base, extras = base, videoOnly = base;
  odd.oddSizes = true;
  three.videoHeaders = 3;
  h265.codec = Codec::H265;
  extras.hdrlJunk = extras.infoList = extras.topJunk = true;
  videoOnly.audio = videoOnly.userData = false;
  const Seed seeds[] = {{"closed.avi", base, true, 0},      {"closed-cut.avi", base, true, 200},
                        {"cut.avi", base, false, 17},       {"odd.avi", odd, false, 5},
                        {"three.avi", three, false, 30},    {"h265.avi", h265, false, 9},
                        {"extras.avi", extras, false, 3},   {"video-only.avi", videoOnly, false, 11}};
  for (const Seed& s : seeds) {
    std::string file = dir + "/" + s.name;
    Write(file, s.spec, s.closed ? Mode::Closed : Mode::Live);
    if (s.cutFromEnd) Resize(file, FileSize(file) - s.cutFromEnd);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  try {
    if (cmd == "cut" && argc == 4) return Cut(argv[2], std::atoi(argv[3]));
    if (cmd == "seeds" && argc == 3) return Seeds(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "avifix: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: avifix cut <file> <MiB> | avifix seeds <folder>\n");
  return 2;
}
