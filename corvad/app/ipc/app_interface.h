// The interface thread of queue 1000, which receives the other programs'
// messages for corvad.
#pragma once

// Starts and stops the thread (run flag, then a join).
void AppInterfaceStart();
void AppInterfaceStop();
bool AppInterfaceRunning();
