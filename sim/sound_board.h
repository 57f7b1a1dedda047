// The simulated board's sound: its ALSA configuration, its voice-prompt
// files, and what its WAV player leaves in the journal.
//
// The board root holds its own ALSA configuration, etc/asound.conf, which
// the seam's simulated back end names in ALSA_CONFIG_PATH when it takes up
// the board: the control "default" is the board's mixer (the plugin of
// mixer_plugin.cpp, built beside boardsim, its values in sim/mixer), the
// PCM "default" plays into nothing, and nothing else is defined, so no
// program of the board reads the host's ALSA configuration or reaches its
// sound card.
//
// The aplay stand-in plays nothing but takes as long as the sound lasts
// (divided by BB_SIM_TIME_SCALE when set) and journals at its start
//   sound <device path> <seconds> s, lineout volume <value>, at <t>
// (t: the monotonic clock in seconds, the same for every process), and
//   sound <device path> stopped
// when it is ended before the sound's end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_board.h"

namespace bb::sim {

// Writes the board's ALSA configuration and puts the prompt files in
// (options.prompts; linked to the build's files where it can). toolBinary
// is the boardsim program; the mixer plugin and the prompt tree are found
// beside its folder. Returns 0, or -1 with a message in *error.
int InstallSound(const Board& board, const BoardOptions& options, const std::string& toolBinary,
                 std::string* error);

// The build's prompt tree (the files below /mnt/blackbox) for a tool
// program in <build>/bin: <build>/prompts.
std::string PromptTree(const std::string& toolBinary);

// One play of the board's WAV player, from the journal.
struct SoundPlayed {
  std::string path;     // device path
  double seconds = 0;   // the sound's length
  std::string lineout;  // the mixer's "lineout volume" at the start
  double at = 0;        // start on the monotonic clock, in seconds
  bool stopped = false; // ended before the sound's end
};
std::vector<SoundPlayed> SoundsPlayed(const Board& board);

// The start line of a play (without the journal's kind).
std::string SoundLine(const std::string& devicePath, double seconds, const std::string& lineout, double at);

// What a WAV file's header and samples say.
struct WavInfo {
  bool riff = false;        // a RIFF WAVE file with fmt and data chunks
  int format = 0;           // 1: PCM
  int channels = 0;
  int rate = 0;
  int bits = 0;
  uint32_t byteRate = 0;
  uint32_t dataBytes = 0;
  int peak = 0;             // largest sample magnitude (16-bit PCM)
  double Seconds() const { return byteRate > 0 ? static_cast<double>(dataBytes) / byteRate : 0; }
};
WavInfo ReadWavInfo(const std::string& bytes);
// A 16-bit PCM WAV file of that length (quiet samples), for the board's
// player.
std::string MakeWav(double seconds, int rate = 16000, int channels = 1);

}  // namespace bb::sim
