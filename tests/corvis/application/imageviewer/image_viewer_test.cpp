// The image viewer over pictures made here on the card's top folder: what
// is listed (the first dot, 50 at most, names too long for a path), paging
// by the halves of the screen, "No Image!", a scan at every entry, and the
// files that are not decoded: broken, claiming a huge size, too large, or
// not a picture at all.
#include <SDL/SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "application/screen_fixture.h"
#include "display/display_testing.h"
#include "imageviewer/image_limits.h"
#include "imageviewer/image_viewer.h"
#include "media/jpeg_nv21.h"
#include "sim/png_file.h"
#include "support/text.h"

namespace {

// A PNG of one colour.
void Png(const std::string& file, int w, int h, uint32_t rgb) {
  // Three bytes a pixel, red first, without padding between the rows.
  std::vector<uint8_t> rows(static_cast<size_t>(w * h * 3));
  for (size_t i = 0; i < rows.size(); i += 3) {
    rows[i] = static_cast<uint8_t>(rgb >> 16), rows[i + 1] = static_cast<uint8_t>(rgb >> 8);
    rows[i + 2] = static_cast<uint8_t>(rgb);
  }
  std::string error;
  ASSERT_EQ(bb::sim::WritePng(file, w, h, 3, rows.data(), static_cast<size_t>(w * 3), 0644, &error), 0) << error;
}

void Jpeg(const std::string& file, int w, int h) {
  bb::media::Nv21Image grey;
  grey.Resize(w, h);
  // The value 128 throughout gives mid grey: in the colour plane it stands for no colour.
  std::fill(grey.data.begin(), grey.data.end(), 128);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(bb::media::EncodeJpeg(grey.Frame(), w, h, 90, &bytes));
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

void Bmp(const std::string& file, int w, int h, uint32_t rgb) {
  SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xff0000, 0xff00, 0xff, 0);
  SDL_FillRect(s, nullptr, rgb);
  ASSERT_EQ(SDL_SaveBMP(s, file.c_str()), 0);
  SDL_FreeSurface(s);
}

void Text(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// The file's bytes with its header's size fields set to w x h.
void Claim(const std::string& file, uint32_t w, uint32_t h) {
  // Opening for reading and writing keeps the rest of the file. In a PNG the width starts at byte
  // 16, after the 8-byte signature and the length and type of the first chunk; the height follows,
  // both with the high byte first. 5000 is written as 00 00 13 88.
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  const uint8_t be[8] = {static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 8),
                         static_cast<uint8_t>(w),       static_cast<uint8_t>(h >> 24), static_cast<uint8_t>(h >> 16),
                         static_cast<uint8_t>(h >> 8),  static_cast<uint8_t>(h)};
  f.seekp(16);
  f.write(reinterpret_cast<const char*>(be), 8);
}

// Pictures are written to the host folder behind the card's top, and the viewer finds them when
// its screen is entered. A test that changes the files must therefore leave the screen and enter
// it again before the viewer can know of them.
class ImageViewerTest : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    ::setenv("BB_DEBUG_IMAGEVIEWER", "0", 1);
    ScreenTest::SetUp();
    corvis::testing::SetTextObserver([this](const corvis::testing::TextDraw& d) { texts_.push_back(d.text); });
  }
  void TearDown() override {
    corvis::testing::SetTextObserver(nullptr);
    ScreenTest::TearDown();
  }
  std::string Card(const std::string& name) { return board().Path("/mnt/mmc/" + name); }
  CImageViewer* Viewer() { return App<CImageViewer>(GUI_APP_IMAGE_VIEWER); }
  // Names come without the card's path and sorted, because a folder is read in no fixed order.
  std::vector<std::string> Listed() {
    std::vector<std::string> names;
    for (const std::string& p : Viewer()->Paths()) names.push_back(p.substr(std::strlen("/mnt/mmc/")));
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::string> texts_;
};

