/*
 * Saves the simulated display as a PNG, once or repeatedly, and reads the display options given
 * when a board is created. FbCommand passes the board's root directory and the file name on to the
 * PNG functions; for watching, it first routes SIGINT and SIGTERM to a flag whose address WatchFb
 * is given.
 */
#include "sim/boardsim_fb.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/fb_image.h"

namespace bb::sim {

const char kFbCommandsUsage[] =
    "  fb show FILE.png              the picture on the display (transparent pixels magenta)\n"
    "  fb watch FILE.png             the same, rewritten after every pan until Ctrl-C\n";
const char kFbCreateUsage[] =
    "display options of create: [--fb-bpp 16|24|32] [--fb-line BYTES] [--fb-offset X Y] [--no-font]\n";

namespace {

volatile sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

bool Number(const std::string& s, int* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || errno != 0 || *end != '\0' || v < 0 || v > 65536) return false;
  *out = static_cast<int>(v);
  return true;
}

int Report(int rc, const std::string& error) {
  if (rc != 0) std::fprintf(stderr, "boardsim: %s\n", error.c_str());
  return rc == 0 ? 0 : 1;
}

}  // namespace

int FbCommand(Board& board, const std::string& command, const std::vector<std::string>& args) {
  if (command != "fb") return kNotAnFbCommand;
  if (args.size() != 2) return 2;
  std::string error;
  // Report takes error by reference, so it prints the text stored by WriteFbPng whichever argument
  // is evaluated first.
  if (args[0] == "show") return Report(WriteFbPng(board.Root(), args[1], &error), error);
  if (args[0] == "watch") {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnStop;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    std::printf("fb watch: %s follows the display (Ctrl-C ends)\n", args[1].c_str());
    std::fflush(stdout);
    return Report(WatchFb(board.Root(), args[1], &g_stop, &error), error);
  }
  return 2;
}

bool ParseFbCreateOption(const std::vector<std::string>& args, size_t* i, BoardOptions* options) {
  const std::string& a = args[*i];
  // Steps *i onto the value before reading it, so after success *i stands on the last argument
  // used: "--fb-offset 8 16" at index 3 leaves it at 5. A missing value gives false without moving
  // *i.
  auto value = [&](int* out) { return *i + 1 < args.size() && Number(args[++*i], out); };
  if (a == "--no-font") {
    options->font = false;
    return true;
  }
  if (a == "--fb-bpp") return value(&options->fb.bpp);
  if (a == "--fb-line") return value(&options->fb.lineBytes);
  if (a == "--fb-offset") return value(&options->fb.xoffset) && value(&options->fb.yoffset);
  return false;
}

}  // namespace bb::sim
