// CWindowBase: every window and popup of corvis. A rectangle of the drawing
// surface holding up to 50 components of each of the five kinds, drawn
// through the drawing layer with the resource tables, hit-tested for
// touches with a press / hold / release protocol, and navigated by keys over
// a grid. It knows nothing of screens or messages: a click is reported by
// returning the chosen component's event.
//
// A window is used only on the thread that runs its screen; it has no lock.
// Pictures are loaded from their files at every draw and freed right after.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <memory>

#include "log/bb_log.h"
#include "window/window_records.h"

class CWindowBase;
namespace corvis::testing {
int ComponentCount(const CWindowBase& window, int kind);
const void* ComponentOf(const CWindowBase& window, int kind, int index);
}  // namespace corvis::testing

class CWindowBase {
 public:
  CWindowBase(int id, const char* name, int x, int y, int width, int height, SDL_Surface* surface, TTF_Font** fonts);
  ~CWindowBase();
  CWindowBase(const CWindowBase&) = delete;
  CWindowBase& operator=(const CWindowBase&) = delete;

  // Clears every component, the counts, the key block and the hold.
  void Init();
  // Deletes the components (the counts stay; their slots draw nothing).
  void Exit();
  int GetId() const { return id_; }
  const char* GetName() const { return name_; }
  // "[CWindowBase] " lines at the level of BB_DEBUG_DRAW.
  void WinDebug(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

  // Copies the record of that kind into the window; returns its index, or
  // -1 when the kind already holds 50 (logged) or the kind is unknown.
  int AddComponent(int kind, const void* record);

  void DrawRect(int index, int state, int push);
  void DrawString(int index, int state, int push);
  void DrawImage(int index, int state, int push);
  void DrawButton(int index, int state, int push);
  void DrawBGButton(int index, int state, int push);
  void DrawComponent(int kind, int index, int state, int push);
  void DrawType(int kind, int push);
  // Every component in state 3, the key selection in state 12, in the kind
  // order Rect, Image, Button, BGButton, String; Update() when push > 0.
  void DrawAll(int push);
  // Pushes the window rectangle to the display.
  void Update();
  // Redraws the first component of a kind with that identifier, pushed.
  void Update(int kind, int identifier);
  void Highlight(int kind, int identifier);

  int OutOfFocus();
  int GetHitComponent(int* kind, int* index) const;
  int SetHitComponent(int kind, int index);
  int KeyAttribute(const KEY_ATTRIBUTE* block);

  // The event of the component pressed, released or chosen, or 0.
  int onMouseEvent(MOUSE_MESSAGE msg);
  int onKeyEvent(KEY_MESSAGE msg);

 private:
  friend int corvis::testing::ComponentCount(const CWindowBase&, int);
  friend const void* corvis::testing::ComponentOf(const CWindowBase&, int, int);
  // What the window reads of any record: its first six words, event and
  // callback.
  struct Head {
    int32_t identifier, x, y, width, height, event;
    GuiDrawCallback callback;
  };
  bool HeadOf(int kind, int index, Head* out) const;
  void ClearComponents();
  void Redraw(int kind, int identifier, int state);
  // Observed (tests) and, with a callback, handed over; true when the
  // callback drew it.
  bool Handover(int kind, int index, void* record, GuiDrawCallback callback, int state, int push);
  void Fill(int x, int y, int w, int h, int color);
  void Picture(int image, int x, int y);
  void Text(int x, int y, int w, int h, int string, int color, int fontSize, int valign, int halign);
  template <typename Button>
  void ButtonFace(const Button& r, int state);
  void PushArea(int x, int y, int w, int h);
  // The component at a key cell (1-based row and column), or false.
  bool Cell(int row, int column, int* kind, int* index) const;
  bool CurrentCell(int* kind, int* index) const;
  int MoveKey(uint32_t key);

  int id_;
  char name_[128];
  bb::LogModule log_;
  SDL_Surface* surface_;
  TTF_Font** fonts_;
  int hitKind_ = -1;
  int hitIndex_ = -1;
  std::unique_ptr<QV_RECT> rects_[kGuiMaxComponents];
  std::unique_ptr<QV_STRING> strings_[kGuiMaxComponents];
  std::unique_ptr<QV_IMAGE> images_[kGuiMaxComponents];
  std::unique_ptr<QV_BUTTON> buttons_[kGuiMaxComponents];
  std::unique_ptr<QV_BGBUTTON> bgButtons_[kGuiMaxComponents];
  int x_, y_, width_, height_;
  int counts_[kGuiComponentKinds] = {};
  KEY_ATTRIBUTE keys_;
};
