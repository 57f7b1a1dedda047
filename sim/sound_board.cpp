/*
 * Gives a board its sound setup and reads back what its player did. InstallSound writes the ALSA
 * configuration and, when asked, puts the build's prompt files under /mnt/blackbox. SoundLine
 * formats the start of a play and SoundsPlayed parses that format from the journal, so the two
 * must change together. MakeWav and ReadWavInfo build and read WAV data held in strings.
 */
#include "sim/sound_board.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "board/sim_state.h"

namespace bb::sim {

namespace st = bb::board::sim;

namespace {

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  // For "/boardsim" this gives an empty string, which still works because callers append a path
  // that begins with "/".
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A string of an ALSA configuration, quoted.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // Without the backslash, a quote in a path would end the configuration's string early.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string AlsaConfiguration(const Board& board, const BoardOptions& options, const std::string& toolBinary) {
  std::string text =
      "# The simulated board's sound card: its mixer is the board's (sim/mixer),\n"
      "# its PCM plays into nothing. Nothing else is defined.\n";
  // Without this block no default control is defined, which is how a board gets a mixer that
  // cannot be opened. The PCM below is defined either way.
  if (options.mixerPlugin) {
    text += "ctl_type.boardsim {\n\tlib " + Quoted(Folder(toolBinary) + "/libasound_module_ctl_boardsim.so") +
            "\n}\n";
    text += "ctl.!default {\n\ttype boardsim\n\troot " + Quoted(board.Root()) + "\n";
    if (!options.mixerDrop.empty()) text += "\tdrop " + Quoted(options.mixerDrop) + "\n";
    text += "}\n";
  }
  text += "pcm.!default {\n\ttype null\n}\n";
  return text;
}

uint32_t Le(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  // Goes from the highest byte down, so 44 AC 00 00 in hex gives 44100. The cast stops bytes from
  // 0x80 up from being sign-extended. The caller must make sure that n bytes exist at this offset.
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

}  // namespace

// Goes up two levels: /b/bin/boardsim leads to /b/bin, then /b, and so to /b/prompts.
std::string PromptTree(const std::string& toolBinary) { return Folder(Folder(toolBinary)) + "/prompts"; }

int InstallSound(const Board& board, const BoardOptions& options, const std::string& toolBinary,
                 std::string* error) {
  const std::string conf = board.Root() + "/etc/asound.conf";
  if (st::WriteFileAtomic(conf, AlsaConfiguration(board, options, toolBinary)) != 0) {
    if (error != nullptr) *error = conf + ": cannot be written";
    return -1;
  }
  if (!options.prompts) return 0;
  namespace fs = std::filesystem;
  const std::string tree = PromptTree(toolBinary);
  std::error_code ec;
  if (!fs::is_directory(tree + "/res", ec)) {
    if (error != nullptr) *error = "no prompt files in " + tree + " (the build's target prompts makes them)";
    return -1;
  }
  // Read-only files: linked where the file system allows it, else copied.
  const auto copy = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
  // Hard links cannot cross file systems, so an error here leads to a second pass that makes real
  // copies.
  fs::copy(tree, board.Root() + "/mnt/blackbox", copy | fs::copy_options::create_hard_links, ec);
  if (ec) {
    ec.clear();
    fs::copy(tree, board.Root() + "/mnt/blackbox", copy, ec);
  }
  if (ec) {
    if (error != nullptr) *error = "cannot copy the prompt files: " + ec.message();
    return -1;
  }
  return 0;
}

// The path must hold no space and the volume no comma, because SoundsPlayed splits at them. The
// path is joined outside the fixed buffer, so its length does not matter there.
std::string SoundLine(const std::string& devicePath, double seconds, const std::string& lineout, double at) {
  char text[96];
  std::snprintf(text, sizeof text, " %.3f s, lineout volume %s, at %.6f", seconds, lineout.c_str(), at);
  return devicePath + text;
}

std::vector<SoundPlayed> SoundsPlayed(const Board& board) {
  std::vector<SoundPlayed> out;
  for (const std::string& line : board.Journal("sound")) {
    size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    std::string path = line.substr(0, space);
    std::string rest = line.substr(space + 1);
    if (rest == "stopped") {
      // One file can be played several times, so the search runs from the back and marks its
      // latest play. A stop without a start is ignored.
      for (auto it = out.rbegin(); it != out.rend(); ++it) {
        if (it->path == path) {
          it->stopped = true;
          break;
        }
      }
      continue;
    }
    SoundPlayed s;
    s.path = path;
    char lineout[32] = {};
    // The limit of 31 leaves room for the terminator. A line that does not yield all three values
    // is dropped.
    if (std::sscanf(rest.c_str(), "%lf s, lineout volume %31[^,], at %lf", &s.seconds, lineout, &s.at) != 3) continue;
    s.lineout = lineout;
    out.push_back(s);
  }
  return out;
}

std::string MakeWav(double seconds, int rate, int channels) {
  auto le = [](uint32_t v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
  };
  const uint32_t frame = 2 * static_cast<uint32_t>(channels);
  const uint32_t byteRate = frame * static_cast<uint32_t>(rate);
  // Cut to whole frames before multiplying, so no frame is split. One second at 16000 Hz mono has
  // 2-byte frames and 32000 data bytes.
  const uint32_t data = static_cast<uint32_t>(seconds * rate) * frame;
  // The 36 counts what follows the size field before the samples: 4 for "WAVE", 24 for the fmt
  // chunk and 8 for the data header.
  return "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(static_cast<uint32_t>(channels), 2) +
         le(static_cast<uint32_t>(rate), 4) + le(byteRate, 4) + le(frame, 2) + le(16, 2) + "data" + le(data, 4) +
         std::string(data, '\x10');
}

WavInfo ReadWavInfo(const std::string& b) {
  WavInfo w;
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
  bool fmt = false, data = false;
  size_t dataAt = 0;
  for (size_t at = 12; at + 8 <= b.size();) {
    std::string id = b.substr(at, 4);
    uint32_t size = Le(b, at + 4, 4);
    size_t body = at + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= b.size()) {
      w.format = static_cast<int>(Le(b, body, 2));
      w.channels = static_cast<int>(Le(b, body + 2, 2));
      w.rate = static_cast<int>(Le(b, body + 4, 4));
      w.byteRate = Le(b, body + 8, 4);
      w.bits = static_cast<int>(Le(b, body + 14, 2));
      fmt = true;
    } else if (id == "data") {
      // A size larger than what is left is cut to the bytes present, so Seconds() reflects the
      // real data. The loop ends here, so a fmt chunk counts only when it comes before the data.
      w.dataBytes = static_cast<uint32_t>(std::min<size_t>(size, b.size() - body));
      dataAt = body;
      data = true;
      break;
    }
    // Chunks are padded to an even length: one of 5 bytes takes up 6.
    at = body + size + (size & 1);
  }
  w.riff = fmt && data;
  if (w.riff && w.format == 1 && w.bits == 16) {
    for (size_t i = dataAt; i + 1 < dataAt + w.dataBytes; i += 2) {
      // The 16-bit cast restores the sign before widening, and -32768 can then be negated as an
      // int.
      int v = static_cast<int16_t>(Le(b, i, 2));
      w.peak = std::max(w.peak, v < 0 ? -v : v);
    }
  }
  return w;
}

}  // namespace bb::sim
