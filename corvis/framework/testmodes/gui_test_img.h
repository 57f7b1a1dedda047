// The IMG start mode: every picture of the image table loaded and drawn
// full screen, one after another, so a missing or broken resource shows as
// an "IMG_Load:" line.
#pragma once

void GuiResourceImgTest();
