// CWindowBase: touches and keys.
#include <cstring>

#include "window/window_base.h"

namespace {

// Turns touches and keys into redraws and into the event number that is returned to the caller. A
// press finds a component, records it as the hold and draws it pressed; the release is then
// matched against that hold, and one that misses it goes through OutOfFocus. Keys work on the
// block copied by KeyAttribute, which has to be installed first: onKeyEvent filters the key, then
// either reports the current cell's event or lets MoveKey shift the selection. That selection is
// also what DrawAll highlights.
const char* const kHitNames[kGuiComponentKinds] = {"rect", "str", "img", "btn", "bgbtn"};

// Half-open: x <= px < x + w, the same for y.
bool Inside(int px, int py, int x, int y, int w, int h) { return px >= x && px < x + w && py >= y && py < y + h; }

// One step with wrap-around over 1..size.
int Step(int position, int direction, int size) {
  // With size 5, a step down from 5 gives 6 and wraps to 1, and a step up from 1 gives 0 and wraps
  // to 5. From 0, no selection, down leads to 1 and up to 5.
  int next = position + direction;
  if (next < 1) return size;
  return next > size ? 1 : next;
}

}  // namespace

int CWindowBase::onMouseEvent(MOUSE_MESSAGE msg) {
  const bool press = msg.eventId == GUI_MSG_ID_UI_MOUSE_DOWN;
  if (Inside(msg.x, msg.y, x_, y_, width_, height_)) {
    const int state = press ? kGuiStatePress : kGuiStateRelease;
    static const int kOrder[] = {GUI_COMPONENT_RECT, GUI_COMPONENT_STRING, GUI_COMPONENT_IMAGE, GUI_COMPONENT_BUTTON,
                                 GUI_COMPONENT_BGBUTTON};
    // The first match wins, and this order differs from DrawAll's: a Rect with an event takes the
    // touch before a Button at the same point.
    for (int kind : kOrder) {
      for (int i = 0; i < counts_[kind]; ++i) {
        Head h;
        if (!HeadOf(kind, i, &h)) continue;
        WinDebug(3, "%d %s - event:%d,x:%d,y:%d,w:%d,h:%d(%d,%d)\n", i, kHitNames[kind], h.event, h.x, h.y, h.width,
                 h.height, msg.x, msg.y);
        // A component without a positive event is passed over, so decoration does not block what
        // shares its place.
        if (h.event <= 0 || !Inside(msg.x, msg.y, h.x, h.y, h.width, h.height)) continue;
        WinDebug(3, "%d found object\n", i);
        const bool held = kind == hitKind_ && i == hitIndex_;
        // A release on something other than the held component keeps searching, because the held
        // one may overlap it and come later in the order.
        if (!press && !held) continue;
        if (press) {
          hitKind_ = kind, hitIndex_ = i;
        } else {
          hitKind_ = hitIndex_ = -1;
        }
        WinDebug(3, "%d hit - %d\n", i, state);
        DrawComponent(kind, i, state, 1);
        HeadOf(kind, i, &h);  // a draw callback may have changed the event
        return h.event;
      }
    }
  }
  // Reached when the finger slid off before lifting, even out of the window. The held component is
  // redrawn and its event is still returned, through OutOfFocus.
  if (msg.eventId == GUI_MSG_ID_UI_MOUSE_UP && hitKind_ >= 0) return OutOfFocus();
  return 0;
}

int CWindowBase::OutOfFocus() {
  int result = 0;
  Head h;
  if (hitKind_ < 0 || hitKind_ >= kGuiComponentKinds) {
    WinDebug(-1, "%s : OutOfFocus type error %d %d\n", name_, hitKind_, hitIndex_);
  } else if (HeadOf(hitKind_, hitIndex_, &h) && h.identifier > 0) {
    DrawComponent(hitKind_, hitIndex_, kGuiStateOutOfFocus, 1);
    HeadOf(hitKind_, hitIndex_, &h);
    result = h.event;
  }
  // The hold is dropped on every path, even after an error, so a stale one cannot catch a later
  // release.
  hitKind_ = hitIndex_ = -1;
  return result;
}

