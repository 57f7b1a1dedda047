#include "shell/gui_pending.h"

#include "shell/gui_log.h"

namespace {
void NotThere(const char* call) { GuiDebug(0, "%s: not there yet\n", call); }
}  // namespace

void FileListInit() { NotThere("FileListInit"); }
void FileListDeinit() { NotThere("FileListDeinit"); }
void GuiPlayerInit() { NotThere("GuiPlayerInit"); }
void GuiPlayerListReset(int type) { GuiDebug(0, "GuiPlayerListReset(%d): not there yet\n", type); }

CWindowBase* GuiComLiveEventInfo(SDL_Surface*, TTF_Font**, int impactEvents, int motionEvents, const char* from,
                                 const char* to) {
  GuiDebug(0, "GuiComLiveEventInfo(%d, %d, %s, %s): not there yet\n", impactEvents, motionEvents, from, to);
  return nullptr;
}

CWindowBase* GuiComCreateKSIntegrityReportWnd(SDL_Surface*, TTF_Font**, int x, int y, int w, int h, int kind,
                                              int tamperCount, int deletionCount) {
  GuiDebug(0, "GuiComCreateKSIntegrityReportWnd(%d, %d, %d, %d, %d, %d, %d): not there yet\n", x, y, w, h, kind,
           tamperCount, deletionCount);
  return nullptr;
}

void GuiDisplayPopupTest(int capture) { GuiDebug(0, "GuiDisplayPopupTest(%d): not there yet\n", capture); }
