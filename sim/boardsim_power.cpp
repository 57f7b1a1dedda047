#include "sim/boardsim_power.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "settings/settings.h"
#include "sim/power_board.h"

namespace bb::sim {

const char kPowerCommandsUsage[] =
    "  supply VOLTS                  the supply voltage on the ADC (0: the DC supply lost)\n"
    "  wake timer|impact|acc|acc-irq|dc   wake the suspended board by that cause\n"
    "  setting NAME VALUE            store a setting for corvad's next start (SleepMode 1, ...)\n";

namespace {

// The model whose settings corvad keeps.
constexpr const char* kModel = "KT-71A";

int Failed(const std::string& what) {
  std::fprintf(stderr, "boardsim: %s\n", what.c_str());
  return 1;
}

// Saved as the device saves a setting with its card in: the internal copy
// and the card's copy, which the start of operation loads over it. A card
// that is not mounted is mounted for the save, as the device would have it.
int SaveOnBoard(Board& board) {
  bool mountedHere = !bb::board::IsMounted("/mnt/mmc") && board.Card().present && board.MountCard() == 0;
  int rc = SettingSave(bb::board::IsMounted("/mnt/mmc") ? 1 : 0);
  if (mountedHere) board.UnmountCard();
  return rc;
}

// Through the board's own settings store, as corvad keeps them.
int StoreSetting(Board& board, const std::string& name, const std::string& text) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') return 2;
  // This process becomes a user of the board's store (not one of its
  // programs: a power cut of the board does not end it).
  ::setenv("BB_SIM_ROOT", board.Root().c_str(), 1);
  SettingSetDebeg(0, kModel, "boardsim");
  SettingBackupLoad();
  int id = GetSettingIdByName(name.c_str());
  if (id == SETTING_ERROR_ID) return Failed("no setting named " + name);
  if (SaveSettingValue(id, static_cast<int>(value)) != 0) return Failed(name + ": " + text + " is out of range");
  if (SaveOnBoard(board) != 0) return Failed("the settings cannot be saved");
  return 0;
}

}  // namespace

int PowerCommand(Board& board, const std::string& command, const std::vector<std::string>& a) {
  if (command == "supply") {
    if (a.size() != 1) return 2;
    char* end = nullptr;
    double volts = std::strtod(a[0].c_str(), &end);
    if (a[0].empty() || *end != '\0' || volts < 0.0 || volts > 40.0) return 2;
    if (SetSupplyVolts(board, volts) != 0) return Failed(std::string("supply: ") + std::strerror(errno));
    return 0;
  }
  if (command == "wake") {
    WakeCause cause;
    if (a.size() != 1 || !ParseWakeCause(a[0], &cause)) return 2;
    if (Wake(board, cause) != 0) {
      return Failed(errno == EAGAIN ? "the board is not suspended" : std::string("wake: ") + std::strerror(errno));
    }
    return 0;
  }
  if (command == "setting") {
    if (a.size() != 2) return 2;
    return StoreSetting(board, a[0], a[1]);
  }
  return kNotAPowerCommand;
}

}  // namespace bb::sim
