// The notification screen: each kind's window and timer, the answers of its
// buttons, the questions that answer themselves, the encoder banners, and
// the format slot a message may ask for.
#include "display/display_testing.h"
#include "notification/notification.h"
#include "screen_fixture.h"

namespace {

using screentest::Request;

class NotificationTest : public screentest::ScreenTest {
 protected:
  CNotification* Screen() { return App<CNotification>(GUI_APP_NOTIFICATION); }
  void Enter(int kind, int param = 0) { Send(2006, {kind, param}); }
};

TEST_F(NotificationTest, EachKindShowsItsWindowAndRunsItsTimer) {
  struct Case {
    int kind, param;
    const char* window;  // nullptr: none
    int timer;           // 0: none
  };
  const Case cases[] = {
      {1, 0, "Power on", 1},           {2, 0, "Popup Base", 0},  {8, 2, "Popup Base", 0},
      {9, 0, "Popup Base", 0},         {11, 0, nullptr, 0},      {13, 0, "Popup Base", 39},
      {15, 0, nullptr, 0},             {18, 0, nullptr, 0},      {21, 0, "Firmware Upgrade", 2},
      {23, 0, "Firmware Upgrade", 2},  {25, 0, nullptr, 0},      {42, 0, "dummy ui", 31},
      {43, 0, "dummy ui", 32},         {46, 0, "dummy ui", 36},  {54, 0, nullptr, 0},
      {55, 0, nullptr, 0},
  };
  SetAppID(GUI_APP_NOTIFICATION, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Enter(c.kind, c.param);
    ASSERT_EQ(GetAppID(), GUI_APP_NOTIFICATION);
    const CWindowBase* w = Screen()->Window();
    if (c.window == nullptr) {
      EXPECT_EQ(w, nullptr);
    } else {
      ASSERT_NE(w, nullptr);
      EXPECT_STREQ(w->GetName(), c.window);
    }
    for (int t : {1, 2, 39}) EXPECT_EQ(IsTimerStart(t), t == c.timer ? 1 : 0) << t;
    if (c.timer > 30) {
      EXPECT_EQ(IsTimerStart(c.timer), 1);
    }
    // The placeholders have no buttons: a tap answers nothing.
    Tap(240, 100);
    EXPECT_TRUE(Requests().empty());
  }
  // Leaving stops the animations.
  Enter(1);
  SetAppID(GUI_APP_RECORDING);
  EXPECT_EQ(IsTimerStart(1), 0);
}

TEST_F(NotificationTest, TheFormatQuestionsAnswerWithTheSlotChosen) {
  SetAppID(GUI_APP_NOTIFICATION, 9);
  Tap(296, 260);  // All
  EXPECT_EQ(Screen()->Kind(), 8);
  EXPECT_EQ(Screen()->Param(), 2);
  Tap(120, 260);  // Yes
  EXPECT_EQ(Requests(), (std::vector<Request>{{206, 2, 0}}));
  EXPECT_EQ(Screen()->Kind(), 10) << "the format wait";

  Enter(9);
  Tap(183, 260);  // Park: no slot to offer
  EXPECT_EQ(Screen()->Kind(), 9);
  Tap(70, 260);  // Drive
  Tap(120, 260);
  Enter(9);
  Tap(408, 260);  // Cancel
  Enter(8);
  Tap(350, 260);  // No
  EXPECT_EQ(Requests(), (std::vector<Request>{{206, 0, 0}, {208, 0, 0}, {208, 0, 0}}));
}

TEST_F(NotificationTest, AFormatSlotOtherThanTheOnesOfferedIsRefused) {
  SetAppID(GUI_APP_NOTIFICATION, 1);
  for (int slot : {1, 3, -1}) {
    Enter(8, slot);
    EXPECT_EQ(Screen()->Window(), nullptr);
    Tap(120, 260);
    EXPECT_TRUE(Requests().empty()) << slot;
  }
  EXPECT_EQ(log_.Count("[ERROR] SD format of slot"), 3u);
}

TEST_F(NotificationTest, QuestionsAnswerThemselvesOnceAfterTheirTime) {
  struct Case {
    int kind, ms;
    Request answer;
  };
  const Case cases[] = {
      {42, 10000, {414, 1, 0}}, {43, 3000, {415, 0, 0}}, {44, 3000, {415, 0, 0}},
      {46, 10000, {417, 0, 0}}, {47, 10000, {418, 0, 0}},
  };
  SetAppID(GUI_APP_NOTIFICATION, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Enter(c.kind);
    Advance(c.ms - 1);
    EXPECT_TRUE(Requests().empty());
    Advance(1);
    EXPECT_EQ(Requests(), (std::vector<Request>{c.answer}));
    Advance(3 * c.ms);
    EXPECT_TRUE(Requests().empty()) << "once";
  }
}

TEST_F(NotificationTest, EncoderBannersShowTheirText) {
  std::vector<std::string> texts;
  corvis::testing::SetTextObserver([&](const corvis::testing::TextDraw& d) { texts.push_back(d.text); });
  SetAppID(GUI_APP_NOTIFICATION, 1);
  const std::pair<int, const char*> cases[] = {
      {34, "Encoder Start Error. Code:7"},    {35, "Encoder Stop Error"}, {36, "Encoder Signal Error. Code:7"},
      {37, "Encoder Callback Error. Code:7"}, {38, "Encoder Dead"},       {39, "Encoder Error Report. Code:7"},
  };
  for (const auto& [kind, text] : cases) {
    texts.clear();
    Enter(kind, 7);
    EXPECT_EQ(texts, std::vector<std::string>{text}) << kind;
    EXPECT_EQ(Screen()->Window(), nullptr);
  }
  corvis::testing::SetTextObserver(nullptr);
}

}  // namespace
