// The factory check: its ten lines from corvad's status record and the
// board, the touch zones at their edges (kept across entries), the
// microphone loopback on the board's mixer for a second (also when the
// screen is left within it), and the speaker test every fifth second.
#include <unistd.h>

#include <cstring>

#include "application/screen_fixture.h"
#include "display/display_testing.h"
#include "factory/simple_factory.h"

namespace {

using screentest::Request;

const char* const kLoopback = "SPXMIX Mixer Mic1,0";

// The text observer keeps the strings drawn at x 100, so values_ holds the value column in drawing
// order and an index into it is a line number counted from 0. Tests send a record or change the
// board, let the clock run, and read the strings of one refresh through Update.
class SimpleFactoryTest : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    corvis::testing::SetTextObserver([this](const corvis::testing::TextDraw& d) {
      if (d.area.x == 100) values_.push_back(d.text);
    });
  }
  void TearDown() override {
    // The observer's lambda holds a pointer to this fixture, so it has to be taken out before the
    // fixture is gone.
    corvis::testing::SetTextObserver(nullptr);
    ScreenTest::TearDown();
  }
  // corvad's status record as message 2114 brings it.
  void Status(const CORVAD_INFO& info) {
    // The record travels as 32-bit words. Its size must stay a multiple of four, because the copy
    // below writes the whole struct into this buffer.
    std::vector<int32_t> words(sizeof info / 4);
    std::memcpy(words.data(), &info, sizeof info);
    Send(2114, words);
  }
  // A record whose clock, GPS, voltage, temperature, ACC and rear camera lines read well, so that
  // a case can spoil one field and see one line change. The G sensor fields stay zero.
  static CORVAD_INFO Working() {
    CORVAD_INFO a = {};
    a.extRtcExist = 1;
    a.rtcYear = 2024, a.rtcMonth = 3, a.rtcDay = 5, a.rtcHour = 6, a.rtcMinute = 7, a.rtcSecond = 8;
    a.gpsStatus = 1;
    a.voltageLevel = 10.1f;
    a.temperature = 25;
    a.rawAccStatus = 1;
    a.rawRearStatus[0] = 1;
    return a;
  }
  // The value column of the next update.
  std::vector<std::string> Update() {
    // Strings from the entry or from earlier refreshes are dropped first; the second that follows
    // brings one refresh of ten values.
    values_.clear();
    Advance(1000);
    return values_;
  }
  std::string Mixer() { return board().Mixer()[kLoopback]; }

  std::vector<std::string> values_;
};

TEST_F(SimpleFactoryTest, TheLinesTellEachFunctionsState) {
  struct Case {
    const char* name;
    void (*change)(CORVAD_INFO*);
    int line;
    const char* value;
  };
  const Case cases[] = {
      {"version", [](CORVAD_INFO*) {}, 0, ": 1.00"},
      {"clock", [](CORVAD_INFO*) {}, 1, ": 2024/03/05 06:07:08"},
      {"no clock chip", [](CORVAD_INFO* a) { a->extRtcExist = 0; }, 1, ": ----/--/-- --:--:--(Ext RTC Error)"},
      {"card in", [](CORVAD_INFO*) {}, 2, ": IN"},
      {"GPS", [](CORVAD_INFO*) {}, 5, ": OK"},
      {"no GPS", [](CORVAD_INFO* a) { a->gpsStatus = 0; }, 5, ": --"},
      {"10.1 V", [](CORVAD_INFO*) {}, 6, ": OK(10.1V)"},
      {"10.0 V", [](CORVAD_INFO* a) { a->voltageLevel = 10.0f; }, 6, ": --(10.0V)"},
      {"25 C", [](CORVAD_INFO*) {}, 7, ": OK(25'C)"},
      {"0 C", [](CORVAD_INFO* a) { a->temperature = 0; }, 7, ": --(0'C)"},
      {"ACC", [](CORVAD_INFO*) {}, 8, ": IN"},
      {"no ACC", [](CORVAD_INFO* a) { a->rawAccStatus = 0; }, 8, ": OUT"},
      {"rear camera", [](CORVAD_INFO*) {}, 9, ": IN"},
      {"no rear camera", [](CORVAD_INFO* a) { a->rawRearStatus[0] = 0; }, 9, ": OUT"},
  };
  SetAppID(GUI_APP_SIMPLE_FACTORY);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CORVAD_INFO a = Working();
    c.change(&a);
    Status(a);
    const std::vector<std::string> values = Update();
    ASSERT_EQ(values.size(), 10u);
    EXPECT_EQ(values[static_cast<size_t>(c.line)], c.value);
  }
  // The card line follows the board and not the status record, so no case can change it. The
  // removal comes last because the "card in" case needs the card.
  ASSERT_EQ(board().RemoveCard(), 0);
  EXPECT_EQ(Update()[2], ": OUT");
}

