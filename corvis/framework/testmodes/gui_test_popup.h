// The POPUP (capture 0) and CAPTURE (capture 1) start modes: a fixed series
// of nine popups, each shown for 2 s of the program's clock (so a simulated
// board's BB_SIM_TIME_SCALE shortens them); CAPTURE saves each one as a BMP
// screenshot in /mnt/mmc/SCREENSHOT.
#pragma once

void GuiDisplayPopupTest(int capture);
