// Builder and callback tests: a display on a board (English texts), every
// text drawn, picture decoded and area pushed recorded, and the components
// of a built window read back as rows to compare with the layout tables.
#pragma once
#include <SDL/SDL_image.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "board/board.h"
#include "builders/builders_testing.h"
#include "display/gui_draw.h"
#include "display/display_testing.h"
#include "resources/resource_tables.h"
#include "settings/settings.h"
#include "settings/settings_testing.h"
#include "window/window_testing.h"
#include "framework/window/window_fixture.h"

// Areas compared and printed (UI_RECT is the drawing layer's own record).
inline bool operator==(const UI_RECT& a, const UI_RECT& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline std::ostream& operator<<(std::ostream& os, const UI_RECT& r) {
  return os << "(" << r.x << ", " << r.y << ") " << r.width << "x" << r.height;
}

namespace corvistest {

// A component as the layout tables give it.
struct Row {
  int kind, identifier;
  int x, y, w, h;
  int event;
  int image = -1, imagePressed = -1;
  int string = -1;
  bool operator==(const Row& o) const {
    return std::tie(kind, identifier, x, y, w, h, event, image, imagePressed, string) ==
           std::tie(o.kind, o.identifier, o.x, o.y, o.w, o.h, o.event, o.image, o.imagePressed, o.string);
  }
};
inline std::ostream& operator<<(std::ostream& os, const Row& r) {
  static const char* const kKinds[] = {"Rect", "String", "Image", "Button", "BGButton"};
  return os << "\n  " << kKinds[r.kind] << " id " << r.identifier << " (" << r.x << ", " << r.y << ") " << r.w << "x"
            << r.h << " event " << r.event << " image " << r.image << "/" << r.imagePressed << " string " << r.string;
}
// Rows of the tables' common kinds.
inline Row Img(int x, int y, int w, int h, int image, int pressed = -2, int event = -1, int id = -1) {
  return {GUI_COMPONENT_IMAGE, id, x, y, w, h, event, image, pressed == -2 ? image : pressed, -1};
}
inline Row Str(int x, int y, int w, int h, int string, int id = -1) {
  return {GUI_COMPONENT_STRING, id, x, y, w, h, -1, -1, -1, string};
}
inline Row Btn(int event, int x, int y, int w, int h, int image, int pressed, int string, int id = -3) {
  return {GUI_COMPONENT_BUTTON, id == -3 ? event : id, x, y, w, h, event, image, pressed, string};
}

// The window's components in kind order (Rect, String, Image, Button,
// BGButton), each kind in the order added.
inline std::vector<Row> RowsOf(const CWindowBase& w) {
  std::vector<Row> rows;
  for (int kind = 0; kind < kGuiComponentKinds; ++kind) {
    for (int i = 0; i < corvis::testing::ComponentCount(w, kind); ++i) {
      const void* c = corvis::testing::ComponentOf(w, kind, i);
      switch (kind) {
        case GUI_COMPONENT_RECT: {
          auto* r = static_cast<const QV_RECT*>(c);
          rows.push_back({kind, r->identifier, r->x, r->y, r->width, r->height, r->event});
          break;
        }
        case GUI_COMPONENT_STRING: {
          auto* r = static_cast<const QV_STRING*>(c);
          rows.push_back({kind, r->identifier, r->x, r->y, r->width, r->height, r->event, -1, -1, r->stringNormal});
          break;
        }
        case GUI_COMPONENT_IMAGE: {
          auto* r = static_cast<const QV_IMAGE*>(c);
          rows.push_back({kind, r->identifier, r->x, r->y, r->width, r->height, r->event, r->imageNormal,
                          r->imagePressed, -1});
          break;
        }
        default: {
          auto* r = static_cast<const QV_BUTTON*>(c);
          rows.push_back({kind, r->identifier, r->x, r->y, r->width, r->height, r->event, r->imageNormal,
                          r->imagePressed, r->stringNormal});
        }
      }
    }
  }
  return rows;
}
// A table written in the layout's order, put in the window's kind order.
inline std::vector<Row> InKindOrder(std::vector<Row> rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.kind < b.kind; });
  return rows;
}

inline MOUSE_MESSAGE Touch(int eventId, int x, int y) {
  MOUSE_MESSAGE m{};
  m.eventId = eventId, m.x = x, m.y = y;
  return m;
}
// The event a press and a release at (x, y) give.
inline std::pair<int, int> Click(CWindowBase& w, int x, int y) {
  const int down = w.onMouseEvent(Touch(GUI_MSG_ID_UI_MOUSE_DOWN, x, y));
  return {down, w.onMouseEvent(Touch(GUI_MSG_ID_UI_MOUSE_UP, x, y))};
}

class BuilderTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_EQ(SetLanguageTypeValue(1), 0);
    corvis::testing::SetTextObserver([this](const corvis::testing::TextDraw& t) { texts_.push_back(t); });
    corvis::testing::SetImageDecoder([this](const char* path) {
      decoded_.push_back(path);
      SDL_Surface* loaded = IMG_Load(bb::board::Path(path).c_str());
      SDL_Surface* converted = loaded != nullptr ? SDL_DisplayFormatAlpha(loaded) : nullptr;
      SDL_FreeSurface(loaded);
      return converted;
    });
  }
  void TearDown() override {
    corvis::testing::SetTextObserver(nullptr);
    corvis::testing::SetImageDecoder(nullptr);
    corvis::testing::SetSettingReader(nullptr);
    bb::settings::testing::Reset();
    WindowTest::TearDown();
  }
  void Forget() {
    texts_.clear();
    decoded_.clear();
    pushes_.clear();
  }
  // The texts drawn, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& t : texts_) out.push_back(t.text);
    return out;
  }
  const corvis::testing::TextDraw* TextOf(const std::string& text) const {
    for (const auto& t : texts_) {
      if (t.text == text) return &t;
    }
    return nullptr;
  }
  // Image indices of the pictures decoded, in order.
  std::vector<int> Decoded() const {
    std::vector<int> out;
    for (const auto& path : decoded_) {
      for (int i = 0; i < kGuiImageCount; ++i) {
        if (path == GetGuiImgPathByIndex(i)) {
          out.push_back(i);
          break;
        }
      }
    }
    return out;
  }
  // The drawing surface's colour at (x, y), as 0xRRGGBB.
  uint32_t At(int x, int y) {
    uint32_t p = PixelRef(surface(), x, y);
    uint8_t r, g, b;
    SDL_GetRGB(p, surface()->format, &r, &g, &b);
    return static_cast<uint32_t>(r) << 16 | g << 8 | b;
  }
  uint32_t Alpha(int x, int y) { return PixelRef(surface(), x, y) >> 24; }
  static uint32_t Colour(int index) {
    UI_COLOR c;
    GetGuiRGBColorByIndex(&c, index);
    return static_cast<uint32_t>(c.red) << 16 | c.green << 8 | c.blue;
  }

  std::vector<corvis::testing::TextDraw> texts_;
  std::vector<std::string> decoded_;
};

inline UI_RECT Area(int x, int y, int w, int h) {
  return UI_RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
}

}  // namespace corvistest
