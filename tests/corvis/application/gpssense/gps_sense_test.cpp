// The GPS sensitivity page over GPS test records (message 2115) read back
// from the framebuffer: nothing before the first record, the bars of the
// fifteen strongest satellites in their colours, counts outside 0-30, the
// texts, the Cold Start button's edges, the key, and the layout cycle over
// the live picture.
#include <cstring>

#include "application/screen_fixture.h"
#include "display/display_testing.h"
#include "gpssense/gps_sense.h"

namespace {

using screentest::Request;

constexpr uint32_t kRed = 0xff0000, kOrange = 0xffa500, kYellow = 0xffff00, kGreen = 0x00ff00, kBlue = 0x0000ff;

// Texts and screen pushes are recorded by observers, and the bars are read back from the
// framebuffer. Record forgets the earlier texts before it sends, so Drew answers for what was
// drawn since the latest record.
class GpsSenseTest : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    corvis::testing::SetTextObserver([this](const corvis::testing::TextDraw& d) { texts_.push_back(d.text); });
    corvis::testing::SetPushObserver([this](UI_RECT) { ++pushes_; });
  }
  void TearDown() override {
    corvis::testing::SetTextObserver(nullptr);
    corvis::testing::SetPushObserver(nullptr);
    ScreenTest::TearDown();
  }
  void Record(const GPS_SENSITIVITY& g) {
    // As with the status record, the struct goes out as 32-bit words, so its size must stay a
    // multiple of four.
    std::vector<int32_t> words(sizeof g / 4);
    std::memcpy(words.data(), &g, sizeof g);
    texts_.clear();
    Send(2115, words);
  }
  void Enter(int rearCameras = 0) {
    // Another screen is shown first, so that the rear camera count is known before the page is
    // entered and the entry is a real change of screen.
    SetAppID(GUI_APP_NOTIFICATION, 1);
    CORVAD_INFO a = {};
    a.rearNum = static_cast<uint8_t>(rearCameras);
    std::vector<int32_t> words(sizeof a / 4);
    std::memcpy(words.data(), &a, sizeof a);
    Send(2114, words);
    SetAppID(GUI_APP_GPS_SENSE);
  }
  CGPSSense* Page() { return App<CGPSSense>(GUI_APP_GPS_SENSE); }
  bool Drew(const std::string& text) {
    for (const std::string& t : texts_) {
      if (t == text) return true;
    }
    return false;
  }
  // The bar of column i for a capped level: its colour at its top row and
  // the background above it.
  void ExpectBar(int column, int level, uint32_t colour) {
    const bb::sim::FbPicture pic = Screen();
    // Columns are 24 pixels apart from x 60, and 9 more lands inside the bar. A level is 3 rows
    // high and the bottom row is 292: level 50 starts at row 143, level 30 at 143 + 3 * 20 = 203.
    const int x = 60 + 24 * column + 9, top = 143 + 3 * (50 - level);
    EXPECT_EQ(pic.At(x, top), colour) << "column " << column << " level " << level;
    EXPECT_EQ(pic.At(x, 292), colour) << "column " << column << " bottom";
    EXPECT_NE(pic.At(x, top - 1), colour) << "column " << column << " above";
  }

  std::vector<std::string> texts_;
  int pushes_ = 0;
};

TEST_F(GpsSenseTest, NothingIsDrawnBeforeTheFirstRecord) {
  Enter();
  // Drawing done by the entry itself is not counted; from here on the page has to stay still until
  // a record comes.
  pushes_ = 0;
  Advance(5000);
  EXPECT_EQ(pushes_, 0);
  Record(GPS_SENSITIVITY{});
  EXPECT_GT(pushes_, 0);
  EXPECT_TRUE(Drew("Satellite : 0, MAX : 0[0], AVG : 0[0 0 0 0 0]"));
  EXPECT_TRUE(Drew("TTFF      : 0 MIN 00 SEC"));
  EXPECT_EQ(Screen().At(69, 292), 0x000000u) << "no column";
}

