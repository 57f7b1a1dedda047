/*
 * Passes a play request to the player if it is already running, and otherwise starts the player
 * with the request turned into options. For a start, the paths, the list length and the command
 * length are checked in that order, and the first failure logs a line and returns before anything
 * is spawned.
 */
#include "ipc/gui_play.h"

#include <cstring>
#include <vector>

#include "board/board.h"
#include "ipc/ids_cormira.h"
#include "ipc/gui_senders.h"
#include "process/process.h"
#include "shell/gui_log.h"
#include "shell/gui_shell.h"

namespace {

constexpr size_t kCommandSize = 384;
constexpr size_t kListSize = 256;

bool PathChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.' ||
         c == '/';
}

}  // namespace

bool GuiPlayPathUsable(const char* path, size_t size) {
  size_t n = ::strnlen(path, size);
  // n equals size when the buffer holds no terminator; such a path is refused.
  if (n == 0 || n >= size || n > 63) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!PathChar(path[i])) return false;
  }
  std::string p(path, n);
  if (p.compare(0, 9, "/mnt/mmc/") != 0 && p.compare(0, 10, "/mnt/mmc1/") != 0) return false;
  // The added slashes catch a ".." at either end: "/mnt/mmc/.." is searched as "//mnt/mmc/../",
  // while "/mnt/mmc/a..b" passes.
  return ("/" + p + "/").find("/../") == std::string::npos;
}

void GuiPlayStart(const CORMIRA_INFO& info) {
  if (AppIsRunning("cormira") > 0) {
    GuiPlayerIPCPlayCommand(IPC_MSG_ID_CORMIRA_PLAY, &info);
    return;
  }
  // The first slot, then each further slot that holds a path.
  std::string list;
  for (int i = 0; i < 4; ++i) {
    const char* p = info.filePath[i];
    // An empty first slot is not skipped, so the check below refuses it for its zero length.
    if (i > 0 && p[0] == '\0') continue;
    if (!GuiPlayPathUsable(p, sizeof info.filePath[i])) {
      GuiDebug(-1, "[ERROR] play refused: path %d (%.*s) is not a recording on a card\n", i,
               static_cast<int>(sizeof info.filePath[i]), p);
      return;
    }
    if (i > 0) list += ",";
    list += p;
  }
  if (list.size() >= kListSize) {
    GuiDebug(-1, "[ERROR] play refused: file list of %zu bytes\n", list.size());
    return;
  }
  const CORMIRA_ZOOM& z = info.zoom;
  std::vector<std::string> args = {
      "-f" + list,
      "-s" + std::to_string(info.playSpeed),
      "-z" + std::to_string(z.zoomStep),
      "-x" + std::to_string(z.x),
      "-y" + std::to_string(z.y),
      "-w" + std::to_string(z.sw),
      "-h" + std::to_string(z.sh),
      "-d" + std::to_string(z.dw),
      "-e" + std::to_string(z.dh),
      "-c" + std::to_string(info.pipType),
  };
  const std::string program = std::string(GetCurrPath()) + "/cormira";
  // This joined text is only measured and logged; Spawn gets the separate arguments of argv.
  std::string command = program;
  for (const std::string& a : args) command += " " + a;
  command += " &";
  if (command.size() >= kCommandSize) {
    GuiDebug(-1, "[ERROR] play refused: start command of %zu bytes\n", command.size());
    return;
  }
  std::vector<std::string> argv = {GuiProgramFile("cormira")};
  argv.insert(argv.end(), args.begin(), args.end());
  bb::proc::Spawn(argv);
  GuiDebug(0, "%s\n", command.c_str());
}
