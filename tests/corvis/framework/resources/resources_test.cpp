// The resource tables and the generated resources a board gets: lookups,
// indices outside the tables, every picture at its size in a colour of its
// own, the font, and broken picture files.
#include <SDL/SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <thread>

#include "board/sim_state.h"
#include "corvis_test.h"
#include "display/gui_draw.h"
#include "resources/resource_tables.h"
#include "settings/settings.h"
#include "support/log_capture.h"
#include "support/text.h"

namespace {

using corvistest::DisplayTest;

// Looks up texts, picture paths, colours and font sizes by index, then loads the picture files
// through the GUI's own loader. The table tests build a TempBoard themselves, while the fixture
// tests use the board and surface that DisplayTest supplies. Texts depend on the language setting,
// so a test sets the language before it reads them. The two halves meet in the paths: what a
// lookup returns is compared with the resource map and is also what the broken-file test
// overwrites and loads.
TEST(ResourceTables, Lookups) {
  bb::sim::TempBoard board;
  ASSERT_EQ(SetLanguageTypeValue(1), 0);
  EXPECT_EQ(std::u16string(GetGuiStringByIndex(0)), u"Front");
  EXPECT_EQ(std::u16string(GetGuiStringByIndex(21)), u"Infomation") << "the device's spellings are kept";
  EXPECT_EQ(std::u16string(GetGuiStringByIndex(283)), u"Touch '+' sign.");
  ASSERT_EQ(SetLanguageTypeValue(0), 0);
  EXPECT_EQ(std::u16string(GetGuiStringByIndex(0)), u"전방");
  // Index 239 is inside the table but has an empty Korean text. It gives an empty string, not the
  // nullptr of an index outside the table.
  EXPECT_EQ(std::u16string(GetGuiStringByIndex(239)), u"");
  EXPECT_EQ(std::u16string(GetGuiStringByIndex(217)), u"위·변조탐지");
  ASSERT_EQ(SetLanguageTypeValue(2), 0);
  EXPECT_EQ(std::u16string(GetGuiStringByIndex(0)), u"전방") << "every language but English reads Korean";

  EXPECT_STREQ(GetGuiImgPathByIndex(312), "/mnt/blackbox/res/tavenor_wifi_no_lcd/img/popup_bg.png");
  EXPECT_STREQ(GetGuiImgPathByIndex(347), "/mnt/blackbox/upgrade/upgrade_bg.png");
  EXPECT_STREQ(GetGuiImgPathByIndex(0), "/mnt/blackbox/upgrade/touch_bg.png");
  EXPECT_STREQ(GetGuiImgPathByIndex(339), "/mnt/blackbox/res/tavenor_wifi_no_lcd/img/popup_ico_load08.png");
  // Same file name as index 339 but in the upgrade directory, so the whole path has to be
  // compared.
  EXPECT_STREQ(GetGuiImgPathByIndex(355), "/mnt/blackbox/upgrade/popup_ico_load08.png");

  UI_COLOR c;
  GetGuiRGBColorByIndex(&c, 14);
  EXPECT_EQ(c.red, 1);
  EXPECT_EQ(c.green, 2);
  EXPECT_EQ(c.blue, 3);
  GetGuiRGBColorByIndex(&c, 39);
  EXPECT_EQ(c.red << 16 | c.green << 8 | c.blue, 0x535558);

  // Sizes 14, 20 and 24 have indices 0, 2 and 3; the other sizes listed here share index 1.
  const std::map<int, int> fontIndex = {{12, 1}, {13, 1}, {14, 0}, {15, 1}, {18, 1}, {19, 1}, {20, 2},
                                        {21, 1}, {23, 1}, {24, 3}, {25, 1}, {30, 1}};
  for (auto [size, index] : fontIndex) EXPECT_EQ(GetFontIndex(size), index) << size;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GetFontIndex(GetFontSize(i)), i);
}

TEST(ResourceTables, IndicesOutsideTheTablesGiveNothing) {
  bb::sim::TempBoard board;
  bbtest::LogCapture log;
  EXPECT_EQ(GetGuiStringByIndex(-1), nullptr);
  // Null here differs from the empty text at 239: building a std::u16string from it would be
  // undefined, so a caller has to test the pointer first.
  EXPECT_EQ(GetGuiStringByIndex(290), nullptr);
  EXPECT_EQ(GetGuiImgPathByIndex(356), nullptr);
  EXPECT_EQ(GetGuiImgPathByIndex(-1), nullptr);
  SDL_Surface* s = corvistest::MemorySurface(1, 1);
  EXPECT_EQ(GetGuiColorByIndex(s, 45), 0u);
  SDL_FreeSurface(s);
  // Starting from nines shows that a bad index writes zeros; a struct left as it was would sum to
  // 36.
  UI_COLOR c = {9, 9, 9, 9};
  GetGuiRGBColorByIndex(&c, -3);
  EXPECT_EQ(c.red + c.green + c.blue + c.alpha, 0);
  // A bad font index still yields a usable size, unlike the null that strings and pictures give.
  EXPECT_EQ(GetFontSize(4), 16);
  for (const char* line : {"[Resource Error] Invalid string index:290", "[Resource Error] Invalid image index:356",
                           "[Resource Error] Invalid color index:45", "[Resource Error] Invalid font index:4"}) {
    EXPECT_TRUE(log.Has(line)) << line;
  }
}

