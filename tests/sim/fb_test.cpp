// The simulated display: /dev/fb0 and its geometry through the seam, pans
// and scan-outs, the picture boardsim fb show and watch write, and the
// resources every board gets.
#include <SDL/SDL_image.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_fb.h"
#include "board/sim_fb_state.h"
#include "board/sim_state.h"
#include "resource_map.h"
#include "sim/fb_image.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/text.h"

namespace {

namespace st = bb::board::sim;
using bb::sim::BoardOptions;
using bb::sim::TempBoard;

// Counts entries whose name does not start with a dot, subdirectories included. A directory that
// cannot be opened counts as 0, so it shows up as a wrong number in the caller's check.
size_t FilesIn(const std::string& dir) {
  size_t n = 0;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (struct dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
  }
  return n;
}

// Every value differs from the plain case, so code that ignores the offset or the line length
// fails. A visible line needs 480 * 2 = 960 bytes, the offset adds 16, and the remaining 48 of the
// 1024 are padding.
BoardOptions OddGeometry() {
  BoardOptions o;
  o.fb.bpp = 16;
  o.fb.lineBytes = 1024;
  o.fb.xoffset = 8;
  o.fb.yoffset = 16;
  o.resources = false;
  return o;
}

TEST(SimFb, ABoardHasADisplayAndTheResources) {
  TempBoard board;
  struct stat sb;
  ASSERT_EQ(::stat(board->Path("/dev/fb0").c_str(), &sb), 0);
  EXPECT_EQ(sb.st_size, 480 * 320 * 4);
  EXPECT_TRUE(board->HasNode("/dev/disp"));
  EXPECT_EQ(st::FbPans(board.root()), 0u);
  EXPECT_EQ(FilesIn(board->Path("/mnt/blackbox/res/tavenor_wifi_no_lcd/img")), 326u);
  EXPECT_EQ(FilesIn(board->Path("/mnt/blackbox/upgrade")), 13u);
  EXPECT_EQ(FilesIn(board->Path("/mnt/blackbox/res/tavenor_wifi_no_lcd/wallpaper")), 20u);
  EXPECT_EQ(::access(board->Path("/mnt/blackbox/res/tavenor_wifi_no_lcd/font/font.ttf").c_str(), R_OK), 0);
  // The board's calibration file is its own: writing it leaves the build's.
  const std::string cal = board->Path("/mnt/blackbox/bin/default_pointercal");
  int fd = ::open(cal.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "1", 1), 1);
  ::close(fd);
  EXPECT_EQ(bbtest::ReadFile(corvistest::ResourceDir() + "/bin/default_pointercal"),
            "65536 0 0 0 65536 0 65536 320 480");

  // Leaving out the font must take away the font file only; the upgrade directory keeps its 13
  // files.
  BoardOptions noFont;
  noFont.font = false;
  TempBoard plain(noFont);
  EXPECT_NE(::access(plain->Path("/mnt/blackbox/res/tavenor_wifi_no_lcd/font/font.ttf").c_str(), F_OK), 0);
  EXPECT_EQ(FilesIn(plain->Path("/mnt/blackbox/upgrade")), 13u);

  // A depth of 8 bits is not supported, and the constructor reports that by throwing instead of
  // leaving a half-made board.
  BoardOptions eight;
  eight.fb.bpp = 8;
  std::string error;
  EXPECT_THROW(TempBoard bad(eight), std::runtime_error);
}

