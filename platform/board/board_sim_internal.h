// Helpers shared by the files of the simulated back end.
#pragma once
#include <string>

#include "log/bb_log.h"

namespace bb::board::detail {

// "[BOARD] " lines of the seam itself, level from BB_DEBUG_BOARD.
const bb::LogModule& BoardLog();

// Resolves "." and ".." in an absolute device path without looking at the
// file system, as the kernel does at the root ("/.." is "/"), so no board
// path leads out of the board root.
std::string Lexical(const std::string& devicePath);

// Maps the absolute board paths in a shell command or an argument to the
// board ("echo 0 > /sys/x" -> "echo 0 > <root>/sys/x", "if=/dev/x" ->
// "if=<root>/dev/x"). A path counts when it starts a word (after a blank,
// a quote, '=', a redirection or a command separator) and its first
// component is one of a system's top folders or exists on the board; text
// such as an awk pattern "/re/" is left alone. Paths already below the root
// are not mapped twice; "." and ".." in a mapped path are resolved first.
std::string MapCommand(const std::string& root, const std::string& command);

// Points the ALSA library of this process (and of the programs it starts)
// at the board's own configuration. Called when the root is taken up, before
// the program starts threads.
void UseBoardSound(const std::string& root);

}  // namespace bb::board::detail
