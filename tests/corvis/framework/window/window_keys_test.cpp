// Key navigation over the window's grid: lists with wrap-around, the two
// matrix rules for empty cells, enter, and the refusals.
#include <gtest/gtest.h>

#include <vector>

#include "support/log_capture.h"
#include "window_fixture.h"

namespace {

using corvistest::AddTo;
using corvistest::Draw;
using corvistest::WindowTest;

// Plays key presses on a window of nine rects and checks which cells are redrawn as the current
// cell moves. Each case gives a grid type, a grid of rect indices and a starting cell; the test
// turns them into a KEY_ATTRIBUTE and sends the presses in order, so each one starts where the
// last one ended. Rows and columns of the current cell count from 1, with 0 for none, while the
// grid array is indexed from 0. A second test covers the keys that a window turns away and a
// callback that takes them over.
constexpr int R = GUI_COMPONENT_RECT;
// One bit each, because the window's key settings are masks that can join several keys.
constexpr uint32_t kUpKey = 1, kDownKey = 2, kLeftKey = 4, kRightKey = 8, kEnterKey = 16, kOtherKey = 32;
constexpr int E = -1;  // an empty cell

// A move returns 0 and enter returns the event of the chosen rect. The draws are in order: the
// cell that was left, then the new one.
struct Press {
  uint32_t key;
  int expected;
  std::vector<Draw> draws;
};

struct KeyCase {
  const char* what;
  int type;
  std::vector<std::vector<int>> grid;  // rows of rect indices, E empty
  // A list sets only the one it moves along: the row if vertical, the column if horizontal.
  int row, column;                     // the current cell (0: none)
  std::vector<Press> presses;
};

// Rect i has event 100 + i; Normal() and Lit() are its draws on leaving and
// on becoming the current cell.
Draw Normal(int i) { return {R, i, 3, 1}; }
// State 12 is the highlighted look, 3 the normal one. Push is 1 because a key redraws single cells
// straight to the display.
Draw Lit(int i) { return {R, i, 12, 1}; }

TEST_F(WindowTest, KeyNavigationTable) {
  const std::vector<std::vector<int>> column3 = {{0}, {1}, {2}};
  // The same grid and press show how types 3 and 4 differ. From row 1, column 3 (rect 2), down
  // meets an empty cell at row 2, column 3. Type 3 searches that row to the left, passes the empty
  // column 2 and lights rect 3 in column 1. Type 4 keeps going down and lights rect 8 in row 3. If
  // the move ends on an empty cell, only the leaving draw appears.
  const KeyCase cases[] = {
      {"a vertical list wraps up from row 1 to the last", 1, column3, 1, 0, {{kUpKey, 0, {Normal(0), Lit(2)}}}},
      {"and down from the last to row 1", 1, column3, 3, 0, {{kDownKey, 0, {Normal(2), Lit(0)}}}},
      {"left and right do not move a vertical list", 1, column3, 2, 0, {{kLeftKey, 0, {Normal(1), Lit(1)}}}},
      {"without a current row, down starts at row 1", 1, column3, 0, 0, {{kDownKey, 0, {Lit(0)}}}},
      {"a horizontal list wraps left", 2, {{0, 1, 2}}, 0, 1, {{kLeftKey, 0, {Normal(0), Lit(2)}}}},
      {"enter chooses the current cell", 1, column3, 2, 0, {{kEnterKey, 101, {{R, 1, 10, 1}}}}},
      {"enter without a current cell", 1, column3, 0, 0, {{kEnterKey, 0, {}}}},
      {"a key that is neither a move nor enter", 1, column3, 1, 0, {{kOtherKey, 0, {}}}},
      {"a matrix does not move along a line with one component", 3, {{0, E, E}, {3, 4, 5}}, 1, 1,
       {{kRightKey, 0, {}}, {kDownKey, 0, {Normal(0), Lit(3)}}}},
      {"type 3: an empty cell after a vertical move takes the nearest one to its left", 3,
       {{0, 1, 2}, {3, E, E}, {6, 7, 8}}, 1, 3, {{kDownKey, 0, {Normal(2), Lit(3)}}}},
      {"type 3: none to the left: column 1, empty or not", 3, {{0, 1, 2}, {E, E, E}, {6, 7, 8}}, 1, 3,
       {{kDownKey, 0, {Normal(2)}}, {kDownKey, 0, {Lit(6)}}}},
      {"type 4: an empty cell after a vertical move: on in the same direction", 4,
       {{0, 1, 2}, {3, E, E}, {6, 7, 8}}, 1, 3, {{kDownKey, 0, {Normal(2), Lit(8)}}}},
      {"type 4: running out of rows ends at row 1", 4, {{0, 1, E}, {3, 4, 5}, {6, 7, 8}}, 2, 3,
       {{kUpKey, 0, {Normal(5)}}}},
      {"a horizontal move over an empty cell goes on", 3, {{0, E, 2}, {3, 4, 5}}, 1, 1,
       {{kRightKey, 0, {Normal(0), Lit(2)}}, {kRightKey, 0, {Normal(2), Lit(0)}}}},
      {"past the last column it ends at column 1", 4, {{0, 1, E}, {3, 4, 5}}, 1, 2,
       {{kRightKey, 0, {Normal(1), Lit(0)}}}},
      {"left past column 1 ends at column 1", 3, {{E, 1, 2}, {3, 4, 5}}, 1, 2, {{kLeftKey, 0, {Normal(1)}}}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new window for each case, so no current cell carries over.
    CWindowBase w(1, "keys", 0, 0, 480, 320, surface(), GuiGetFont());
    for (int i = 0; i < 9; ++i) AddTo(w, {R, i + 1, i * 10, 0, 10, 10, 100 + i});
    KEY_ATTRIBUTE keys{};
    keys.arrayType = c.type;
    keys.arrayVSize = static_cast<uint32_t>(c.grid.size());
    // The first row sets the width, so the rows of a grid must be equally long.
    keys.arrayHSize = static_cast<uint32_t>(c.grid[0].size());
    for (size_t r = 0; r < c.grid.size(); ++r) {
      for (size_t col = 0; col < c.grid[r].size(); ++col) {
        keys.grid[r][col] = c.grid[r][col] == E ? KEY_CELL{-1, 0} : KEY_CELL{R, c.grid[r][col]};
      }
    }
    // kOtherKey is enabled but is in none of the masks below, so its case tests a key without a
    // meaning, not a disabled one.
    keys.enableKeys = kUpKey | kDownKey | kLeftKey | kRightKey | kEnterKey | kOtherKey;
    keys.upKeys = kUpKey, keys.downKeys = kDownKey, keys.leftKeys = kLeftKey, keys.rightKeys = kRightKey;
    keys.enterKeys = kEnterKey;
    keys.currentVComponent = static_cast<uint32_t>(c.row);
    keys.currentHComponent = static_cast<uint32_t>(c.column);
    w.KeyAttribute(&keys);
    TakeDraws();
    for (const Press& p : c.presses) {
      EXPECT_EQ(w.onKeyEvent(KEY_MESSAGE{GUI_MSG_ID_UI_KEY_DOWN, static_cast<int32_t>(p.key)}), p.expected);
      EXPECT_EQ(TakeDraws(), p.draws) << "key " << p.key;
    }
  }
}

int g_seen = 0;
int TakeAllKeys(KEY_MESSAGE* msg) {
  g_seen = msg->key;
  return 77;
}

TEST_F(WindowTest, KeysTheWindowRefuses) {
  bbtest::LogCapture log;
  CWindowBase w(1, "refuse", 0, 0, 480, 320, surface(), GuiGetFont());
  AddTo(w, {R, 1, 0, 0, 10, 10, 100});
  // No key attribute has been set yet, hence the zero type and sizes in the log.
  EXPECT_EQ(w.onKeyEvent(KEY_MESSAGE{GUI_MSG_ID_UI_KEY_DOWN, 1}), 0);
  EXPECT_TRUE(log.Has("onKeyEvent array error. type:0, hsize:0, vsize:0")) << log.Text();

  KEY_ATTRIBUTE keys{};
  keys.arrayType = 3;  // a matrix needs both sizes
  keys.arrayVSize = 1;
  w.KeyAttribute(&keys);
  EXPECT_EQ(w.onKeyEvent(KEY_MESSAGE{GUI_MSG_ID_UI_KEY_DOWN, 1}), 0);
  EXPECT_TRUE(log.Has("onKeyEvent array error. type:3, hsize:0, vsize:1"));

  keys.arrayType = 1;
  keys.enableKeys = kUpKey;
  // Down has a direction but its bit is missing from enableKeys, and that alone stops it.
  keys.downKeys = kDownKey;
  w.KeyAttribute(&keys);
  TakeDraws();
  EXPECT_EQ(w.onKeyEvent(KEY_MESSAGE{GUI_MSG_ID_UI_KEY_DOWN, static_cast<int32_t>(kDownKey)}), 0)
      << "a key the window does not enable";
  EXPECT_TRUE(TakeDraws().empty());

  // The callback gets even 0x40, which is in no mask, and its 77 comes back as the result of
  // onKeyEvent.
  keys.keyCallback = TakeAllKeys;
  w.KeyAttribute(&keys);
  EXPECT_EQ(w.onKeyEvent(KEY_MESSAGE{GUI_MSG_ID_UI_KEY_DOWN, 0x40}), 77);
  EXPECT_EQ(g_seen, 0x40);
  EXPECT_TRUE(TakeDraws().empty());
}

}  // namespace
