// The thumbnail cache over a counting library and over the card's real
// thumbnail database: one fetch per path and slot, failures kept, the
// database opened at the first fetch, and copies cut to both pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "board/board.h"
#include "filedb/thumb_db.h"
#include "media/jpeg_nv21.h"
#include "sim/temp_board.h"
#include "thumb/thumb_cache.h"
#include "thumb/thumb_testing.h"

namespace {

// A library that counts its calls and fills each picture with the path's
// length; paths containing "missing" have none.
class CountingLibrary : public ::testing::Test {
 protected:
  // The three lambdas, open, fetch and close, capture this fixture, so the cache must let go of
  // them before the fixture is destroyed.
  void SetUp() override {
    corvis::testing::SetThumbLibrary({[this] {
                                        ++opens_;
                                        // A non-null address serves as the handle; the fetch and
                                        // close lambdas leave it unread.
                                        return reinterpret_cast<THUMB_FILE*>(&opens_);
                                      },
                                      [this](THUMB_FILE*, const char* path, THUMB_PICTURE* pic) {
                                        // Counted before the outcome is decided, so failed fetches
                                        // count as well.
                                        ++fetches_[path];
                                        // A test's own answer takes precedence over the "missing"
                                        // rule and may change the picture's fields.
                                        if (answer_) return answer_(pic);
                                        if (std::strstr(path, "missing") != nullptr) return 0;
                                        // The fill tells which path a slot holds:
                                        // "/mnt/mmc/INF/a.avi" has 18 characters, so its bytes are
                                        // 18. At three bytes a pixel, a 120 x 64 picture takes
                                        // 23040 bytes.
                                        std::memset(pic->pixels, static_cast<int>(std::strlen(path)),
                                                    static_cast<size_t>(pic->width) * pic->height * 3);
                                        return 1;
                                      },
                                      [this](THUMB_FILE*) { ++closes_; }});
  }
  void TearDown() override {
    // Released first, while the counting close is still installed and closes_ still exists.
    ThumbDeInit();
    corvis::testing::SetThumbLibrary({});
  }
  int Fetches() const {
    int n = 0;
    for (const auto& [path, count] : fetches_) n += count;
    return n;
  }

