// Screenshots: what the framebuffer shows, saved as a 24-bit BMP file in
// /mnt/mmc/SCREENSHOT named by the board's local time to the millisecond
// ("%04d%02d%02d-%02d%02d%02d-%03d.bmp").
#pragma once

// Returns 1 when a file was saved, 0 when the shot was skipped (each reason
// is logged). The file appears complete or not at all (written under a
// temporary name, then linked into place), mode 0644, and never replaces
// an earlier shot: a name already taken moves on by a millisecond.
int SaveSreenToBMPFile();
