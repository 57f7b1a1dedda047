// The stored settings in the drivers: the push at the daemon's start and
// the reload and re-apply of every device-affecting setting at each start
// of operation and settings reload. The state machine's handlers of the
// settings, menu, playback and test messages (311-368) are in
// app_settings_handlers.cpp.
#pragma once

// Display, security light and speaker from the stored settings (or the
// store's defaults when none were loaded at start). Returns 1.
int AppDrvSettingInit();

// start 0: a reload request; start 1: the start of operation. Reloads the
// store (the card's copy when the card is ready) unless the board woke from
// sleep, decides drive or park, and applies the display, lights,
// microphone, speaker, rear camera, GPS, supply limit, speed-camera and
// temperature settings; sets the settings-applied flag. Returns the store's
// load result (0 applied, SETTING_LOAD_OTHER_MODEL or
// SETTING_LOAD_NO_CARD_CONFIG), 0 when nothing was reloaded.
int AppNewSettingApply(int start);

// Returns 1; nothing calls it in this edition.
int AppSensorSetting(int);
