// corvad's application log and console output.
#pragma once

// Reads BB_DEBUG_APP (0 when unset) and enables AppDebug.
void AppDebugInit();
int AppDebugLevel();
// Sets the level for this process (a refill that must log nothing sets -1
// and restores the old level after).
void AppDebugSetLevel(int level);
// "[APP] " and the message, printed in one piece (at most 1,024 bytes,
// longer text is cut) when level is not above the debug level.
void AppDebug(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// A console line of the daemon (banner, start mode, end sequence): the text
// as formatted, with a line end added when it has none, in one piece.
void AppPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same in bold red, for the banner and event lines.
void AppPrintRed(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
