// The process around the screens: the start-up of the display, the kept
// records, the screens and the two threads (GuiInit), their end
// (GuiDestroy), and the program's own folder.
#pragma once
#include <string>

// Display layer, timers killed, settings backup, SDL, records cleared, the
// shared play record cleared, the screens, then
// the request thread and the receive thread (with startMode). When SDL
// cannot be set up nothing of the screens or threads is made (logged):
// the process stays up without screens.
void GuiInit(int startMode);
// Both threads stopped and joined, the screens deleted, the display ended.
void GuiDestroy();
// GuiDestroy, the timers and the in-process queue (the control loop's end).
void DeInit();

// The program's folder: the folder of the running program (/proc/self/exe),
// else the device's /mnt/blackbox/bin/. argv0 is only logged
// ("Gui Curr Path:%s(%s, %s)").
void SetCurrPath(const char* argv0);
const char* GetCurrPath();
// The file that runs program name of the program's folder.
std::string GuiProgramFile(const char* name);

int GuiKmsg();
// 1136 to corvad (no caller in this edition).
int GuiSendAliveMsg();