TEST_F(SimpleFactoryTest, TheGSensorIsOkOnceItsReadingMoved) {
  CORVAD_INFO a = Working();
  a.gsensorX = 0.1f, a.gsensorY = -0.2f, a.gsensorZ = 1.0f;
  // The record arrives while another screen is up, so the factory screen already meets this
  // reading when it is entered and its first refresh finds no movement.
  SetAppID(GUI_APP_NOTIFICATION, 1);
  Status(a);
  SetAppID(GUI_APP_SIMPLE_FACTORY);
  EXPECT_EQ(Update()[4], ": --");
  // Entered again with the same reading: still not moved.
  SetAppID(GUI_APP_NOTIFICATION, 1);
  SetAppID(GUI_APP_SIMPLE_FACTORY);
  EXPECT_EQ(Update()[4], ": --");
  a.gsensorZ = 0.9f;
  Status(a);
  EXPECT_EQ(Update()[4], ": OK(X:+0.10G,Y:-0.20G,Z:+1.00G)") << "shown with the reading before";
  EXPECT_EQ(Update()[4], ": OK(X:+0.10G,Y:-0.20G,Z:+0.90G)") << "and OK from then on";
}

TEST_F(SimpleFactoryTest, AReleaseMarksTheZoneItHits) {
  struct Case {
    int x, y;
    const char* touch;
  };
  // Both edges belong to a zone: the left one spans 30 to 70 in x and y, the right one 410 to 450
  // by 30 to 70, the centre one 220 to 260 by 140 to 180. A release one pixel outside, as at x 71,
  // marks no zone but still turns the line to OK.
  const Case cases[] = {
      {30, 30, ": OK(L:O, R:X, C:X)"},  {70, 70, ": OK(L:O, R:X, C:X)"},  {71, 50, ": OK(L:X, R:X, C:X)"},
      {410, 30, ": OK(L:X, R:O, C:X)"}, {450, 70, ": OK(L:X, R:O, C:X)"}, {451, 30, ": OK(L:X, R:X, C:X)"},
      {220, 140, ": OK(L:X, R:X, C:O)"}, {260, 180, ": OK(L:X, R:X, C:O)"}, {261, 160, ": OK(L:X, R:X, C:X)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    // Marks last as long as the screen object, so a new one is built for each case. It is driven
    // by direct calls, without the application's timers.
    CSimpleFactory screen(7, "SimpleFactory App", surface(), reinterpret_cast<void**>(GuiGetFont()));
    screen.Reload();
    screen.onMouseEvent(MOUSE_MESSAGE{GUI_MSG_ID_UI_MOUSE_UP, c.x, c.y, 0, {}});
    values_.clear();
    screen.ContensUpdate();
    ASSERT_EQ(values_.size(), 10u);
    EXPECT_EQ(values_[3], c.touch);
  }
}

TEST_F(SimpleFactoryTest, MarksStayAcrossEntries) {
  SetAppID(GUI_APP_SIMPLE_FACTORY);
  EXPECT_EQ(Update()[3], ": --(L:X, R:X, C:X)");
  Tap(50, 50);
  Tap(240, 160);
  SetAppID(GUI_APP_NOTIFICATION, 1);
  SetAppID(GUI_APP_SIMPLE_FACTORY);
  EXPECT_EQ(Update()[3], ": OK(L:O, R:X, C:O)");
}

TEST_F(SimpleFactoryTest, EachReleaseRoutesTheMicrophoneForASecond) {
  SetAppID(GUI_APP_SIMPLE_FACTORY);
  // This point lies outside the three touch zones: the loopback starts wherever the release falls.
  Tap(300, 250);
  EXPECT_EQ(Mixer(), "on");
  Advance(999);
  EXPECT_EQ(Mixer(), "on");
  Advance(1);
  EXPECT_EQ(Mixer(), "off");
  // Left within the second: off at once, and the screen's timers stop.
  Tap(300, 250);
  EXPECT_EQ(Mixer(), "on");
  SetAppID(GUI_APP_NOTIFICATION, 1);
  EXPECT_EQ(Mixer(), "off");
  EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_FACTORY_UPDATE), 0);
  EXPECT_EQ(IsTimerStart(GUI_TIMER_ID_FACTORY_MIC_TEST), 0);
  // A mixer that cannot be run is logged.
  ASSERT_EQ(::unlink(board().Path("/bin/amixer").c_str()), 0);
  SetAppID(GUI_APP_SIMPLE_FACTORY);
  Tap(300, 250);
  EXPECT_TRUE(log_.Has("[ERROR] amixer sset 'SPXMIX Mixer Mic1,0' on failed(")) << log_.Text();
}

TEST_F(SimpleFactoryTest, TheSpeakerTestSoundsAtEntryAndEveryFifthSecond) {
  SetAppID(GUI_APP_SIMPLE_FACTORY);
  std::vector<int> ticks;
  for (int tick = 0; tick <= 10; ++tick) {
    if (tick > 0) Advance(1000);
    // Reading the requests also empties them, so an id is counted in the second it was sent. Tick
    // 0 is read without advancing the clock and catches the request made by the entry itself.
    for (int id : RequestIds()) {
      if (id == GUI_MSG_ID_UI_SPEAKER_TEST) ticks.push_back(tick);
    }
  }
  EXPECT_EQ(ticks, (std::vector<int>{0, 5, 10}));
}

}  // namespace
