// A window test: a display on a board, and every component draw and push
// recorded.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "corvis_test.h"
#include "display/display_testing.h"
#include "window/window_base.h"
#include "window/window_testing.h"

namespace corvistest {

// Records what a window draws and pushes, so that a test can compare it as plain data. SetUp
// installs two observers that append to draws_ and pushes_ for the length of one test, and
// TearDown removes them. A test fills a CWindowBase through AddTo, calls TakeDraws to forget the
// draws so far, then takes one step and compares the draws it caused. Pushes have no such helper,
// so a test clears pushes_ itself.
struct Draw {
  int kind, index, state, push;
  bool operator==(const Draw& o) const {
    return std::tie(kind, index, state, push) == std::tie(o.kind, o.index, o.state, o.push);
  }
};
inline std::ostream& operator<<(std::ostream& os, const Draw& d) {
  return os << "{kind " << d.kind << ", index " << d.index << ", state " << d.state << ", push " << d.push << "}";
}

class WindowTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // Both observers hold this, so they must not stay installed after the fixture is gone.
    corvis::testing::SetDrawObserver([this](int k, int i, int s, int p) { draws_.push_back({k, i, s, p}); });
    corvis::testing::SetPushObserver([this](UI_RECT r) { pushes_.push_back(r); });
  }
  void TearDown() override {
    // Removed before the base teardown, so nothing drawn or pushed there reaches these vectors.
    corvis::testing::SetDrawObserver(nullptr);
    corvis::testing::SetPushObserver(nullptr);
    DisplayTest::TearDown();
  }
  std::vector<Draw> TakeDraws() { return std::exchange(draws_, {}); }

  std::vector<Draw> draws_;
  std::vector<UI_RECT> pushes_;
};

// Components by kind with the words the window reads; no fill, no text,
// popup button pictures.
struct Component {
  int kind;
  int identifier;
  int x, y, w, h;
  int event;
};
inline int AddTo(CWindowBase& w, const Component& c) {
  auto common = [&](auto& r) {
    r.identifier = c.identifier, r.x = c.x, r.y = c.y, r.width = c.w, r.height = c.h, r.event = c.event;
  };
  switch (c.kind) {
    case GUI_COMPONENT_RECT: {
      // Zeroed first, so that whatever is not set below, the callback included, stays null or 0.
      QV_RECT r{};
      common(r);
      r.colorNormal = r.colorHighlight = r.colorPressed = -1;
      return w.AddComponent(c.kind, &r);
    }
    case GUI_COMPONENT_STRING: {
      QV_STRING r{};
      common(r);
      r.bgColorNormal = r.bgColorHighlight = r.bgColorPressed = -1;
      r.stringNormal = r.stringHighlight = r.stringPressed = -1;
      return w.AddComponent(c.kind, &r);
    }
    case GUI_COMPONENT_IMAGE: {
      QV_IMAGE r{};
      common(r);
      r.bgColorNormal = r.bgColorHighlight = r.bgColorPressed = -1;
      r.imageNormal = r.imageHighlight = r.imagePressed = 212;
      return w.AddComponent(c.kind, &r);
    }
    case GUI_COMPONENT_BUTTON: {
      QV_BUTTON r{};
      common(r);
      r.bgColorNormal = r.bgColorHighlight = r.bgColorPressed = -1;
      r.imageX = c.x, r.imageY = c.y;
      // The pressed look has a picture of its own here; in the other kinds the three looks are
      // alike.
      r.imageNormal = r.imageHighlight = 313, r.imagePressed = 314;
      r.stringNormal = r.stringHighlight = r.stringPressed = -1;
      return w.AddComponent(c.kind, &r);
    }
    // BGButton has no case of its own: every kind not named above is passed on with this record.
    default: {
      QV_BGBUTTON r{};
      common(r);
      r.bgImageNormal = r.bgImageHighlight = r.bgImagePressed = 212;
      r.imageX = c.x, r.imageY = c.y;
      r.imageNormal = r.imageHighlight = r.imagePressed = 212;
      r.stringNormal = r.stringHighlight = r.stringPressed = -1;
      return w.AddComponent(c.kind, &r);
    }
  }
}

}  // namespace corvistest
