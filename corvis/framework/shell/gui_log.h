// The program's log printers. GuiDebug writes "[GUI] " lines at the level of
// BB_DEBUG_GUI (0 when unset; a line at level -1 always prints). GuiPrint
// writes a line as it is, always, the way the program prints its own
// messages ("Img Test Start", "IMG_Load: ..."). Each line goes out in one
// write, so lines of several threads never mix.
#pragma once

// Reads BB_DEBUG_GUI again.
void GuiDebugInit();
void GuiDebug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void GuiPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
