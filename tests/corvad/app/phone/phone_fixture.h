// The phone's and Wi-Fi's handlers in a test: the settings' fixture with
// the Wi-Fi supply's power flag, the prompt playing, the boot log's
// readiness and the GPS and key calls added to its noting table, and the
// other programs' queues read back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ipc/ipc.h"
#include "settings_fixture.h"

namespace phone_test {

struct Board {
  bool wifiPower = false;
  int playing = -1;  // the prompt playing now
  int bootLogReady = 1;
};

class PhoneTest : public settings_test::SettingsTest {
 protected:
  void SetUp() override;
  static Board& B();
  // What reached queue q, oldest first (drained).
  static std::vector<IPC_MESSAGE> Queue(int q);
  static std::vector<uint32_t> Ids(int q);
  std::vector<int> PostedIds();
  // Forgets what the handlers did so far: calls, log, queues, posts.
  void Forget();
};

}  // namespace phone_test