TEST(SimFb, TheSeamReportsTheGeometryAndCountsPans) {
  TempBoard board(OddGeometry());
  EXPECT_STREQ(bb::board::VideoDriver(), "dummy");
  int fd = bb::board::FbOpen("/dev/fb0");
  ASSERT_GE(fd, 0);
  fb_var_screeninfo var;
  fb_fix_screeninfo fix;
  ASSERT_EQ(bb::board::FbGetVarInfo(fd, &var), 0);
  ASSERT_EQ(bb::board::FbGetFixInfo(fd, &fix), 0);
  EXPECT_EQ(var.xres, 480u);
  EXPECT_EQ(var.yres, 320u);
  EXPECT_EQ(var.bits_per_pixel, 16u);
  EXPECT_EQ(var.xoffset, 8u);
  EXPECT_EQ(var.yoffset, 16u);
  // The virtual size is the visible size plus the offset: 480 + 8 = 488 and 320 + 16 = 336.
  EXPECT_EQ(var.xres_virtual, 488u);
  EXPECT_EQ(var.yres_virtual, 336u);
  // Sixteen bits are laid out as 5-6-5: blue in the low five bits, green in the next six, red from
  // bit 11.
  EXPECT_EQ(var.red.offset, 11u);
  EXPECT_EQ(var.green.length, 6u);
  EXPECT_EQ(fix.line_length, 1024u);
  // The memory size uses the full line length and the virtual height, padding and hidden rows
  // included.
  EXPECT_EQ(fix.smem_len, 1024u * 336);

  // The offset is the one already set, yet both calls count: the counter follows pans, not
  // movements.
  ASSERT_EQ(bb::board::FbPan(fd, var), 0);
  ASSERT_EQ(bb::board::FbPan(fd, var), 0);
  EXPECT_EQ(st::FbPans(board.root()), 2u);
  var.yoffset = 0;
  ASSERT_EQ(bb::board::FbPan(fd, var), 0);
  EXPECT_EQ(st::LoadFb(board.root()).yoffset, 0) << "a pan moves the visible picture";
  // Row offset 17 plus 320 visible rows would need 337, one more than the virtual height of 336.
  // The refused pan must not count either, so the counter stays at 3.
  var.yoffset = 17;
  EXPECT_EQ(bb::board::FbPan(fd, var), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(st::FbPans(board.root()), 3u);

  char config[64] = {};
  int disp = ::open(board->Path("/dev/disp").c_str(), O_RDWR);
  EXPECT_EQ(bb::board::DispLayerCommand(disp, 0x48, config), -1);
  EXPECT_EQ(errno, ENOTTY);
  ::close(disp);
  bb::board::FbClose(fd);
  EXPECT_EQ(bb::board::FbGetVarInfo(fd, &var), -1) << "a closed descriptor";
}

TEST(SimFb, AScanOutWritesTheRectangleIntoTheVisiblePicture) {
  TempBoard board(OddGeometry());
  // A 16-bit screen surface of 480 x 320, every pixel its row number.
  std::vector<uint16_t> screen(480 * 320);
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 480; ++x) screen[y * 480 + x] = static_cast<uint16_t>(y + 1);
  // The rectangle would reach 520 by 350 and is cut to the 480 by 320 screen, leaving 10 by 20
  // pixels. The 960 is the surface's line length in bytes and the 2 its bytes per pixel.
  ASSERT_EQ(bb::board::FbScanOut(screen.data(), 960, 2, 470, 300, 50, 50), 0) << "clipped at the edges";
  std::string raw;
  ASSERT_TRUE(st::ReadFile(st::FbPixelsFile(board.root()), &raw));
  // Turns a visible position into a file offset by adding the 16 hidden rows and 8 hidden columns,
  // then joins two bytes, low one first. Visible (0, 0) lies at 16 * 1024 + 16 = 16400.
  auto at = [&](int x, int y) {  // visible (x, y)
    size_t off = static_cast<size_t>(16 + y) * 1024 + static_cast<size_t>(8 + x) * 2;
    return static_cast<uint16_t>(static_cast<uint8_t>(raw[off]) | static_cast<uint8_t>(raw[off + 1]) << 8);
  };
  EXPECT_EQ(at(470, 300), 301);
  EXPECT_EQ(at(479, 319), 320);
  EXPECT_EQ(at(469, 300), 0);
  EXPECT_EQ(at(470, 299), 0);
  // The first byte that is not zero must be the rectangle's top left pixel, so nothing was written
  // before it. This works because the source pixels hold row + 1: the value there is 301, or
  // 0x012D, whose low byte comes first and is not 0.
  EXPECT_EQ(raw.find_first_not_of('\0'), static_cast<size_t>(16 + 300) * 1024 + (8 + 470) * 2);
  EXPECT_EQ(bb::board::FbScanOut(screen.data(), 1920, 4, 0, 0, 10, 10), -1) << "another pixel size";
  EXPECT_EQ(errno, EINVAL);
}