int CWindowBase::KeyAttribute(const KEY_ATTRIBUTE* block) {
  // The whole block is copied, current row and column included, so the caller need not keep its
  // own. Nothing is redrawn here; the new selection shows at the next draw.
  keys_ = *block;
  if (!log_.On(3)) return 0;
  WinDebug(3, "arrayType        : %x\n", keys_.arrayType);
  WinDebug(3, "arrayVSize       : %x\n", keys_.arrayVSize);
  WinDebug(3, "arrayHSize       : %x\n", keys_.arrayHSize);
  // Limits only this listing to the 50 by 50 grid. keys_ keeps the sizes as given, and onKeyEvent
  // refuses larger ones.
  const uint32_t rows = keys_.arrayVSize < kGuiKeyGrid ? keys_.arrayVSize : kGuiKeyGrid;
  const uint32_t cols = keys_.arrayHSize < kGuiKeyGrid ? keys_.arrayHSize : kGuiKeyGrid;
  auto cellsOf = [&](uint32_t row, uint32_t from, uint32_t to, bool column) {
    std::string line;
    for (uint32_t i = from; i < to; ++i) {
      const KEY_CELL& c = column ? keys_.grid[i][0] : keys_.grid[row][i];
      char buf[32];
      std::snprintf(buf, sizeof buf, "%x[%x], ", c.kind, c.index);
      line += buf;
    }
    WinDebug(3, "%s\n", line.c_str());
  };
  if (keys_.arrayType == 1) {
    WinDebug(3, "vComponent       : \n");
    cellsOf(0, 0, rows, true);
  } else if (keys_.arrayType == 2) {
    WinDebug(3, "hComponent       : \n");
    cellsOf(0, 0, cols, false);
  } else if (keys_.arrayType == 3 || keys_.arrayType == 4) {
    WinDebug(3, "matrixComponent       : \n");
    for (uint32_t r = 0; r < rows; ++r) cellsOf(r, 0, cols, false);
  }
  WinDebug(3, "enableKeys       : %x\n", keys_.enableKeys);
  WinDebug(3, "upKeys           : %x\n", keys_.upKeys);
  WinDebug(3, "downKeys         : %x\n", keys_.downKeys);
  WinDebug(3, "leftKeys         : %x\n", keys_.leftKeys);
  WinDebug(3, "rightKeys        : %x\n", keys_.rightKeys);
  WinDebug(3, "enterKeys        : %x\n", keys_.enterKeys);
  WinDebug(3, "currentVComponent: %x\n", keys_.currentVComponent);
  WinDebug(3, "currentHComponent: %x\n", keys_.currentHComponent);
  return 0;
}

bool CWindowBase::Cell(int row, int column, int* kind, int* index) const {
  // Row or column 0 means no selection and fails here, before the subtraction below could make an
  // index of -1.
  if (row < 1 || column < 1 || row > kGuiKeyGrid || column > kGuiKeyGrid) return false;
  const KEY_CELL& c = keys_.grid[row - 1][column - 1];
  if (c.kind == -1) return false;
  *kind = c.kind;
  *index = c.index;
  return true;
}

bool CWindowBase::CurrentCell(int* kind, int* index) const {
  // A list looks at its own coordinate alone: type 1 takes column 1 whatever currentHComponent
  // holds.
  const int v = static_cast<int>(keys_.currentVComponent), h = static_cast<int>(keys_.currentHComponent);
  switch (keys_.arrayType) {
    case 1:
      return v != 0 && Cell(v, 1, kind, index);
    case 2:
      return h != 0 && Cell(1, h, kind, index);
    case 3:
    case 4:
      return v != 0 && h != 0 && Cell(v, h, kind, index);
    default:
      return false;
  }
}

int CWindowBase::onKeyEvent(KEY_MESSAGE msg) {
  const uint32_t key = static_cast<uint32_t>(msg.key);
  WinDebug(3, "onKeyEvent key:%x\n", key);
  // Comes before the size and enable checks, so a window with a callback needs no valid grid. The
  // callback gets this method's own copy of the message.
  if (keys_.keyCallback != nullptr) return keys_.keyCallback(&msg);
  const int type = keys_.arrayType;
  const uint32_t v = keys_.arrayVSize, h = keys_.arrayHSize;
  // A list needs only its own size to be non-zero: type 1 with 4 rows and 0 columns passes. Both
  // sizes must still be within 50.
  const bool sized = v <= kGuiKeyGrid && h <= kGuiKeyGrid &&
                     ((type == 1 && v != 0) || (type == 2 && h != 0) || ((type == 3 || type == 4) && v != 0 && h != 0));
  if (!sized) {
    WinDebug(-1, "onKeyEvent array error. type:%d, hsize:%d, vsize:%d\n", type, static_cast<int>(h),
             static_cast<int>(v));
    return 0;
  }
  if ((key & keys_.enableKeys) == 0) {
    WinDebug(3, "disable key:%x/%x\n", key, keys_.enableKeys);
    return 0;
  }
  if ((key & (keys_.upKeys | keys_.downKeys | keys_.leftKeys | keys_.rightKeys)) == 0) {
    if ((key & keys_.enterKeys) == 0) {
      WinDebug(3, "invalid key:%x/%x\n", key, keys_.enableKeys);
      return 0;
    }
    int kind, index;
    Head head;
    if (!CurrentCell(&kind, &index) || !HeadOf(kind, index, &head)) return 0;
    DrawComponent(kind, index, kGuiStateEnter, 1);
    // Read again because a draw callback may have changed the event in the stored record.
    HeadOf(kind, index, &head);
    return head.event;
  }
  return MoveKey(key);
}

