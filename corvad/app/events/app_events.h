// What the device events share among their handlers, and the speed-camera
// alerts they keep.
#pragma once
#include "records/gps.h"

// The GPS position and speed of CORVAD_INFO from the GPS driver (zeros
// without it).
void AppGpsPositionRefresh();

// The speed-camera alert of the last 251 (shown) or, with blink, of the
// last 254; zeros before the first. This edition shows neither.
SPEEDCAM_INFO AppSpeedcamAlert(bool blink);