TEST(ResourceTables, EachThreadWidensIntoItsOwnBuffer) {
  bb::sim::TempBoard board;
  ASSERT_EQ(SetLanguageTypeValue(1), 0);
  const char16_t* mine = GetGuiStringByIndex(26);
  std::u16string theirs;
  // The text is copied inside the thread, because a buffer owned by that thread must not be read
  // after it ends. With one buffer for both threads, mine would now read "No".
  std::thread([&] { theirs = GetGuiStringByIndex(27); }).join();
  EXPECT_EQ(std::u16string(mine), u"Yes") << "another thread's lookup left this one alone";
  EXPECT_EQ(theirs, u"No");
}

using GeneratedResources = DisplayTest;

TEST_F(GeneratedResources, EveryPictureIsOnTheBoardAtItsSizeInItsOwnColour) {
  const auto map = corvistest::ResourceMap();
  ASSERT_EQ(map.size(), 356u + 20u);
  std::map<std::string, uint32_t> colourOf;
  std::set<uint32_t> colours;
  for (const auto& e : map) {
    SCOPED_TRACE(e.path);
    if (e.index >= 0) {
      EXPECT_STREQ(GetGuiImgPathByIndex(e.index), e.path.c_str());
    }
    // A repeated path must carry the colour seen before. It then skips the rest, since inserting
    // its colour a second time would fail the uniqueness check.
    if (colourOf.count(e.path) != 0) {
      EXPECT_EQ(colourOf[e.path], e.colour) << "one file, one colour";
      continue;
    }
    colourOf[e.path] = e.colour;
    EXPECT_TRUE(colours.insert(e.colour).second) << "a colour of its own";
    EXPECT_NE(e.colour, 0x010203u) << "never the colour key";
    SDL_Surface* img = nullptr;
    GuiLoadImage(&img, e.path.c_str());
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->w, e.width);
    EXPECT_EQ(img->h, e.height);
    Uint8 r, g, b, a;
    // SDL_GetRGBA decodes through the surface's own format, so the comparison with 0xRRGGBB does
    // not depend on the channel order in memory.
    SDL_GetRGBA(corvistest::PixelRef(img, 1, 1), img->format, &r, &g, &b, &a);
    EXPECT_EQ(static_cast<uint32_t>(r << 16 | g << 8 | b), e.colour);
    EXPECT_EQ(a, 255);
    GuiFreeSurface(img);
  }
  // 376 entries name 359 files, so 17 entries repeat an earlier path.
  EXPECT_EQ(colourOf.size(), 339u + 20u);

  TTF_Font* font = GuiGetFont()[0];
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(TTF_GlyphIsProvided(font, u'전'));
  EXPECT_TRUE(TTF_GlyphIsProvided(font, u'W'));
  EXPECT_EQ(board().Node("/mnt/blackbox/bin/default_pointercal"), "65536 0 0 0 65536 0 65536 320 480");
}

TEST_F(GeneratedResources, BrokenPictureFilesAreLoggedAndSkipped) {
  const std::string good = bbtest::ReadFile(board().Path(GetGuiImgPathByIndex(312)));
  // A PNG header claiming 10000 x 10000 pixels: refused before decoding.
  std::string huge = good.substr(0, 24);
  // Bytes 16 to 23 of a PNG hold width and height, big-endian: 0x2710 is 10000. The length 8 is
  // passed because the leading zero byte would otherwise end the literal.
  huge.replace(16, 8, std::string("\x00\x00\x27\x10\x00\x00\x27\x10", 8));
  struct Case {
    const char* what;
    std::string content;
    const char* logged;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2), "IMG_Load: "},
      {"empty", "", "IMG_Load: "},
      {"10000 x 10000", huge + good.substr(24), "IMG_Load: picture too large (10000x10000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A capture per case keeps the "IMG_Load: " of one case from satisfying the next.
    bbtest::LogCapture log;
    ASSERT_EQ(bb::board::sim::WriteFileAtomic(board().Path(GetGuiImgPathByIndex(312)), c.content), 0);
    // The bogus pointer and the ones in size show that a failed load overwrites both outputs.
    SDL_Surface* img = reinterpret_cast<SDL_Surface*>(1);
    UI_RECT size = {1, 1, 1, 1};
    GuiLoadImageSize(&img, GetGuiImgPathByIndex(312), &size);
    EXPECT_EQ(img, nullptr);
    EXPECT_EQ(size.width, 0);
    EXPECT_TRUE(log.Has(c.logged)) << log.Text();
    EXPECT_TRUE(log.Has("(/mnt/blackbox/res/tavenor_wifi_no_lcd/img/popup_bg.png)")) << "the device path";
    // Drawing the null image returns 0, so a caller may go on after a failed load.
    EXPECT_EQ(GuiDrawImage(surface(), UI_RECT{0, 0, 480, 320}, img), 0);
  }
}

}  // namespace
