// Hook of the window object for tests: sees every component draw (kind,
// index, drawing state, push flag) before it happens, callbacks included.
#pragma once
#include <functional>

namespace corvis::testing {

void SetDrawObserver(std::function<void(int kind, int index, int state, int push)> observer);

}  // namespace corvis::testing
