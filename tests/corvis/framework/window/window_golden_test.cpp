// One window of pictures and text as the display shows it, against its
// expected picture in tests/corvis/golden (golden_picture.h).
#include <gtest/gtest.h>

#include "golden_picture.h"
#include "window_fixture.h"

namespace {

using corvistest::WindowTest;

// Draws a popup of two pictures, three lines of text and two buttons, presses one button and
// compares the whole screen with a stored picture. Line and Button build records whose colours and
// strings are the same in every look, so a press changes only the button's picture. The press
// follows the full draw and its push, so the compared screen also shows that redrawing one button
// leaves the rest in place.
QV_STRING Line(int x, int y, int w, int h, int halign, int fontSize, int color, int string) {
  QV_STRING s{};
  s.identifier = -1, s.x = x, s.y = y, s.width = w, s.height = h, s.event = -1;
  s.bgColorNormal = s.bgColorHighlight = s.bgColorPressed = -1;
  s.valign = 1, s.halign = halign, s.fontSize = fontSize;
  s.textColorNormal = s.textColorHighlight = s.textColorPressed = color;
  s.stringNormal = s.stringHighlight = s.stringPressed = string;
  return s;
}

// The event doubles as the identifier. Picture and text share the button's rectangle, and two
// buttons 225 wide at x 14 and x 239 touch without overlapping, since 14 + 225 = 239.
QV_BUTTON Button(int x, int normal, int pressed, int string, int event) {
  QV_BUTTON b{};
  b.identifier = event, b.x = x, b.y = 224, b.width = 225, b.height = 77, b.event = event;
  b.bgColorNormal = b.bgColorHighlight = b.bgColorPressed = -1;
  b.imageX = x, b.imageY = 224;
  b.imageNormal = b.imageHighlight = normal, b.imagePressed = pressed;
  b.textX = x, b.textY = 224, b.textWidth = 225, b.textHeight = 77;
  b.valign = b.halign = 1, b.fontSize = 24;
  b.textColorNormal = b.textColorHighlight = b.textColorPressed = 44;
  b.stringNormal = b.stringHighlight = b.stringPressed = string;
  return b;
}

TEST_F(WindowTest, WindowGoldenPopupOfPicturesAndText) {
  CWindowBase w(0, "Popup Base", 0, 0, 480, 320, surface(), GuiGetFont());
  QV_IMAGE background{};
  // Event -1 keeps the background from being hit. Images are tried before buttons, so with a real
  // event it would take the press meant for Yes.
  background.width = 480, background.height = 320, background.event = -1;
  background.bgColorNormal = background.bgColorHighlight = background.bgColorPressed = -1;
  background.imageNormal = background.imageHighlight = background.imagePressed = 312;
  w.AddComponent(GUI_COMPONENT_IMAGE, &background);
  // The copy keeps event -1 and the unset colours. It is added second, so it is drawn over the
  // background; x 194 centres it, as (480 - 92) / 2 = 194.
  QV_IMAGE icon = background;
  icon.x = 194, icon.y = 70, icon.width = 92, icon.height = 83;
  icon.imageNormal = icon.imageHighlight = icon.imagePressed = 327;
  w.AddComponent(GUI_COMPONENT_IMAGE, &icon);
  QV_STRING title = Line(32, 20, 200, 20, 0, 20, 42, 24);  // "Format"
  w.AddComponent(GUI_COMPONENT_STRING, &title);
  QV_STRING line1 = Line(14, 170, 452, 20, 1, 20, 43, 228);  // "SD card is formatting."
  w.AddComponent(GUI_COMPONENT_STRING, &line1);
  QV_STRING line2 = Line(14, 194, 452, 20, 1, 16, 0, 267);  // "Want to proceed?"
  w.AddComponent(GUI_COMPONENT_STRING, &line2);
  QV_BUTTON yes = Button(14, 313, 314, 26, 400), no = Button(239, 315, 316, 27, 401);
  w.AddComponent(GUI_COMPONENT_BUTTON, &yes);
  w.AddComponent(GUI_COMPONENT_BUTTON, &no);
  w.DrawAll(0);
  w.Update();
  // The Yes button pressed: its hover picture.
  MOUSE_MESSAGE press{};
  // Yes covers x 14 to 238 and y 224 to 300, so this point is inside it.
  press.eventId = GUI_MSG_ID_UI_MOUSE_DOWN, press.x = 100, press.y = 250;
  EXPECT_EQ(w.onMouseEvent(press), 400);

  EXPECT_TRUE(corvistest::MatchesGolden(Screen(), "popup_window.png"));
}

}  // namespace
