/*
 * Answers the recorded-file list's start and end calls with a log line.
 */
#include "shell/gui_pending.h"

#include "shell/gui_log.h"

namespace {
void NotThere(const char* call) { GuiDebug(0, "%s: not there yet\n", call); }
}  // namespace

void FileListInit() { NotThere("FileListInit"); }
void FileListDeinit() { NotThere("FileListDeinit"); }
