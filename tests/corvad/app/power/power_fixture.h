// The power road in a test: the state machine's fixture (manual clock,
// queue 4000 read back) with a device table that notes every call the road
// makes and answers what the test sets, and the road's waits moving the
// manual clock instead of sleeping.
#pragma once
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "app/devices/app_devices.h"
#include "app_fixture.h"

namespace power_test {

// What the fake drivers answer, and the calls they saw ("lcdTurnOff",
// "bootLogPush 1 7 0", "gpsPower 0 3 0", ...), oldest first. Setting the
// system time from the chip sets the board's wall clock.
struct Fake {
  int acc = 1;               // the ACC decision
  std::deque<int> hwAcc;     // successive ACC inputs; the last one stays
  int hwDc = 1;
  int dcRaw = 1;
  float voltage = 12.0f;
  int voltageType = 12;
  int parkKey = 1;
  int temperature = 45;
  std::deque<int> impact;    // successive motion wake-ups; 0 when empty
  bool chipOk = false;       // the clock chip answers with chip
  std::tm chip{};
  int chipAheadS = -1;       // 0 or more: the chip reads the board's time plus this

  int writeProtect = 0;
  int sdReady = 1;
  bool lcdOff = false;
  std::vector<std::string> calls;

  bool Saw(const std::string& call) const;
  size_t Count(const std::string& call) const;
};

// The log line of a prompt that reached the prompt player; kPromptPlayed
// begins every such line.
std::string PromptLine(int id);
constexpr const char* kPromptPlayed = "prompt played: ";

class PowerTest : public app_test::AppTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  static Fake& F();
  // The waits the road asked for, in ms, oldest first.
  static std::vector<int>& Waits();
  // Log lines in the order they came: true when each of parts appears after
  // the one before it.
  bool InOrder(const std::vector<std::string>& parts) const;

  APP_DEVICES saved_;
};

}  // namespace power_test