  int opens_ = 0, closes_ = 0;
  std::map<std::string, int> fetches_;
  std::function<int(THUMB_PICTURE*)> answer_;
};

TEST_F(CountingLibrary, FetchesEachPathOncePerSlotUntilCleared) {
  ThumbInit(6, 120, 64);
  EXPECT_EQ(opens_, 0) << "opened at the first fetch";
  EXPECT_EQ(GetThumbList(0, "/mnt/mmc/INF/a.avi"), kThumbLoaded);
  EXPECT_EQ(opens_, 1);
  EXPECT_EQ(GetThumbList(0, "/mnt/mmc/INF/a.avi"), kThumbLoaded);  // a redraw
  EXPECT_EQ(Fetches(), 1);
  EXPECT_EQ(GetThumbList(1, "/mnt/mmc/INF/a.avi"), kThumbLoaded);  // another slot
  EXPECT_EQ(GetThumbList(0, "/mnt/mmc/INF/bb.avi"), kThumbLoaded);  // another path
  // One fetch for the first lookup, none for the redraw, one for slot 1 and one for the new path
  // in slot 0. The slot is part of the key: the same path in two slots is fetched twice.
  EXPECT_EQ(Fetches(), 3);
  // Clearing forgets the pictures but keeps the library open: two more fetches make 5, while
  // opens_ stays 1 and closes_ 0.
  ThumbListClear();
  EXPECT_EQ(GetThumbList(0, "/mnt/mmc/INF/bb.avi"), kThumbLoaded);
  EXPECT_EQ(GetThumbList(1, "/mnt/mmc/INF/a.avi"), kThumbLoaded);
  EXPECT_EQ(Fetches(), 5);
  EXPECT_EQ(opens_, 1);
  EXPECT_EQ(closes_, 0);
  // TearDown calls this again, so a release with nothing held has to be accepted.
  ThumbDeInit();
  EXPECT_EQ(closes_, 1);
  // Once released, nothing is there.
  EXPECT_EQ(GetThumbList(0, "/mnt/mmc/INF/a.avi"), -1);
}

TEST_F(CountingLibrary, RefusesIndicesOutsideTheSlotsAndASecondInit) {
  EXPECT_EQ(GetThumbList(0, "/mnt/mmc/INF/a.avi"), -1);  // not initialised
  ThumbInit(2, 120, 64);
  ThumbInit(6, 10, 10);  // refused: the two slots of 120 x 64 stay
  EXPECT_EQ(GetThumbList(2, "/mnt/mmc/INF/a.avi"), -1);
  EXPECT_EQ(GetThumbList(-1, "/mnt/mmc/INF/a.avi"), -1);
  EXPECT_EQ(GetThumbList(1, nullptr), -1);
  // The refusals above come before the library is asked.
  EXPECT_EQ(Fetches(), 0);
  EXPECT_EQ(GetThumbList(1, "/mnt/mmc/INF/a.avi"), kThumbLoaded);
  // The frame buffer is larger than the picture in both directions, so the picture's own edge
  // shows.
  std::vector<char> fb(200 * 100 * 3, 0);
  CopyThumb2FB(fb.data(), 200, 100, 3, 0, 0, 1);
  // The last pixel of a 120 x 64 picture is (119, 63), at byte 3 * (63 * 200 + 119) = 38157. The
  // row below it must stay untouched.
  EXPECT_EQ(fb[3 * (63 * 200 + 119)], static_cast<char>(std::strlen("/mnt/mmc/INF/a.avi")));
  EXPECT_EQ(fb[3 * (64 * 200 + 119)], 0) << "the picture is still 120 x 64";
}

TEST_F(CountingLibrary, AFailedFetchIsKeptAsABlackFailedPicture) {
  ThumbInit(1, 120, 64);
  // Fills the slot with non-zero bytes first, so the black found below shows that a failure wipes
  // the earlier picture.
  EXPECT_EQ(GetThumbList(0, "/mnt/mmc/INF/a.avi"), kThumbLoaded);
  EXPECT_EQ(GetThumbList(0, "/mnt/mmc/INF/missing.avi"), kThumbFailed);
  EXPECT_EQ(GetThumbList(0, "/mnt/mmc/INF/missing.avi"), kThumbFailed);
  EXPECT_EQ(fetches_["/mnt/mmc/INF/missing.avi"], 1) << "not fetched again while it holds the slot";
  // The 0x55 fill tells black that was copied from bytes that were not written.
  std::vector<char> fb(120 * 64 * 4, 0x55);
  CopyThumb2FB(fb.data(), 120, 64, 4, 0, 0, 0);
  for (size_t i = 0; i < fb.size(); i += 4) {
    ASSERT_EQ(fb[i] | fb[i + 1] | fb[i + 2], 0) << i;
    ASSERT_EQ(fb[i + 3], 0x55) << "a fourth byte stays";
  }
}

TEST_F(CountingLibrary, AnAnswerForAnotherBufferOrSizeIsRefused) {
  ThumbInit(1, 120, 64);
  std::vector<uint8_t> elsewhere(240 * 128 * 3);
  // The first answer also checks the request itself: the slot's size and the two reserved fields.
  // The others report success but first change the size or point pixels at another buffer, and the
  // cache has to turn that success into a failure.
  const std::function<int(THUMB_PICTURE*)> answers[] = {
      [](THUMB_PICTURE* p) { return p->width == 120 && p->height == 64 && p->reserved0 == 0 && p->reserved2 == 1 ? 1 : 0; },
      [](THUMB_PICTURE* p) { return p->width = 240, p->height = 128, 1; },
      [&](THUMB_PICTURE* p) { return p->pixels = elsewhere.data(), 1; },
  };
  const int expected[] = {kThumbLoaded, kThumbFailed, kThumbFailed};
  for (int i = 0; i < 3; ++i) {
    answer_ = answers[i];
    // Without this, the result kept for the same path and slot would be returned and the new
    // answer would not run.
    ThumbListClear();
    EXPECT_EQ(GetThumbList(0, "/mnt/mmc/INF/a.avi"), expected[i]) << i;
  }
  // The next fetch is given the slot's own size again.
  answer_ = answers[0];
  ThumbListClear();
  EXPECT_EQ(GetThumbList(0, "/mnt/mmc/INF/a.avi"), kThumbLoaded);
}

TEST_F(CountingLibrary, CopiesAreCutToTheFrameBufferAndThePicture) {
  ThumbInit(1, 4, 2);
  answer_ = [](THUMB_PICTURE* p) {
    // The 24 bytes become 10 to 33, distinct and non-zero, so a 0 in the frame buffer means
    // nothing was written there.
    for (int i = 0; i < p->width * p->height * 3; ++i) p->pixels[i] = static_cast<uint8_t>(10 + i);
    return 1;
  };
  // The first byte a copy writes of picture pixel (x, y): the library's
  // third, blue.
  auto blue = [](int x, int y) { return 10 + 3 * (y * 4 + x) + 2; };
  ASSERT_EQ(GetThumbList(0, "/mnt/mmc/INF/a.avi"), kThumbLoaded);
  // A 3 x 3 frame buffer of 3-byte pixels with a guard after it.
  auto copy = [](int x, int y, int srcX = 0, int srcY = 0, int w = 4, int h = 2, bool crop = false, int bpp = 3) {
    // 27 bytes of frame buffer and 16 of guard.
    std::vector<char> fb(3 * 3 * 3 + 16, 0);
    if (crop) {
      CropThumb2FB(fb.data(), 3, 3, bpp, x, y, srcX, srcY, w, h, 0);
    } else {
      CopyThumb2FB(fb.data(), 3, 3, bpp, x, y, 0);
    }
    return fb;
  };
  auto at = [](const std::vector<char>& fb, int x, int y) { return static_cast<int>(fb[3 * (y * 3 + x)]); };
  std::vector<char> fb = copy(1, 2);  // overhangs right and bottom
  // Columns 1 and 2 of the last row take the first two picture pixels, whose blue bytes are 12 and
  // 15; the rest is cut off.
  EXPECT_EQ(at(fb, 1, 2), blue(0, 0));
  EXPECT_EQ(at(fb, 2, 2), blue(1, 0));
  EXPECT_EQ(at(fb, 0, 2), 0);
  for (size_t i = 27; i < fb.size(); ++i) EXPECT_EQ(fb[i], 0) << "past the frame buffer at " << i;
  fb = copy(-2, -1);  // overhangs left and top: pixel (2, 1) lands on (0, 0)
  // blue(2, 1) is 10 + 3 * (1 * 4 + 2) + 2 = 30. With two columns and one row cut off, two pixels
  // of a single row remain.
  EXPECT_EQ(at(fb, 0, 0), blue(2, 1));
  EXPECT_EQ(at(fb, 1, 0), blue(3, 1));
  EXPECT_EQ(at(fb, 2, 0), 0);
  EXPECT_EQ(at(fb, 0, 1), 0);
  // From (3, 1) a 5 x 5 crop finds one pixel in the 4 x 2 picture, so one is written.
  fb = copy(0, 0, 3, 1, 5, 5, true);  // a crop past the picture's edge
  EXPECT_EQ(at(fb, 0, 0), blue(3, 1));
  EXPECT_EQ(at(fb, 1, 0), 0);
  EXPECT_EQ(at(fb, 0, 1), 0);
  // A crop starting left of the picture keeps its offset: source column -1 leaves target column 0
  // empty and picture column 0 lands on 1.
  fb = copy(0, 0, -1, 0, 2, 1, true);
  EXPECT_EQ(at(fb, 1, 0), blue(0, 0));
  EXPECT_EQ(at(fb, 0, 0), 0);
  fb = copy(0, 0, 0, 0, 4, 2, false, 2);  // 2-byte pixels cannot take RGB
  for (char c : fb) EXPECT_EQ(c, 0);
  CopyThumb2FB(nullptr, 3, 3, 3, 0, 0, 0);
  // fb is still zero from the refused 2-byte copy, so the loop below would show a write from this
  // one.
  CopyThumb2FB(fb.data(), 3, 3, 3, 0, 0, 1);  // no such slot
  for (char c : fb) EXPECT_EQ(c, 0);
}

// The card's own database with two recordings' JPEGs.
std::vector<uint8_t> Jpeg(int w, int h, uint8_t luma, uint8_t v, uint8_t u) {
  bb::media::Nv21Image img;
  img.Resize(w, h);
  std::fill(img.data.begin(), img.data.begin() + w * h, luma);
  // NV21 keeps the w * h luma bytes first and then V, U pairs, so V is written before U. Swapping
  // them would exchange the red and blue pictures.
  for (size_t i = static_cast<size_t>(w) * h; i + 1 < img.data.size(); i += 2) img.data[i] = v, img.data[i + 1] = u;
  std::vector<uint8_t> out;
  EXPECT_TRUE(bb::media::EncodeJpeg(img.Frame(), w, h, 90, &out));
  return out;
}

TEST(ThumbDatabase, PicturesOfTheCardsRecordingsAtTheSlotSize) {
  bb::sim::BoardOptions options;
  options.cardMounted = true;
  bb::sim::TempBoard board(options);
  const auto red = Jpeg(320, 180, 82, 240, 90), blue = Jpeg(320, 180, 41, 110, 240);
  ASSERT_EQ(thumb_db_insert(0, "/mnt/mmc/INF/20261202_080503_INF_F.avi", 0, red.data(), red.size()), 0);
  ASSERT_EQ(thumb_db_insert(0, "/mnt/mmc/EVENT/20261202_080603_EVT_F.avi", 0, blue.data(), blue.size()), 0);
  // Closes the handles the inserts opened, so the cache has to open the stored database itself.
  thumb_db_close_all();

  ThumbInit(6, 120, 64);
  EXPECT_EQ(GetThumbList(0, "/mnt/mmc/INF/20261202_080503_INF_F.avi"), kThumbLoaded);
  EXPECT_EQ(GetThumbList(1, "/mnt/mmc/EVENT/20261202_080603_EVT_F.avi"), kThumbLoaded);
  // Nothing was inserted for this recording, so the real database's miss gives the failed state
  // too.
  EXPECT_EQ(GetThumbList(2, "/mnt/mmc/INF/20261202_090000_INF_F.avi"), kThumbFailed);
  std::vector<uint8_t> fb(480 * 320 * 4, 0);
  for (int slot = 0; slot < 3; ++slot) {
    // Slots start at x 0, 130 and 260, leaving ten empty columns between pictures 120 wide; rows
    // 10 to 73 are filled. The pixels read below at x 60, 190 and 320 lie in the middle of their
    // pictures.
    CopyThumb2FB(reinterpret_cast<char*>(fb.data()), 480, 320, 4, 130 * slot, 10, slot);
  }
  auto pixel = [&](int x, int y) { return &fb[4 * (static_cast<size_t>(y) * 480 + x)]; };
  // In the display's byte order: blue, green, red.
  EXPECT_GT(pixel(60, 40)[2], 180);  // red
  // Limits instead of exact values, because JPEG coding and the conversion to RGB shift the
  // colours a little.
  EXPECT_LT(pixel(60, 40)[0], 80);
  EXPECT_GT(pixel(190, 40)[0], 180);  // blue
  EXPECT_LT(pixel(190, 40)[2], 80);
  EXPECT_EQ(pixel(320, 40)[0] | pixel(320, 40)[1] | pixel(320, 40)[2], 0);  // none: black
  EXPECT_EQ(pixel(60, 74)[0], 0) << "64 rows high";
  EXPECT_EQ(pixel(120, 40)[0], 0) << "120 columns wide";
  // No fixture releases the cache here, so it is done while the board still exists.
  ThumbDeInit();
}

}  // namespace
