// The GPS driver's side of the application that the other areas share: the
// speed-camera alert settings handed to the driver.
#pragma once

// The speed-camera alerts from the settings store: on when setting 135 is
// not 0, the distance setting, the alert volume (0 while the speaker is
// muted) and the speed unit.
void AppSafecamSettingApply();
