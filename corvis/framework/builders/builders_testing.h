// Hook of the draw callbacks for tests: the settings they read come from
// reader instead of the settings store (null restores the store), so a
// value the store would refuse can be shown. Product code never sets it.
#pragma once
#include <functional>

namespace corvis::testing {

void SetSettingReader(std::function<int(int key)> reader);

}  // namespace corvis::testing