TEST(SimFb, ThePictureOfTheDisplay) {
  TempBoard board;
  // 32 bits: transparent pixels (alpha 0) show the video layer, and
  // magenta where it holds no video either.
  std::string raw(480 * 320 * 4, '\0');
  // Pixels are stored as blue, green, red, alpha. The explicit length of 4 is needed because a
  // string literal with a zero byte in it would otherwise be cut short there.
  raw.replace(0, 4, std::string("\x10\x20\x30\xff", 4));
  raw.replace(4, 4, std::string("\x10\x20\x30\x00", 4));
  ASSERT_EQ(st::WriteFileAtomic(st::FbPixelsFile(board.root()), raw), 0);
  std::string video(480 * 320 * 4, '\0');
  video.replace(0, 4, std::string("\x01\x02\x03\xff", 4));   // under the GUI's own pixel
  video.replace(8, 4, std::string("\x40\x50\x60\xff", 4));
  ASSERT_EQ(st::WriteFileAtomic(st::VideoLayerFile(board.root()), video), 0);
  const std::string png = board.root() + "/tmp/fb.png";
  auto r = bbtest::Run({bbtest::Program("boardsim"), "--root", board.root(), "fb", "show", png});
  ASSERT_EQ(r.code(), 0) << r.err;
  ASSERT_EQ(SDL_Init(0), 0);
  SDL_Surface* img = IMG_Load(png.c_str());
  ASSERT_NE(img, nullptr) << SDL_GetError();
  ASSERT_EQ(img->format->BytesPerPixel, 3);
  const uint8_t* p = static_cast<const uint8_t*>(img->pixels);
  // The four pixels are the GUI's own, magenta, video and magenta again, now in red, green, blue
  // order. The first shows that an opaque GUI pixel hides the video below it. Twelve bytes stay
  // within the first row, so row padding plays no part.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 12),
            std::string("\x30\x20\x10\xff\x00\xff\x60\x50\x40\xff\x00\xff", 12));
  SDL_FreeSurface(img);
  SDL_Quit();

  // 16 bits at an offset.
  TempBoard odd(OddGeometry());
  std::string raw16(1024 * 336, '\0');
  // The bytes form the pixels 0xF800, full red, and 0x041F, which has green 32 of 63 and full
  // blue. Widened to eight bits, that green becomes 0x82. The zero pixel after them must come out
  // black, not magenta, as this format has no alpha.
  raw16.replace(16 * 1024 + 8 * 2, 4, std::string("\x00\xf8\x1f\x04", 4));
  ASSERT_EQ(st::WriteFileAtomic(st::FbPixelsFile(odd.root()), raw16), 0);
  bb::sim::FbPicture pic;
  std::string error;
  ASSERT_TRUE(bb::sim::ReadFbPicture(odd.root(), &pic, &error)) << error;
  EXPECT_EQ(pic.At(0, 0), 0xFF0000u);
  EXPECT_EQ(pic.At(1, 0), 0x0082FFu);
  EXPECT_EQ(pic.At(2, 0), 0x000000u);
}

TEST(SimFb, WatchRewritesThePictureAfterEveryPan) {
  TempBoard board;
  const std::string png = board.root() + "/tmp/live.png";
  int out = ::open((board.root() + "/tmp/watch.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = bbtest::Start({bbtest::Program("boardsim"), "--root", board.root(), "fb", "watch", png}, {}, out, out);
  ::close(out);
  ASSERT_GT(pid, 0);
  // Watch writes a first picture without waiting for a pan; it serves as the baseline for the
  // comparisons below.
  ASSERT_TRUE(bbtest::WaitFor([&] { return ::access(png.c_str(), F_OK) == 0; }, 10000));
  const std::string first = bbtest::ReadFile(png);

  std::string raw(480 * 320 * 4, '\xff');
  ASSERT_EQ(st::WriteFileAtomic(st::FbPixelsFile(board.root()), raw), 0);
  EXPECT_EQ(bbtest::ReadFile(png), first) << "no pan, no new picture";
  int fd = bb::board::FbOpen("/dev/fb0");
  fb_var_screeninfo var;
  ASSERT_EQ(bb::board::FbGetVarInfo(fd, &var), 0);
  // The offset does not change, so it is the pan itself that makes watch draw again.
  ASSERT_EQ(bb::board::FbPan(fd, var), 0);
  bb::board::FbClose(fd);
  EXPECT_TRUE(bbtest::WaitFor([&] { return bbtest::ReadFile(png) != first; }, 10000));

  // A new picture on the video layer, under transparent GUI pixels.
  ASSERT_EQ(st::WriteFileAtomic(st::FbPixelsFile(board.root()), std::string(480 * 320 * 4, '\0')), 0);
  // The descriptor is opened inside the call and kept in fd, so that it can be closed on the next
  // line.
  ASSERT_EQ(bb::board::FbPan(fd = bb::board::FbOpen("/dev/fb0"), var), 0);
  bb::board::FbClose(fd);
  ASSERT_TRUE(bbtest::WaitFor([&] { return bbtest::ReadFile(png) != first; }, 10000));
  const std::string transparent = bbtest::ReadFile(png);
  bb::board::VideoLayer layer;
  ASSERT_EQ(bb::board::VideoLayerMap(&layer), 0);
  EXPECT_EQ(layer.width, 480);
  // The fill gives each pixel an alpha of 0x80 as well, which is not 0, so the layer counts as
  // holding video. The test makes no pan after this write.
  std::memset(layer.pixels, 0x80, layer.length);
  bb::board::VideoLayerUnmap(&layer);
  EXPECT_TRUE(bbtest::WaitFor([&] { return bbtest::ReadFile(png) != transparent; }, 10000));

  ::kill(pid, SIGTERM);
  int status = bbtest::Wait(pid, 10000);
  // Watch must leave through a normal exit with code 0 after SIGTERM, not be killed by it.
  // WEXITSTATUS has a meaning only when WIFEXITED is true, hence the order.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
