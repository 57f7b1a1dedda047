// Hook of the window object for tests: sees every component draw (kind,
// index, drawing state, push flag) before it happens, callbacks included.
#pragma once
#include <functional>

class CWindowBase;

namespace corvis::testing {

// The number of components of a kind, and the window's record of one
// (QV_RECT ... QV_BGBUTTON by kind; null past the count).
int ComponentCount(const CWindowBase& window, int kind);
const void* ComponentOf(const CWindowBase& window, int kind, int index);

void SetDrawObserver(std::function<void(int kind, int index, int state, int push)> observer);

}  // namespace corvis::testing
