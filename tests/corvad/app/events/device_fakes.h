// The state machine's tests of the device events and the alarms: the app
// fixture's board, clock and queues, with the drivers the handlers reach
// replaced by fakes that note what they were asked and answer what the test
// set.
#pragma once
#include <array>
#include <ctime>
#include <vector>

#include "corvad_app/app_fixture.h"
#include "records/corvad_info.h"

namespace events_test {

// One request to the prompt player.
struct Prompt {
  int id1, id2, id3;
  bool high;
  bool operator==(const Prompt& o) const {
    return id1 == o.id1 && id2 == o.id2 && id3 == o.id3 && high == o.high;
  }
};
// A single prompt at the tail of the queue.
inline Prompt Wav(int id) { return {id, -1, -1, false}; }

struct Fakes {
  // Asked of the fakes.
  std::vector<Prompt> prompts;
  std::vector<int> ledModes;
  std::vector<int> gpsLed;
  std::vector<std::tm> clockSets;
  int clockResetsCleared = 0;
  int lowVoltageLimits = 0;
  int rearEnables = 0;
  int lcdOffs = 0;
  int lcdOns = 0;
  std::vector<std::array<int, 3>> bootLog;
  // Answered by them.
  bool gps = true;  // the GPS driver is there
  float latitude = 0, longitude = 0, speed = 0;
  std::tm gpsTime{};  // the driver's own time
  CO2_SENSOR_INFO co2{};
  bool lcdOff = false;
  int micMute = 0;
  int speakerMute = 0;
  int rears = 0;
};

class DeviceTest : public app_test::AppTest {
 protected:
  void SetUp() override;
  // Back to the state SetUp left, for the next row of a table: records,
  // application state, settings, timers, queues, log and fakes.
  void Fresh();
  Fakes& F();
  // The ids of the prompts asked for.
  std::vector<int> PromptIds() const;
  // Ids and first parameters of what the handlers posted (timer messages
  // are handled on the way).
  std::vector<std::array<int, 2>> PostedIdParams();
};

}  // namespace events_test
