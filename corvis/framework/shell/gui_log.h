// The program's log printers. GuiDebug writes "[GUI] " lines at the level of
// BB_DEBUG_GUI (0 when unset; a line at level -1 always prints). GuiPrint
// writes a line as it is, always, the way the program prints its own
// messages ("Img Test Start", "IMG_Load: ..."). A line is built in a buffer
// of the calling thread and holds at most 1023 characters (a longer one is
// cut); it goes out in one write, so lines of several threads never mix.
#pragma once
#include <cstdarg>

// Reads BB_DEBUG_GUI again.
void GuiDebugInit();
int GuiDebugLevel();
void GuiDebug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void GuiPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One line of prefix and the formatted text, cut as above (the screens'
// and the touch reader's printers).
void GuiLogLineV(const char* prefix, const char* format, va_list ap) __attribute__((format(printf, 2, 0)));
