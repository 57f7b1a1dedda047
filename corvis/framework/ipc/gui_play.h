// The play request: handed to the running player, or the player started
// with it.
#pragma once
#include <string>

#include "records/cormira.h"

// While cormira runs, sends it the request (3005, the whole record).
// Otherwise starts <program folder>/cormira without a shell, with the
// request as its options: -f and the list of the filled path slots joined
// by commas, -s the speed, -z -x -y -w -h -d -e the zoom step, position,
// source and destination sizes, -c the picture-in-picture type. A path that
// is not a plain recording path on a card (GuiPlayPathUsable), or a start
// command longer than 383 bytes, refuses the play with a log line.
void GuiPlayStart(const CORMIRA_INFO& info);

// A path of at most 63 bytes below /mnt/mmc/ or /mnt/mmc1/, of digits,
// letters, '_', '.' and '/' only, without a ".." part (and so without a
// comma, which would split the list).
bool GuiPlayPathUsable(const char* path, size_t size);
