// One window of pictures and text as the display shows it, against its
// expected picture in tests/corvis/golden. After a change that moves
// pixels on purpose, look at the new picture and take it with
//   BB_UPDATE_GOLDEN=1 ctest --preset asan -R WindowGolden
#include <SDL/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sim/png_file.h"
#include "window_fixture.h"

namespace {

using corvistest::WindowTest;

QV_STRING Line(int x, int y, int w, int h, int halign, int fontSize, int color, int string) {
  QV_STRING s{};
  s.identifier = -1, s.x = x, s.y = y, s.width = w, s.height = h, s.event = -1;
  s.bgColorNormal = s.bgColorHighlight = s.bgColorPressed = -1;
  s.valign = 1, s.halign = halign, s.fontSize = fontSize;
  s.textColorNormal = s.textColorHighlight = s.textColorPressed = color;
  s.stringNormal = s.stringHighlight = s.stringPressed = string;
  return s;
}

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
  background.width = 480, background.height = 320, background.event = -1;
  background.bgColorNormal = background.bgColorHighlight = background.bgColorPressed = -1;
  background.imageNormal = background.imageHighlight = background.imagePressed = 312;
  w.AddComponent(GUI_COMPONENT_IMAGE, &background);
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
  press.eventId = GUI_MSG_ID_UI_MOUSE_DOWN, press.x = 100, press.y = 250;
  EXPECT_EQ(w.onMouseEvent(press), 400);

  const bb::sim::FbPicture pic = Screen();
  const std::string golden = std::string(BB_GOLDEN_DIR) + "/popup_window.png";
  if (std::getenv("BB_UPDATE_GOLDEN") != nullptr) {
    std::string error;
    ASSERT_EQ(bb::sim::WritePng(golden, pic.width, pic.height, 3, pic.rgb.data(), pic.width * 3, 0644, &error), 0)
        << error;
    GTEST_SKIP() << "wrote " << golden;
  }
  SDL_Surface* loaded = IMG_Load(golden.c_str());
  ASSERT_NE(loaded, nullptr) << golden << ": " << SDL_GetError();
  SDL_Surface* expected = corvistest::MemorySurface(loaded->w, loaded->h);
  SDL_BlitSurface(loaded, nullptr, expected, nullptr);
  SDL_FreeSurface(loaded);
  ASSERT_EQ(expected->w, pic.width);
  ASSERT_EQ(expected->h, pic.height);
  int differing = 0;
  for (int y = 0; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) differing += (corvistest::PixelRef(expected, x, y) & 0xffffff) != pic.At(x, y);
  }
  SDL_FreeSurface(expected);
  if (differing != 0) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string actual = std::string(tmp != nullptr ? tmp : "/tmp") + "/popup_window.actual.png";
    bb::sim::WritePng(actual, pic.width, pic.height, 3, pic.rgb.data(), pic.width * 3, 0644, nullptr);
    ADD_FAILURE() << differing << " pixels differ from " << golden << "; the picture drawn is " << actual;
  }
}

}  // namespace
