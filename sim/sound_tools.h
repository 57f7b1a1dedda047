// The board's WAV player, aplay: plays nothing, but takes the sound's time
// and journals the play (sim/sound_board.h).
#pragma once
#include <string>
#include <vector>

namespace bb::sim {

// aplay [-t TYPE|-tTYPE] [-D DEVICE] ... FILE
int ToolAplay(const std::vector<std::string>& args);

}  // namespace bb::sim
