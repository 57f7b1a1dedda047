// Wi-Fi switching and the phone session: AppWIFIOnOff with its 60-s
// time-out (timer 38), corlink's access point and dongle reports, the
// file-send reports of the transfer queue and the phone session's start,
// end and time-out. All on the state machine's thread.
#pragma once

constexpr int WIFI_ON_TIMEOUT_MS = 60000;

// Wi-Fi on (on == 1) or off: corlink told (9001 / 9002), the supply's
// power flag, the light, the prompt when audio > 0 (gui is only logged).
// 1 when the state changed, 0 when it was in the asked state already.
int AppWIFIOnOff(int on, int audio, int gui);
