// corvis, the on-screen interface. What exists so far: the display start
// and the IMG start mode (every resource picture drawn once); the other
// start modes come with the process shell.
//
//   corvis -s IMG
#include <getopt.h>

#include <cstring>
#include <string>

#include "display/gui_draw.h"
#include "display/gui_sdl.h"
#include "shell/gui_log.h"
#include "testmodes/gui_test_img.h"

int main(int argc, char** argv) {
  GuiDebugInit();
  std::string mode;
  int opt;
  while ((opt = ::getopt(argc, argv, "hn:s:")) != -1) {
    if (opt == 's') mode = optarg;
  }
  if (mode != "IMG") {
    GuiDebug(-1, "start mode %s: not there yet\n", mode.empty() ? "(none)" : mode.c_str());
    return 2;
  }
  GuiPrint("Start Mode - %s(%d)\n", mode.c_str(), 22);
  GuiDispLayerInit();
  if (SDLInit() == 0) {
    GuiDebug(-1, "SDLInit fail\n");
    GuiDispLayerDeInit();
    return 1;
  }
  GuiResourceImgTest();
  SDLDestroy();
  GuiDispLayerDeInit();
  return 0;
}
