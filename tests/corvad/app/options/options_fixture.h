// The option files in a test: the state machine's fixture (manual clock,
// queue 4000 read back) on its board with the card mounted, the speaker,
// lights, logs and clock chip as real drivers on the board (mixer, LED
// dimming, the card's files, the board's clock), and the calls that leave
// nothing on the board (supply and temperature switches, the GPS driver's
// switches, the display's brightness, the prompt test) noted as text.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corvad_app/app_fixture.h"
#include "drivers/driver_base.h"
#include "ipc/ipc_message.h"
#include "sim/sim_board.h"

class CLed;
class CLog;
class CRtc;
class CSpeaker;

namespace options_test {

// One start of the option files: the files put on the board, and what must
// follow. periods names every timer that runs afterwards; calls are the
// noted calls of the start but the GPS replay's.
struct OptionCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;  // where, text
  std::map<int, uint64_t> periods;
  std::vector<std::string> calls;
  std::function<void()> check;
  int recordMode = 0;
};

class OptionsTest : public app_test::AppTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A fresh card and state for the next row of a table.
  void Fresh();

  // Each case on a fresh card: its files, AppStartOptionCheck, its checks.
  // The names of the files put on the board go to *covered.
  void Run(const std::vector<OptionCase>& cases, std::vector<std::string>* covered = nullptr);

  // A file on the board (a device path, or a name in /mnt/mmc/CONFIG), its
  // folders made.
  void Write(const std::string& where, const std::string& text = "");
  void MakeFolder(const std::string& where);
  bool Has(const std::string& where) const;
  std::string Host(const std::string& where) const;

  // The calls noted, oldest first ("lowVoltageEvent 0", "tempSetOperation
  // 60 95 65 70 80 75", ...); taken from the list.
  static std::vector<std::string> TakeCalls();
  // The first expiry of each running timer within horizonMs from now (its
  // period), the timers' messages taken off the queue unhandled.
  std::map<int, uint64_t> Periods(uint64_t horizonMs);
  // What reached a queue, oldest first (drained).
  static std::vector<IPC_MESSAGE> Received(int queue);
  // The speaker's line-out level on the board's mixer.
  std::string Lineout() const;

  std::unique_ptr<bb::sim::Board> board_;
  bb::drv::testing::StepThreadsByHand byHand_;
  std::shared_ptr<CSpeaker> speaker_;
  std::shared_ptr<CLed> led_;
  std::shared_ptr<CLog> logDrv_;
  std::shared_ptr<CRtc> rtc_;
};

}  // namespace options_test