TEST_F(ImageViewerTest, ThePicturesAtTheCardsTopAreListedByTheirFirstDot) {
  Png(Card("a.png"), 8, 8, 0xff0000);
  Jpeg(Card("UPPER.JPG"), 16, 16);
  Bmp(Card("c.bmp"), 8, 8, 0x00ff00);
  Png(Card("two.dots.png"), 8, 8, 0xff0000);
  Png(Card(".hidden.png"), 8, 8, 0xff0000);
  Text(Card("notes.txt"), "x");
  Text(Card("README"), "x");
  ASSERT_EQ(::mkdir(Card("FOLDER.png").c_str(), 0755), 0);
  // 250 characters: past the 64 bytes of a path.
  Text(Card(std::string(246, 'n') + ".png"), "x");
  SetAppID(GUI_APP_IMAGE_VIEWER);
  // Capitals sort before small letters. UPPER.JPG shows that the case of the extension does not
  // matter; two.dots.png is missing because what follows its first dot is "dots.png".
  EXPECT_EQ(Listed(), (std::vector<std::string>{"UPPER.JPG", "a.png", "c.bmp"}));
  for (const char* line : {"no image file. /mnt/mmc/two.dots.png file skip\n", "/mnt/mmc/.hidden.png subfolder skip\n",
                           "/mnt/mmc/FOLDER.png subfolder skip\n", "no externsion. /mnt/mmc/README file skip\n",
                           "no image file. /mnt/mmc/notes.txt file skip\n", "path too long. /mnt/mmc/nnnnnnnn"}) {
    EXPECT_TRUE(log_.Has(line)) << line;
  }
  EXPECT_TRUE(texts_.size() >= 2 && texts_[0] == "Image Scan..." && texts_[1] == Viewer()->Paths()[0]);
}

TEST_F(ImageViewerTest, FiftyAtMostAndAfreshAtEachEntry) {
  for (int i = 0; i < 60; ++i) Png(Card("p" + std::to_string(i) + ".png"), 4, 4, 0x0000ff);
  SetAppID(GUI_APP_IMAGE_VIEWER);
  EXPECT_EQ(Viewer()->Paths().size(), 50u);
  EXPECT_TRUE(log_.Has("m_imageTotal:50\n"));
  SetAppID(GUI_APP_NOTIFICATION, 1);
  EXPECT_TRUE(Viewer()->Paths().empty()) << "freed when left";
  // The old files go away while another screen is up. Any of their names in the list below would
  // come from the earlier scan.
  for (int i = 0; i < 60; ++i) ::unlink(Card("p" + std::to_string(i) + ".png").c_str());
  Png(Card("new.png"), 4, 4, 0x0000ff);
  SetAppID(GUI_APP_IMAGE_VIEWER);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"new.png"}));
}

TEST_F(ImageViewerTest, TheHalvesOfTheScreenPageBackAndForth) {
  for (const char* name : {"a.png", "b.png", "c.png"}) Png(Card(name), 40, 30, 0xff0000);
  SetAppID(GUI_APP_IMAGE_VIEWER);
  const int n = static_cast<int>(Viewer()->Paths().size());
  ASSERT_EQ(n, 3);
  // The point lies within a picture of 40 by 30 drawn from the top left corner.
  EXPECT_EQ(Screen().At(20, 15), 0xff0000u) << "the first shown";
  struct Step {
    int x, index;
  };
  // From x 241 to 480 a touch goes forward, from 0 to 240 back, and beyond either end it does
  // nothing. The index runs 0, 1, 2, stays 2, wraps to 0, wraps back to 2, then 1, and stays 1.
  for (Step s : {Step{241, 1}, Step{480, 2}, Step{481, 2}, Step{241, 0}, Step{240, 2}, Step{0, 1}, Step{-1, 1}}) {
    Tap(s.x, 100);
    EXPECT_EQ(Viewer()->Index(), s.index) << "x " << s.x;
  }
}

TEST_F(ImageViewerTest, OneOrNoPictureTouchesChangeNothing) {
  SetAppID(GUI_APP_IMAGE_VIEWER);
  EXPECT_EQ(texts_.back(), "No Image!");
  Tap(300, 100);
  EXPECT_FALSE(log_.Has("load["));
  Png(Card("only.png"), 4, 4, 0xff0000);
  SetAppID(GUI_APP_NOTIFICATION, 1);
  SetAppID(GUI_APP_IMAGE_VIEWER);
  Tap(300, 100);
  Tap(100, 100);
  // The one load is that of the entry. Paging from a single picture would lead back to itself, so
  // the two touches must not load it again.
  EXPECT_EQ(log_.Count("load["), 1u);
}

