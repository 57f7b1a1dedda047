// Simulated back end: the board's sound. The ALSA library of a board's
// program reads only the board's own configuration (etc/asound.conf in the
// board root: the board's mixer and a PCM that plays into nothing), never
// the host's, so no mixer call or sound of the programs reaches the host's
// sound card. A board root without the file has no sound card at all.
#include <cstdlib>

#include "board/board_sim_internal.h"

namespace bb::board::detail {

void UseBoardSound(const std::string& root) {
  ::setenv("ALSA_CONFIG_PATH", (root + "/etc/asound.conf").c_str(), 1);
}

}  // namespace bb::board::detail