TEST_F(GpsSenseTest, TheFifteenStrongestAreBarsInTheColoursOfTheirLevels) {
  Enter();
  GPS_SENSITIVITY g = {};
  g.state = 2, g.fixType = 3, g.ttff = 125, g.satCount = 20;
  // Twenty satellites, the strong ones last; levels past 50 are full bars.
  const int levels[20] = {1, 2, 3, 4, 5, 9, 10, 29, 30, 70, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  for (int i = 0; i < 20; ++i) g.snr[i] = levels[i], g.satNum[i] = 100 + i;
  Record(g);
  EXPECT_TRUE(Drew("Satellite : 20, MAX : 70[109], AVG : 33[70 30 29 20 19]"));
  EXPECT_TRUE(Drew("Speed     : 0[3D]"));
  EXPECT_TRUE(Drew("TTFF      : 2 MIN 05 SEC"));
  ExpectBar(0, 50, kBlue);     // 70
  ExpectBar(1, 30, kGreen);    // 30
  ExpectBar(2, 29, kYellow);   // 29
  ExpectBar(3, 20, kYellow);   // 20
  ExpectBar(8, 15, kOrange);   // 15
  ExpectBar(11, 12, kOrange);  // 12
  ExpectBar(13, 10, kOrange);  // 10
  ExpectBar(14, 9, kRed);      // 9, the fifteenth
  // Satellite 100 has level 1, the weakest of the twenty.
  EXPECT_FALSE(Drew("100")) << "the weakest five have no column";
  EXPECT_EQ(Screen().At(60 + 24 * 15 + 9, 292), 0x000000u);
}

TEST_F(GpsSenseTest, ACountOutsideTheRecordIsBounded) {
  Enter();
  // The record has room for 30 satellites. 31 is the first count past it, and a negative one must
  // read as none.
  for (int count : {31, 1000, -1}) {
    SCOPED_TRACE(count);
    GPS_SENSITIVITY g = {};
    g.satCount = count;
    // With equal levels the first satellite stays in front, so the maximum is reported for number
    // 1.
    for (int i = 0; i < 30; ++i) g.snr[i] = 40, g.satNum[i] = i + 1;
    Record(g);
    const int shown = count < 0 ? 0 : 30;
    EXPECT_TRUE(Drew("Satellite : " + std::to_string(shown) + ", MAX : " + (shown ? "40[1]" : "0[0]") + ", AVG : " +
                     (shown ? "40[40 40 40 40 40]" : "0[0 0 0 0 0]")));
  }
}

TEST_F(GpsSenseTest, TheButtonTakesItsOwnRectangleAndTheKeyAlways) {
  Enter();
  Record(GPS_SENSITIVITY{});
  // The press is at the button's top left corner and the release at its bottom right one, so both
  // corners count as inside.
  Send(2007, {360, 0, 0});
  EXPECT_EQ(Screen().At(400, 5), kBlue) << "pressed";
  Send(2008, {479, 59, 0});
  EXPECT_EQ(Screen().At(400, 5), kYellow);
  EXPECT_EQ(RequestIds(), (std::vector<int>{424}));
  EXPECT_TRUE(Page()->PageShown());
  // Just below the button: the live picture.
  Tap(360, 60);
  EXPECT_FALSE(Page()->PageShown());
  EXPECT_EQ(RequestIds(), (std::vector<int>{280}));
  Send(2091, {1});
  EXPECT_EQ(RequestIds(), (std::vector<int>{424})) << "the key works over the live picture too";
}

TEST_F(GpsSenseTest, OverTheLivePictureTouchesStepThroughTheLayouts) {
  SetPIPTypeValue(2);
  Enter(1);
  Record(GPS_SENSITIVITY{});
  Tap(100, 100);  // to the live picture
  // The requests of the switch to the live picture are taken out here, so that the comparison
  // below sees the layout steps alone.
  Requests();
  std::vector<Request> want;
  // Starting from layout 2, the touches go to 3, then 0, and back to 2. Each step sends its
  // request, including the last one, which also brings the page back.
  for (int type : {3, 0, 2}) {
    Tap(100, 100);
    EXPECT_EQ(Page()->PipType(), type);
    want.push_back({313, type, 0});
  }
  EXPECT_EQ(Requests(), want);
  EXPECT_TRUE(Page()->PageShown()) << "the front picture brings the page back";
  EXPECT_TRUE(Drew("Cold Start"));
}

}  // namespace
