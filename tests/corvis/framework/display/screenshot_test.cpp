// Screenshots over framebuffer files of known pixels: the BMP layout, the
// conversion of 16, 24 and 32 bits a pixel with padded lines and offsets,
// and the shots that cannot be taken.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "board/sim_fb_state.h"
#include "display/gui_screenshot.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"
#include "support/text.h"

namespace {

namespace st = bb::board::sim;

// Writes a framebuffer of chosen pixels into a temporary board, takes screenshots of it and
// compares the resulting BMP bytes. Make has to run first in a test: it builds the board, stores
// the pixel file and creates the empty folder the shots go to. TakeOne then saves one shot and
// returns its bytes, from which Le32 picks header fields. The board, its geometry and the folder
// path are shared through the fixture, so later steps of a test act on what Make left there.
uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// A folder that cannot be opened gives an empty list, and names come in directory order, which is
// not sorted.
std::vector<std::string> Shots(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (struct dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    ::closedir(d);
  }
  return names;
}

// A board whose framebuffer has the given geometry and pixels; pixel(x, y)
// gives the bytes of each visible pixel.
class Shot : public ::testing::Test {
 protected:
  // The bytes pixel returns must match the geometry's pixel size, since their length also sets the
  // distance between neighbours in a line.
  void Make(st::FbGeometry g, const std::function<std::string(int x, int y)>& pixel) {
    bb::sim::BoardOptions o;
    o.fb = g;
    o.resources = false;
    board_ = std::make_unique<bb::sim::TempBoard>(o);
    // Read back from the board, so that FileBytes and lineBytes come from the loader even where a
    // test passed a line length of 0.
    g_ = st::LoadFb(board_->root());
    std::string raw(g_.FileBytes(), '\x77');  // what lies outside the picture must not show
    for (int y = 0; y < g_.height; ++y) {
      for (int x = 0; x < g_.width; ++x) {
        std::string p = pixel(x, y);
        // With lineBytes 2048, xoffset 16, yoffset 8 and 4-byte pixels, pixel (0, 0) lands at 8 *
        // 2048 + 16 * 4 = 16448.
        raw.replace(static_cast<size_t>(g_.yoffset + y) * g_.lineBytes + static_cast<size_t>(g_.xoffset + x) * p.size(),
                    p.size(), p);
      }
    }
    ASSERT_EQ(st::WriteFileAtomic(st::FbPixelsFile(board_->root()), raw), 0);
    folder_ = board_->board().Path("/mnt/mmc/SCREENSHOT");
    ASSERT_EQ(::mkdir(folder_.c_str(), 0755), 0);
  }
  // The one shot taken.
  std::string TakeOne() {
    // These checks do not stop the test; a missing file comes back as an empty string, which the
    // callers' size assertion then catches.
    EXPECT_EQ(SaveSreenToBMPFile(), 1);
    auto names = Shots(folder_);
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? "" : bbtest::ReadFile(folder_ + "/" + names[0]);
  }
  std::unique_ptr<bb::sim::TempBoard> board_;
  st::FbGeometry g_;
  std::string folder_;
};

TEST_F(Shot, A32BitScreenIsABottomUpBmpWithTransparencyInMagenta) {
  // Opaque pixels (B, G, R, 255) carry their position; the top-left
  // quarter is transparent (alpha 0).
  Make(st::FbGeometry{}, [](int x, int y) {
    // The explicit length 4 keeps the zero alpha byte, which would otherwise end the literal.
    if (x < 240 && y < 160) return std::string("\x10\x20\x30\x00", 4);
    return std::string{static_cast<char>(x & 0xff), static_cast<char>(y & 0xff), static_cast<char>(x >> 8), '\xff'};
  });
  std::string bmp = TakeOne();
  // 54 header bytes plus 480 * 320 * 3 = 460800 pixel bytes.
  ASSERT_EQ(bmp.size(), 460854u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(Le32(bmp, 2), 460854u);
  EXPECT_EQ(Le32(bmp, 10), 54u);
  EXPECT_EQ(Le32(bmp, 14), 40u);
  EXPECT_EQ(Le32(bmp, 18), 480u);
  // A positive height is what marks the rows as stored from the bottom up.
  EXPECT_EQ(Le32(bmp, 22), 320u);
  // The bit count is a 16-bit field, so the upper half of the word read here belongs to the next
  // field.
  EXPECT_EQ(Le32(bmp, 28) & 0xffff, 24u);
  EXPECT_EQ(Le32(bmp, 34), 460800u);
  auto at = [&](int x, int fileRow) { return bmp.substr(54 + fileRow * 1440 + x * 3, 3); };
  // The screen's last row is the file's first.
  EXPECT_EQ(at(300, 0), std::string("\x2c\x3f\x01", 3)) << "x 300 = 0x12c, y 319 = 0x13f";
  // Screen row 200 is file row 119; x 479 = 0x1df and y 200 = 0xc8 give the bytes df c8 01.
  EXPECT_EQ(at(479, 319 - 200), std::string("\xdf\xc8\x01", 3));
  EXPECT_EQ(at(0, 319), std::string("\xff\x00\xff", 3)) << "transparent: magenta";
  struct stat sb;
  auto names = Shots(folder_);
  ASSERT_EQ(::stat((folder_ + "/" + names[0]).c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0644u);
}

TEST_F(Shot, PaddedLinesOffsetsAndOtherPixelSizes) {
  struct Case {
    const char* what;
    st::FbGeometry g;
    std::string pixel;     // every visible pixel
    // For the 16-bit mix the pixel is 0x041f: red 0, green 32 of 63, blue 31 of 31, expected as ff
    // 82 00. The 32-bit case has alpha 0x80, which is not zero, so its colour is kept.
    std::string expected;  // blue, green, red in the file
  } cases[] = {
      {"16 bits: RGB565 red", {480, 320, 16, 0, 0, 0, 0, 0}, std::string("\x00\xf8", 2), std::string("\x00\x00\xff", 3)},
      {"16 bits: a mix", {480, 320, 16, 0, 0, 0, 0, 0}, std::string("\x1f\x04", 2), std::string("\xff\x82\x00", 3)},
      {"24 bits", {480, 320, 24, 0, 0, 0, 0, 0}, std::string("\x01\x02\x03", 3), std::string("\x01\x02\x03", 3)},
      {"32 bits, padded lines, at an offset", {480, 320, 32, 2048, 16, 8, 0, 0}, std::string("\x05\x06\x07\x80", 4),
       std::string("\x05\x06\x07", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make(c.g, [&](int, int) { return c.pixel; });
    std::string bmp = TakeOne();
    ASSERT_EQ(bmp.size(), 460854u);
    // Steps of 3 stay on pixel borders because a 1440-byte row needs no padding; a 0x77 read from
    // outside the picture would show here.
    for (size_t at = 54; at < bmp.size(); at += 3) {
      ASSERT_EQ(bmp.substr(at, 3), c.expected) << "at " << at;
    }
    // Make constructs the next board before its assignment drops the old one, so without this two
    // boards would exist at once.
    board_.reset();
  }
}

TEST_F(Shot, RowsArePaddedToFourBytes) {
  Make(st::FbGeometry{5, 3, 32, 0, 0, 0, 0, 0}, [](int, int) { return std::string("\x01\x02\x03\xff", 4); });
  std::string bmp = TakeOne();
  // Five pixels take 15 bytes, padded to 16, for three rows.
  ASSERT_EQ(bmp.size(), 54u + 3 * 16);
  EXPECT_EQ(Le32(bmp, 34), 48u);
  EXPECT_EQ(bmp.substr(54 + 15, 1), std::string(1, '\0'));
  EXPECT_EQ(bmp.substr(54 + 16, 3), std::string("\x01\x02\x03", 3));
}

TEST_F(Shot, TwoShotsInOneSecondKeepTwoFiles) {
  Make(st::FbGeometry{}, [](int, int) { return std::string("\x01\x02\x03\xff", 4); });
  EXPECT_EQ(SaveSreenToBMPFile(), 1);
  EXPECT_EQ(SaveSreenToBMPFile(), 1);
  auto names = Shots(folder_);
  // The count is the real check: a reused name would overwrite the first shot and leave one file.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0], names[1]);
  for (const auto& n : names) EXPECT_EQ(n.size(), std::string("20250101-000000-000.bmp").size()) << n;
}

TEST_F(Shot, ShotsThatCannotBeTakenLeaveNoFile) {
  bbtest::LogCapture log;
  Make(st::FbGeometry{}, [](int, int) { return std::string("\x01\x02\x03\xff", 4); });
  const std::string card = board_->board().Path("/mnt/mmc");

  // Succeeds only on an empty folder, so this has to come before any shot is taken.
  ASSERT_EQ(::rmdir(folder_.c_str()), 0);
  EXPECT_EQ(SaveSreenToBMPFile(), 0);
  EXPECT_TRUE(log.Has("[ScreenShot] /mnt/mmc/SCREENSHOT folder is not found.")) << log.Text();

  // A folder no file can be made in (the name taken by a file).
  ASSERT_EQ(st::WriteFileAtomic(folder_, "not a folder"), 0);
  EXPECT_EQ(SaveSreenToBMPFile(), 0);
  EXPECT_TRUE(log.Has("[ScreenShot] Can't create bmp file")) << log.Text();
  // The card still holds just the plain file, so nothing was written beside it.
  EXPECT_EQ(Shots(card), std::vector<std::string>{"SCREENSHOT"});

  // A pixel size the writer does not know.
  ASSERT_EQ(::unlink(folder_.c_str()), 0);
  ASSERT_EQ(::mkdir(folder_.c_str(), 0755), 0);
  // Only the pixel size changes; the pixel file stays as Make wrote it.
  st::FbGeometry eight = g_;
  eight.bpp = 8;
  ASSERT_EQ(st::SaveFb(board_->root(), eight), 0);
  EXPECT_EQ(SaveSreenToBMPFile(), 0);
  EXPECT_TRUE(log.Has("8 bits a pixel are not supported")) << log.Text();
  EXPECT_TRUE(Shots(folder_).empty());
}

}  // namespace
