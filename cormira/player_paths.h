// The checks of the paths that reach cormira from outside.
#pragma once
#include <cstddef>

// A path slot of a request holds a path only when it ends within its size;
// one that does not is a missing file, never cut to another one.
bool PlayerSlotTerminated(const char* slot, size_t size);
// A capture goes only to a plain ".jpg" name directly in /mnt/mmc/JPEG or
// /mnt/mmc1/JPEG: the text ends within its size (256), has no ".." and
// the name is of letters, digits, '_', '-' and '.' only.
bool PlayerCapturePathUsable(const char* text, size_t size);
// The card the capture path lies on ("/mnt/mmc" or "/mnt/mmc1").
const char* PlayerCaptureCard(const char* path);