int CWindowBase::MoveKey(uint32_t key) {
  const int type = keys_.arrayType;
  const int rows = static_cast<int>(keys_.arrayVSize), cols = static_cast<int>(keys_.arrayHSize);
  // When a key matches several masks, up wins over down, and down over left. Right needs no test,
  // since onKeyEvent has made sure that one of the four matches.
  const bool up = key & keys_.upKeys, down = !up && (key & keys_.downKeys);
  const bool left = !up && !down && (key & keys_.leftKeys);
  const bool vertical = up || down;
  const int direction = up || left ? -1 : 1;
  int row = static_cast<int>(keys_.currentVComponent), col = static_cast<int>(keys_.currentHComponent);
  int kind, index;
  const bool matrix = type == 3 || type == 4;
  if (matrix) {
    // A matrix moves only along a line that holds another component.
    if (row < 1) row = 1;
    // Only the local values start at 1: with no selection yet, down in a matrix moves on from row
    // 1 to row 2, while a list would go to 1.
    if (col < 1) col = 1;
    int filled = 0;
    for (int i = 1; i <= (vertical ? rows : cols); ++i) filled += vertical ? Cell(i, col, &kind, &index) : Cell(row, i, &kind, &index);
    if (filled <= 1) return 0;
  }
  // Must run before the new position is stored, as CurrentCell still has to find the old cell to
  // take its highlight away.
  if (CurrentCell(&kind, &index)) DrawComponent(kind, index, kGuiStateNormal, 1);

  if (type == 1 && vertical) row = Step(row, direction, rows);
  if (type == 2 && !vertical) col = Step(col, direction, cols);
  if (matrix && vertical) {
    row = Step(row, direction, rows);
    if (!Cell(row, col, &kind, &index)) {
      // Type 3 may change column on a vertical move. Going down from column 3 to a row filled only
      // in column 1, it tries 2, then 1, and lands there.
      if (type == 3) {
        // The nearest component to the left on the new row, else column 1.
        int c = col - 1;
        while (c >= 1 && !Cell(row, c, &kind, &index)) --c;
        col = c >= 1 ? c : 1;
      } else {
        // On in the same direction; row 1 when the column runs out.
        do {
          // Type 4 keeps its column and skips gaps. With rows 1 and 4 of 5 filled, down from 1
          // passes 2 and 3 and stops at 4; down from 4 finds 5 empty, runs out and returns to row
          // 1.
          row += direction;
        } while (row >= 1 && row <= rows && !Cell(row, col, &kind, &index));
        if (row < 1 || row > rows) row = 1;
      }
    }
  } else if (matrix) {
    // Both matrix types move sideways alike: with columns 1 and 3 of 4 filled, right from 3 finds
    // 4 empty, runs out and goes to column 1.
    col = Step(col, direction, cols);
    if (!Cell(row, col, &kind, &index)) {
      // On in the same direction; column 1 when the row runs out.
      do {
        col += direction;
      } while (col >= 1 && col <= cols && !Cell(row, col, &kind, &index));
      if (col < 1 || col > cols) col = 1;
    }
  }
  if (type == 1) keys_.currentVComponent = static_cast<uint32_t>(row);
  if (type == 2) keys_.currentHComponent = static_cast<uint32_t>(col);
  if (matrix) {
    keys_.currentVComponent = static_cast<uint32_t>(row);
    keys_.currentHComponent = static_cast<uint32_t>(col);
  }
  // Uses the position just stored. A key across a list's direction leaves it unchanged, so the
  // same component is drawn normal and then highlighted again.
  if (CurrentCell(&kind, &index)) DrawComponent(kind, index, kGuiStateHighlight, 1);
  return 0;
}
