// The debug-mode editor: corvad's switches (message 2118) in the cells,
// flips and the duration's steps, the record SAVE sends to corvad byte by
// byte, and BACK.
#include <cstring>

#include "application/screen_fixture.h"
#include "debugsetting/debug_setting.h"
#include "display/display_testing.h"
#include "ipc/gui_request.h"

namespace {

using screentest::Request;

// The centre of a cell: the three actions on the first half row, the
// others on a 4 x 4 grid from its third cell.
std::pair<int, int> CellAt(int id) {
  if (id <= 3092) return {(id - kDebugBack) * 80 + 40, 40};
  const int index = id - 3093 + 2;
  return {index % 4 * 120 + 60, index / 4 * 80 + 40};
}

class DebugSettingTest : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    SetAppID(GUI_APP_NOTIFICATION, 1);  // a screen to take corvad's message
    corvis::testing::SetTextObserver([this](const corvis::testing::TextDraw& d) { drawn_.push_back(d); });
  }
  void TearDown() override {
    corvis::testing::SetTextObserver(nullptr);
    ScreenTest::TearDown();
  }
  void Record(const DEBUG_MODE& mode) {
    std::vector<int32_t> words(6);
    std::memcpy(words.data(), &mode, sizeof mode);
    Send(2118, words);
  }
  void TapCell(int id) { Tap(CellAt(id).first, CellAt(id).second); }
  int Value(int id) { return DebugComponent(id).value; }
  // The texts drawn in a cell since the last call.
  std::vector<std::string> Texts(int id) {
    std::vector<std::string> out;
    const auto [cx, cy] = CellAt(id);
    for (const auto& d : drawn_) {
      if (cx >= d.area.x && cx < d.area.x + d.area.width && d.area.y >= cy - 40 && d.area.y < cy + 40) {
        out.push_back(d.text);
      }
    }
    return out;
  }

  std::vector<corvis::testing::TextDraw> drawn_;
};

TEST_F(DebugSettingTest, CorvadsSwitchesShowInTheCells) {
  DEBUG_MODE mode = {};
  mode.enable = 1, mode.bootlog = 2, mode.autoevent = 1, mode.autoduration = 45, mode.gpsclear = 1;
  Record(mode);
  SetAppID(GUI_APP_DEBUG_SETTING);
  EXPECT_EQ(Value(3092), 1);
  EXPECT_EQ(Value(3093), 2);
  EXPECT_EQ(Value(3104), 1);
  EXPECT_EQ(Value(3105), 1);
  EXPECT_EQ(Value(3106), 45);
  EXPECT_EQ(Texts(3093), (std::vector<std::string>{"BOOOT LOG", "VALUE : 2"}));
  EXPECT_EQ(Texts(3106), (std::vector<std::string>{"AUTOEVENTDUR", "VALUE : 45"}));
  EXPECT_EQ(Texts(kDebugBack), (std::vector<std::string>{"BACK"})) << "an action shows no value";
  // The checkerboard of the grid, the actions' own colours.
  const int colours[17] = {3, 0, 5, 18, 11, 11, 18, 11, 18, 18, 11, 18, 11, 11, 18, 11, 18};
  for (int i = 0; i < 17; ++i) {
    const auto* cell = static_cast<const QV_IMAGE*>(corvis::testing::ComponentOf(
        *App<CDebugSetting>(GUI_APP_DEBUG_SETTING)->Window(), GUI_COMPONENT_IMAGE, i));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->event, kDebugBack + i) << "cells in id order";
    EXPECT_EQ(cell->bgColorNormal, colours[i]) << cell->event;
    EXPECT_EQ(cell->bgColorPressed, 0);
  }
}

TEST_F(DebugSettingTest, AReleaseFlipsASwitchAndStepsTheDuration) {
  DEBUG_MODE mode = {};
  mode.bootlog = 2, mode.autoduration = 45;
  Record(mode);
  SetAppID(GUI_APP_DEBUG_SETTING);
  TapCell(3093);
  EXPECT_EQ(Value(3093), 0) << "a switch of 2 becomes 0";
  TapCell(3093);
  EXPECT_EQ(Value(3093), 1);
  for (int want : {30, 60, 90, 120, 30}) {
    TapCell(3106);
    EXPECT_EQ(Value(3106), want);
  }
  EXPECT_EQ(log_.Count("- can't find velue in list.\n"), 1u) << log_.Text();
  drawn_.clear();
  TapCell(3106);
  EXPECT_EQ(Texts(3106).back(), "VALUE : 60") << "the cell redrawn";
  // Pressed on one cell and let go on another: nothing changes.
  Send(2007, {CellAt(3094).first, CellAt(3094).second, 0});
  Send(2008, {CellAt(3095).first, CellAt(3095).second, 0});
  EXPECT_EQ(Value(3094), 0);
  EXPECT_EQ(Value(3095), 0);
}

TEST_F(DebugSettingTest, SaveSendsTheRecordAndStays) {
  DEBUG_MODE mode = {};
  mode.enable = 1, mode.autoduration = 90, mode.templog = 1;
  Record(mode);
  SetAppID(GUI_APP_DEBUG_SETTING);
  TapCell(3099);  // TEMP LOG off
  TapCell(3098);  // LCD ON
  TapCell(kDebugSave);
  EXPECT_EQ(GetAppID(), GUI_APP_DEBUG_SETTING);
  EXPECT_EQ(Value(3106), 0) << "auto events are off: the duration is 0";
  EXPECT_EQ(Value(kDebugSave), -1);
  // What the request thread sends corvad.
  IPCMessageClear(IPC_QUEUE_CORVAD);
  SYSTEM_MESSAGE m;
  ASSERT_EQ(SystemMessageReceive(&m, GUI_MSG_TYPE_UI), 1);
  EXPECT_EQ(m.id, GUI_MSG_ID_UI_SYSTEM_RESET_DEBUG_MODE);
  GuiRequestHandle(m);
  IPC_MESSAGE sent;
  ASSERT_GT(IPCMessageReceive(&sent, IPC_QUEUE_CORVAD), 0);
  EXPECT_EQ(sent.id, 1087u);
  ASSERT_EQ(sent.length, 24u);
  const uint8_t want[24] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(sent.data, want, sizeof want), 0);

  // With auto events on, the duration goes as the cell shows it.
  TapCell(3105);
  TapCell(3106);
  TapCell(kDebugSave);
  const DEBUG_MODE saved = App<CDebugSetting>(GUI_APP_DEBUG_SETTING)->SaveDebugSetting();
  EXPECT_EQ(saved.autoevent, 1);
  EXPECT_EQ(saved.autoduration, 30);
}

TEST_F(DebugSettingTest, BackLeavesWithoutTheRecord) {
  SetAppID(GUI_APP_DEBUG_SETTING);
  TapCell(3092);
  TapCell(kDebugBack);
  EXPECT_EQ(Requests(), (std::vector<Request>{{363, 0, 0}, {323, 0, 0}}));
  EXPECT_EQ(GetAppID(), GUI_APP_DEBUG_SETTING) << "corvad's answer brings the next screen";
  Tap(CellAt(3093).first, CellAt(3093).second);
  EXPECT_EQ(Value(3093), 0) << "left: touches are refused";
  EXPECT_TRUE(log_.Has("onMouseEvent. Already exit. Skip\n"));
}

}  // namespace