TEST_F(ImageViewerTest, WhatCannotBeADecentPictureIsNotDecodedAndItsPathStays) {
  struct Case {
    const char* name;
    void (*make)(const std::string& file);
    const char* why;
  };
  // The cases fail at different stages. The truncated file keeps a sound header of 64 by 64 and is
  // within the limits, so no reason is expected in the log. The big one is a good 8 by 8 picture
  // stretched with zeros to 17 << 20 = 17825792 bytes, so its length alone rules it out.
  const Case cases[] = {
      {"truncated.png", [](const std::string& f) { Png(f, 64, 64, 0xff0000), ::truncate(f.c_str(), 60); }, nullptr},
      {"huge.png", [](const std::string& f) { Png(f, 8, 8, 0xff0000), Claim(f, 5000, 5000); },
       "picture of 5000x5000 pixels"},
      {"big.png", [](const std::string& f) { Png(f, 8, 8, 0xff0000), ::truncate(f.c_str(), 17 << 20); },
       "file of 17825792 bytes, more than 16777216"},
      {"text.png", [](const std::string& f) { Text(f, "not a picture\n"); }, "not a PNG, JPEG or BMP picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(Card(c.name));
    SetAppID(GUI_APP_IMAGE_VIEWER);
    ASSERT_EQ(Viewer()->Paths().size(), 1u);
    EXPECT_EQ(texts_.back(), std::string("/mnt/mmc/") + c.name) << "the path stays shown";
    // Had any of the red pictures been drawn, this point would be red.
    EXPECT_NE(Screen().At(2, 2), 0xff0000u) << "nothing drawn";
    if (c.why != nullptr) {
      EXPECT_TRUE(log_.Has(std::string("not shown: ") + c.why)) << log_.Text();
    }
    // Leaving and removing the file lets the next case start with a fresh scan that finds one
    // picture.
    SetAppID(GUI_APP_NOTIFICATION, 1);
    ::unlink(Card(c.name).c_str());
  }
}

TEST(ImageHeaderTest, TheSizeEachKindOfPictureClaims) {
  // The board serves as a temporary folder here; no screen is involved.
  bb::sim::TempBoard board;
  const std::string dir = board.root() + "/tmp/";
  Png(dir + "p.png", 12, 7, 0);
  Jpeg(dir + "j.jpg", 20, 14);
  Bmp(dir + "b.bmp", 9, 5, 0);
  // A JPEG whose frame comes after a comment segment.
  {
    std::string j = bbtest::ReadFile(dir + "j.jpg");
    // A comment segment: its marker, then a length of 6 that counts its own two bytes and the four
    // of "note". The string's size is given because it contains a zero byte. Placed right after
    // the two opening bytes, it makes the reader step over a segment by its length.
    const std::string comment = std::string("\xFF\xFE\x00\x06", 4) + "note";
    std::ofstream(dir + "c.jpg", std::ios::binary) << j.substr(0, 2) + comment + j.substr(2);
    // Four bytes hold the opening marker and the start of the next segment, so the data ends
    // before any size is found.
    std::ofstream(dir + "cut.jpg", std::ios::binary) << j.substr(0, 4);
  }
  struct Case {
    const char* file;
    bool ok;
    uint32_t w, h;
  };
  for (const Case& c : {Case{"p.png", true, 12, 7}, Case{"j.jpg", true, 20, 14}, Case{"c.jpg", true, 20, 14},
                        Case{"b.bmp", true, 9, 5}, Case{"cut.jpg", false, 0, 0}}) {
    // Both start at 0, so the failing case also shows that no half-read size is left behind. Width
    // and height differ in each picture, which would reveal a swap.
    uint32_t w = 0, h = 0;
    EXPECT_EQ(ImageHeaderSize(dir + c.file, &w, &h), c.ok) << c.file;
    EXPECT_EQ(w, c.w) << c.file;
    EXPECT_EQ(h, c.h) << c.file;
  }
}

}  // namespace
