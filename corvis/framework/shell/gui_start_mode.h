// The start modes of corvis: the names of the -s option, their numbers
// (-1 without one), and the first screen of each, which the receive thread
// shows before its loop.
#pragma once

constexpr int GUI_START_MODE_NONE = -1;
constexpr int GUI_START_MODE_COUNT = 27;

// The number of a start-mode name (exact and case-sensitive; NORMAL and
// DRIVE are both 5), or -1 when the name is none of them.
int GuiStartModeNumber(const char* name);

// The first screen of a start mode. FBTEST, ONGPS, SPEEDCAM, EVENT, KS,
// POPUP and CAPTURE make no screen active.
void GuiShowFirstScreen(int startMode);
// Deletes a window a test mode left on the display (GuiDestroy).
void GuiStartModeRelease();
