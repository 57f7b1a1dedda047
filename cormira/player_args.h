// cormira's command line: the first play request.
#pragma once
#include "records/cormira.h"

enum PlayerArgsResult { kPlayerArgsRun = 0, kPlayerArgsUsage = 1 };

// Fills request (cleared first) with the defaults and the options of the
// command line, printing every value as it is read; *haveFile tells whether
// -f named a file. A -f item of 64 characters or more fills its slot
// without an end, so the play takes it for the missing file it is instead
// of another, shorter path.
PlayerArgsResult PlayerParseArgs(int argc, char** argv, CORMIRA_INFO* request, bool* haveFile);
void PlayerPrintUsage();
