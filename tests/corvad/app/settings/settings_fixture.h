// The settings' and factory handlers in a test: the state machine's fixture
// (manual clock, queue 4000 read back) with a device table that notes each
// call ("speakerSetVolume 60", "gpsPower 1 2 0", ...) and answers what the
// test sets, the stored copies of the settings removed, the park time-out
// ended and the handlers' one-second pauses passing at once.
#pragma once
#include <string>
#include <vector>

#include "app/devices/app_devices.h"
#include "app_fixture.h"

namespace settings_test {

struct Fake {
  int acc = 1;
  int sdReady = 1;
  int speakerVolume = 60;
  int speakerMute = 0;
  int micVolume = 70;
  int micMute = 0;
  int rears = 0;
  std::vector<std::string> calls;

  bool Saw(const std::string& call) const;
  // The calls that begin with prefix, in order.
  std::vector<std::string> Of(const std::string& prefix) const;
};

class SettingsTest : public app_test::AppTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  static Fake& F();
  // The one-second pauses the handlers asked for.
  static int& Pauses();
  // The fixture's table; a test may put real entries back before it is in
  // place with AppSetDevices.
  static APP_DEVICES NotingTable();

  APP_DEVICES saved_;
};

}  // namespace settings_test
