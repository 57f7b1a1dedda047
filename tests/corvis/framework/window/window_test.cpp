// The window object: hit-testing with its hold, the drawing order, the
// look sets, the redraw by identifier and the limits, observed through the
// draw hook rather than on pixels.
#include <gtest/gtest.h>

#include <vector>

#include "display/gui_draw.h"
#include "resources/resource_tables.h"
#include "support/log_capture.h"
#include "window_fixture.h"

namespace {

using corvistest::AddTo;
using corvistest::Component;
using corvistest::Draw;
using corvistest::WindowTest;

// Checks a window by what its calls return and which components they draw. The hit table builds a
// window for each case, plays presses and releases on it, and compares the returned event, the
// draws and the component still held after each one. The other tests cover the order of a full
// draw, the colour taken for a drawing state, redraws by identifier, draw callbacks and the
// component limits. Draws recorded during preparation are dropped with TakeDraws, so that a
// comparison sees only the step under test.
constexpr int R = GUI_COMPONENT_RECT, S = GUI_COMPONENT_STRING, I = GUI_COMPONENT_IMAGE, B = GUI_COMPONENT_BUTTON,
              G = GUI_COMPONENT_BGBUTTON;
constexpr int kDown = GUI_MSG_ID_UI_MOUSE_DOWN, kUp = GUI_MSG_ID_UI_MOUSE_UP;

// In the draws, state 11 is a press, 1 a release over the held component and 2 a release
// elsewhere.
struct Touch {
  int eventId, x, y;
  int expected;              // what onMouseEvent returns
  std::vector<Draw> draws;   // what it draws
  int heldKind;              // the hold afterwards (-1 none)
};

struct TouchCase {
  const char* what;
  int wx, wy, ww, wh;  // the window
  std::vector<Component> components;
  std::vector<Touch> touches;
};

// Identifier 7, event 5. It covers x 100 to 149 and y 100 to 139, so (149, 139) still hits it
// while (150, 120) and (120, 140) miss.
const Component kButton = {B, 7, 100, 100, 50, 40, 5};

// A press that hits takes hold of the component, and the next release ends the hold. With a
// nonzero identifier the held one's event is returned wherever the release lands: pressed at (120,
// 120) and released over the second button at (220, 120), the result is 5, not 6.
TEST_F(WindowTest, HitTestingTable) {
  // Indices count within a kind, not over the window. In the first overlapping case the rect with
  // event 1 is added fourth, yet it is rect 0, and it wins over rect 1 with event 4.
  const TouchCase cases[] = {
      {"press and release on a button",
       0, 0, 480, 320, {kButton},
       {{kDown, 120, 120, 5, {{B, 0, 11, 1}}, B}, {kUp, 120, 120, 5, {{B, 0, 1, 1}}, -1}}},
      {"a release outside every component is the click of the held one",
       0, 0, 480, 320, {kButton},
       {{kDown, 149, 139, 5, {{B, 0, 11, 1}}, B}, {kUp, 10, 10, 5, {{B, 0, 2, 1}}, -1}}},
      {"a release outside the window too",
       50, 50, 300, 200, {kButton},
       {{kDown, 120, 120, 5, {{B, 0, 11, 1}}, B}, {kUp, 400, 300, 5, {{B, 0, 2, 1}}, -1}}},
      {"identifier 0: a release elsewhere is no click",
       0, 0, 480, 320, {{B, 0, 100, 100, 50, 40, 5}},
       {{kDown, 120, 120, 5, {{B, 0, 11, 1}}, B}, {kUp, 10, 10, 0, {}, -1}}},
      {"a release on another component clicks the held one",
       0, 0, 480, 320, {kButton, {B, 8, 200, 100, 50, 40, 6}},
       {{kDown, 120, 120, 5, {{B, 0, 11, 1}}, B}, {kUp, 220, 120, 5, {{B, 0, 2, 1}}, -1}}},
      {"events 0 and -1 are not hit",
       0, 0, 480, 320, {{R, 1, 300, 100, 50, 50, 0}, {I, 2, 300, 200, 50, 50, -1}},
       {{kDown, 320, 120, 0, {}, -1}, {kDown, 320, 220, 0, {}, -1}, {kUp, 320, 220, 0, {}, -1}}},
      {"outside the window nothing is hit",
       50, 50, 300, 200, {{B, 7, 0, 0, 480, 320, 5}},
       {{kDown, 10, 10, 0, {}, -1}}},
      {"the rectangle is half open",
       0, 0, 480, 320, {kButton},
       {{kDown, 150, 120, 0, {}, -1}, {kDown, 120, 140, 0, {}, -1}, {kDown, 100, 100, 5, {{B, 0, 11, 1}}, B}}},
      {"overlapping: Rect, String, Image, Button, BGButton, then index order",
       0, 0, 480, 320,
       {{G, 1, 0, 0, 100, 100, 9}, {I, 2, 0, 0, 100, 100, 3}, {S, 3, 0, 0, 100, 100, 2}, {R, 4, 0, 0, 100, 100, 1},
        {R, 5, 0, 0, 100, 100, 4}},
       {{kDown, 10, 10, 1, {{R, 0, 11, 1}}, R}}},
      {"a string before an image",
       0, 0, 480, 320, {{B, 1, 0, 0, 100, 100, 9}, {I, 2, 0, 0, 100, 100, 3}, {S, 3, 0, 0, 100, 100, 2}},
       {{kDown, 10, 10, 2, {{S, 0, 11, 1}}, S}}},
  };
  for (const TouchCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new window for each case, so no hold is left from the one before.
    CWindowBase w(1, "touch", c.wx, c.wy, c.ww, c.wh, surface(), GuiGetFont());
    for (const Component& comp : c.components) AddTo(w, comp);
    TakeDraws();
    for (const Touch& t : c.touches) {
      MOUSE_MESSAGE m{};
      m.eventId = t.eventId, m.x = t.x, m.y = t.y;
      EXPECT_EQ(w.onMouseEvent(m), t.expected) << t.x << "," << t.y;
      EXPECT_EQ(TakeDraws(), t.draws) << t.x << "," << t.y;
      // The pointers are null because only the returned kind is compared.
      EXPECT_EQ(w.GetHitComponent(nullptr, nullptr), t.heldKind) << t.x << "," << t.y;
    }
  }
}

TEST_F(WindowTest, DrawAllKindOrderWithTheKeyCellHighlighted) {
  CWindowBase w(1, "all", 10, 20, 200, 100, surface(), GuiGetFont());
  // Added out of order on purpose, so the expected list can only come from the window's own order
  // by kind. Strings are drawn last, over the pictures, although hit-testing tries them second.
  for (const Component& c : std::vector<Component>{{S, 1, 10, 20, 50, 20, -1},
                                                   {G, 2, 10, 20, 50, 50, 3},
                                                   {B, 3, 10, 20, 50, 50, 4},
                                                   {I, 4, 10, 20, 50, 50, -1},
                                                   {R, 5, 10, 20, 50, 50, -1},
                                                   {R, 6, 10, 20, 50, 50, -1}}) {
    AddTo(w, c);
  }
  KEY_ATTRIBUTE keys{};
  keys.arrayType = 1;
  keys.arrayVSize = 2;
  keys.grid[0][0] = {R, 0};
  keys.grid[1][0] = {I, 0};
  // Row 2, counted from 1, is grid[1][0], the image. It is therefore drawn in state 12 and the
  // others in state 3.
  keys.currentVComponent = 2;
  w.KeyAttribute(&keys);
  TakeDraws();
  // TakeDraws leaves the pushes alone, so they are cleared separately.
  pushes_.clear();
  w.DrawAll(0);
  const std::vector<Draw> expected = {{R, 0, 3, 0}, {R, 1, 3, 0}, {I, 0, 12, 0}, {B, 0, 3, 0}, {G, 0, 3, 0},
                                      {S, 0, 3, 0}};
  EXPECT_EQ(TakeDraws(), expected);
  EXPECT_TRUE(pushes_.empty()) << "DrawAll(0) pushes nothing";
  w.Update();
  // One push of the whole window rectangle, not one for each component.
  ASSERT_EQ(pushes_.size(), 1u);
  EXPECT_EQ(pushes_[0].x, 10);
  EXPECT_EQ(pushes_[0].y, 20);
  EXPECT_EQ(pushes_[0].width, 200);
  EXPECT_EQ(pushes_[0].height, 100);
  w.DrawAll(1);
  EXPECT_EQ(pushes_.size(), 2u);
}

TEST_F(WindowTest, LookSetsByDrawingState) {
  CWindowBase w(1, "looks", 0, 0, 480, 320, surface(), GuiGetFont());
  QV_RECT r{};
  r.identifier = 1, r.width = 10, r.height = 10;
  // Three different colours, so that one pixel tells which look was used.
  r.colorNormal = 2, r.colorHighlight = 3, r.colorPressed = 4;
  w.AddComponent(R, &r);
  // The states lie on both sides of each change: up to 9 the normal colour, 10 and 11 the pressed
  // one, 12 and above the highlighted one.
  struct Case {
    int state, color;
  } cases[] = {{0, 2}, {3, 2}, {9, 2}, {10, 4}, {11, 4}, {12, 3}, {40, 3}};
  for (const Case& c : cases) {
    w.DrawRect(0, c.state, 0);
    EXPECT_EQ(corvistest::PixelRef(surface(), 5, 5), GetGuiColorByIndex(surface(), c.color)) << c.state;
  }
}

// The callback is a plain function without a context argument for the test, so it reports through
// globals.
int g_callbackState = -1;
void* g_callbackRecord = nullptr;
int Callback(SDL_Surface*, TTF_Font**, void* record, int state, int) {
  g_callbackRecord = record;
  g_callbackState = state;
  return 0;
}

TEST_F(WindowTest, RedrawByIdentifierAndDrawCallbacks) {
  bbtest::LogCapture log;
  CWindowBase w(1, "redraw", 0, 0, 480, 320, surface(), GuiGetFont());
  AddTo(w, {R, 4, 0, 0, 10, 10, -1});
  // This rect and the next share identifier 9; a redraw by identifier stops at index 1 and leaves
  // index 2 alone.
  AddTo(w, {R, 9, 20, 0, 10, 10, -1});
  AddTo(w, {R, 9, 40, 0, 10, 10, -1});
  TakeDraws();
  w.Update(R, 9);
  EXPECT_EQ(TakeDraws(), (std::vector<Draw>{{R, 1, 3, 1}})) << "the first with the identifier";
  w.Highlight(R, 4);
  EXPECT_EQ(TakeDraws(), (std::vector<Draw>{{R, 0, 12, 1}}));
  // Neither call finds a match: no rect has identifier 77, and identifier 4 belongs to a rect, not
  // a button. Both pass without a draw, while the unknown kind 7 below is logged.
  w.Update(R, 77);
  w.Update(B, 4);
  EXPECT_TRUE(TakeDraws().empty());
  w.Update(7, 4);
  EXPECT_TRUE(log.Has("redraw : Update type error 7")) << log.Text();

  // A component with a callback is drawn by it alone.
  QV_RECT r{};
  r.identifier = 3, r.width = 480, r.height = 320, r.colorNormal = 2, r.callback = Callback;
  int index = w.AddComponent(R, &r);
  // Marks a pixel inside the rect, to be found unchanged if the window leaves the drawing to the
  // callback.
  corvistest::PixelRef(surface(), 100, 100) = 0;
  w.Update(R, 3);
  EXPECT_EQ(g_callbackState, 3);
  ASSERT_NE(g_callbackRecord, nullptr);
  EXPECT_EQ(static_cast<QV_RECT*>(g_callbackRecord)->identifier, 3);
  EXPECT_EQ(corvistest::PixelRef(surface(), 100, 100), 0u) << "the window did not fill it";
  // The observer reports the draw even though the callback did the work.
  EXPECT_EQ(TakeDraws(), (std::vector<Draw>{{R, index, 3, 1}}));
}

TEST_F(WindowTest, LimitsAndEmptyWindows) {
  bbtest::LogCapture log;
  // Width 0 gives the window no area, which the Update below needs for its refusal.
  CWindowBase w(1, "full", 0, 0, 0, 320, surface(), GuiGetFont());
  // Indices 0 to 49 are given out in order; the next add is refused with -1.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(AddTo(w, {R, i + 1, 0, 0, 1, 1, -1}), i);
  EXPECT_EQ(AddTo(w, {R, 51, 0, 0, 1, 1, -1}), -1);
  EXPECT_TRUE(log.Has("full : Component overflow 0")) << log.Text();
  EXPECT_EQ(w.AddComponent(5, nullptr), -1);
  EXPECT_TRUE(log.Has("full : Component type error 5"));
  TakeDraws();
  // Exactly 50 draws: the refused rect left nothing behind.
  w.DrawType(R, 0);
  EXPECT_EQ(TakeDraws().size(), 50u);

  pushes_.clear();
  w.Update();
  EXPECT_TRUE(pushes_.empty());
  EXPECT_TRUE(log.Has("full : There is no update area"));
  // 50 is one past the last index, 49; the log gives the index and the count.
  w.DrawComponent(R, 50, 3, 0);
  EXPECT_TRUE(log.Has("full : rect DrawComponent id overflow - 50/50")) << log.Text();

  // After Exit the counts stay but nothing is left to draw or hit.
  w.Exit();
  w.DrawAll(0);
  EXPECT_TRUE(TakeDraws().empty());
  MOUSE_MESSAGE m{};
  m.eventId = kDown;
  EXPECT_EQ(w.onMouseEvent(m), 0);
}

}  // namespace
