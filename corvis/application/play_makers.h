// The play screens take their slots of the app table (before GuiInit): the
// play folder menu (3), the play list (4) and the playback screen (5).
#pragma once

void GuiPlayScreensInstall();
